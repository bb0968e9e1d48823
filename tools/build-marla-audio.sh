#!/usr/bin/env bash
# Content build step: speaks what Marla says while the trainee answers her, in her flite voice
# ("slt", as in the office scene; 16000 Hz, mono, 16-bit, as flite writes it): the hum she makes
# after a pause in the answer, and her closing line. The recording step plays the closing clip
# from 46 seconds on, so the line sits behind 46 seconds of silence. The output is committed; run
# this again after changing a line. flite and sox's padding are deterministic, so the files come
# out the same every time; the MarlaListeningAudioIsRebuiltByteForByte test checks that they do.
set -euo pipefail
out="${1:-$(dirname "$0")/../content/audio/marla}"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flite -voice slt -t "Mm hmm." -o "$out/hmm.wav"
flite -voice slt -t "Thank you. That really helps. I think I can see a way forward now." -o "$work/closing-line.wav"
sox "$work/closing-line.wav" "$out/closing.wav" pad 46 0
echo "build-marla-audio: wrote 2 clips to $out"
