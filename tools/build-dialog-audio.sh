#!/usr/bin/env bash
# Content build step: speaks the lines of the office scene with Debian's flite voices, Marla in
# "slt" (female) and Theo in "rms" (male), one WAV file per line (16000 Hz, mono, 16-bit, as
# flite writes it). The output is committed; run this again after changing a line, and move the
# timelines' signals if a line's length changed. flite is deterministic, so the files come out
# the same every time; the DialogAudioIsRebuiltByteForByte test checks that they do.
set -euo pipefail
out="${1:-$(dirname "$0")/../content/audio/dialog}"
mkdir -p "$out"

count=0
line() {  # line FILE VOICE TEXT
  flite -voice "$2" -t "$3" -o "$out/$1.wav"
  count=$((count + 1))
}

# The exchange the trainee overhears when they come into the office.
line overheard-1-theo rms "Marla, have you got a second? Your part of the project has slipped again."
line overheard-2-marla slt "I know. The figures from the suppliers came in late, and I'm doing what I can."
line overheard-3-theo rms "The whole team is waiting on you. Monday was embarrassing, in front of everyone. Get it sorted."
line overheard-4-marla slt "Okay. I will."

# The conversation: her opening line, one line after each of the three questions, and her close.
line conversation-1-opening slt "Hi. Have you got a minute? It's been a rough week, and I could really use someone to talk to."
line conversation-2-meeting slt "Thanks. It's about Monday's meeting. Theo said in front of everyone that my part of the project was late again, and that I was holding the whole team back. I just sat there. I didn't know what to say."
line conversation-3-team slt "Honestly, it was awful. And the worst part is, I think he might be right. I feel like I'm letting the whole team down."
line conversation-4-closing slt "Thank you for listening. It really helps to say it out loud. So, if you were me, what would you do next?"

echo "build-dialog-audio: wrote $count lines to $out"
