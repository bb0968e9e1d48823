#!/usr/bin/env bash
# Content build step: makes the short interaction sounds and the ambient loops of the scenario
# flow with sox (22050 Hz, mono, 16-bit). The output is committed; run this again after
# changing a sound. sox runs with -R so that the noise, and so the files, come out the same
# every time.
set -euo pipefail
out="${1:-$(dirname "$0")/../content/audio}"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fmt=(-r 22050 -c 1 -b 16)
tone() {  # tone FILE SECONDS SYNTH-ARGS... : one synthesized piece with soft edges
  local file=$1 seconds=$2
  shift 2
  sox -R -n "${fmt[@]}" "$file" synth "$seconds" "$@" fade q 0.005 "$seconds" 0.03
}

# Correct card: a rising pair of bell-like notes.
tone "$work/c1.wav" 0.09 sine 660 gain -6
tone "$work/c2.wav" 0.16 sine 990 gain -6
sox "$work/c1.wav" "$work/c2.wav" "$out/card-correct.wav"

# Wrong card: a short, low, soft buzz falling in pitch.
tone "$out/card-wrong.wav" 0.28 square 240-180 gain -14 lowpass 1200

# Calibration ball: a plucked string.
tone "$out/ball-interaction.wav" 0.22 pluck 523 gain -4

# Any other press: a small wooden click.
tone "$out/default-interaction.wav" 0.07 sine 1400 gain -8

# Ambient loops: a quiet room tone and a soft pad. Both fade at the edges only a little so the
# loop point stays smooth.
sox -R -n "${fmt[@]}" "$out/ambient-room.wav" synth 2.0 brownnoise gain -12 lowpass 500 gain -14 fade q 0.05 2.0 0.05
sox -R -n "${fmt[@]}" "$out/ambient-pad.wav" synth 2.0 sine 220 sine 277 sine 330 remix - gain -20 fade q 0.05 2.0 0.05
echo "build-flow-audio: wrote 6 clips to $out"
