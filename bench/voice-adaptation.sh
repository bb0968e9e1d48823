#!/usr/bin/env bash
# How far adapting the en-us acoustic model to espeak-ng's voices would take the voice bench.
#
# The recogniser ships Debian's en-us model as it is; it hears espeak-ng's formant speech
# poorly. This measures what an MLLR adaptation (sphinxtrain's bw, mllr_solve, mllr_transform)
# to those very voices would give: once pooled over all of them, and once per voice, like a
# trainee reading sentences to enrol. The adaptation speech is 24 sentences that the bench never
# says, spoken at speeds it never uses; the adapted models are built in a temporary folder and
# bench_voice_understanding runs against each of them. Nothing here is used by the application.
#
# Usage: bench/voice-adaptation.sh [path/to/bench_voice_understanding]   (about 15 minutes)
set -euo pipefail

bench=$(realpath "${1:-build/bench/bench_voice_understanding}")
model=/usr/share/pocketsphinx/model/en-us
train=/usr/lib/sphinxtrain

for tool in "$bench" "$train/bw" "$train/mllr_solve" "$train/mllr_transform"; do
  [ -x "$tool" ] || { echo "voice-adaptation: $tool is missing: build the project and run scripts/install-deps" >&2; exit 1; }
done
for tool in sphinx_fe pocketsphinx_mdef_convert espeak-ng sox python3; do
  command -v "$tool" >/dev/null || { echo "voice-adaptation: $tool is missing: run scripts/install-deps" >&2; exit 1; }
done

# Runs a command with its output in the log file $1; when it fails, says which command failed and
# shows the end of its log (the work folder, and the log with it, is removed on exit).
step() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 && return
  echo "voice-adaptation: $1 failed; the end of its log:" >&2
  tail -n 20 "$log" >&2
  exit 1
}

work=$(mktemp -d -t velmora-adaptation-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p audio

sentences=(
  "the boat drifted slowly across the quiet lake"
  "she opened the window to let in the fresh air"
  "my brother fixed the old bicycle last summer"
  "we walked along the river until the sun went down"
  "please put the green box on the top shelf"
  "the children laughed at the funny little dog"
  "he writes a letter to his grandmother every month"
  "a cold wind blew through the empty streets"
  "they bought fresh bread and cheese at the market"
  "the doctor said the results were very good"
  "our neighbours painted their house bright yellow"
  "i left my keys on the kitchen table again"
  "the train to the city leaves at seven o clock"
  "she plays the piano better than anyone i know"
  "the garden was full of roses and tall grass"
  "he forgot to turn off the lights before leaving"
  "we should book the tickets before the price goes up"
  "the museum opens early on saturday mornings"
  "a small bird built a nest under the roof"
  "the teacher asked everyone to read the first chapter"
  "the soup needs a little more salt and pepper"
  "they found an old map hidden in the attic"
  "the phone rang twice and then stopped"
  "we watched a long film about the ocean"
)
# The bench's voices, each at a speed the bench does not use.
voices=("en-us 150" "en 170" "en+f3 160" "en+m3 170")

echo "speaking ${#sentences[@]} sentences in ${#voices[@]} voices"
for entry in "${voices[@]}"; do
  read -r voice wpm <<<"$entry"
  tag=${voice//+/_}
  for i in "${!sentences[@]}"; do
    id="${tag}_$i"
    espeak-ng -v "$voice" -s "$wpm" -w spoken.wav "${sentences[$i]}"
    sox -V1 spoken.wav -r 16000 -b 16 -c 1 "audio/$id.wav"
    echo "$id" >>"ids.$tag"
    echo "<s> ${sentences[$i]} </s> ($id)" >>"text.$tag"
  done
  cat "ids.$tag" >>ids.all
  cat "text.$tag" >>text.all
done
step fe.log sphinx_fe -argfile "$model/en-us/feat.params" -samprate 16000 -c ids.all -di audio -do audio \
  -ei wav -eo mfc -mswav yes

# bw reads the model's mixture weights as floats; Debian ships them only quantised in `sendump`
# (per feature and codeword, one byte per senone: -log base 1.0001 of the weight, shifted right
# by 10 bits). Each byte is taken at the middle of its bucket and every mixture renormalised.
mkdir base
cp "$model"/en-us/{feat.params,mdef,means,variances,transition_matrices,noisedict} base/
step mdef.log pocketsphinx_mdef_convert -text base/mdef base/mdef.txt
python3 - "$model/en-us/sendump" base/mixture_weights <<'EOF'
import array, math, struct, sys
data = open(sys.argv[1], "rb").read()
at = 0
while True:  # header: length-prefixed strings up to a zero length
    (length,) = struct.unpack_from("<i", data, at)
    at += 4 + length
    if length == 0:
        break
codewords, senones = struct.unpack_from("<2i", data, at)
at += 8
features = (len(data) - at) // (codewords * senones)
if features * codewords * senones != len(data) - at:
    sys.exit("voice-adaptation: sendump is not an uncompressed table of %d x %d" % (codewords, senones))
step = math.log(1.0001) * 1024
weights = array.array("f", bytes(4 * senones * features * codewords))
for f in range(features):
    for c in range(codewords):
        row = at + (f * codewords + c) * senones
        for s in range(senones):
            weights[(s * features + f) * codewords + c] = math.exp(-(data[row + s] + 0.5) * step)
for m in range(senones * features):
    total = sum(weights[m * codewords:(m + 1) * codewords])
    for c in range(m * codewords, (m + 1) * codewords):
        weights[c] /= total
with open(sys.argv[2], "wb") as out:
    out.write(b"s3\nversion 1.0\nendhdr\n")
    out.write(struct.pack("<I4i", 0x11223344, senones, features, codewords, len(weights)))
    out.write(weights.tobytes())
EOF

# Builds an adapted model folder named $1 from the utterances listed in ids.$1 and text.$1.
adapt() {
  local name=$1
  mkdir -p "counts.$name" "model.$name/en-us"
  step "bw.$name.log" "$train/bw" -hmmdir base -moddeffn base/mdef.txt -ts2cbfn .ptm. -feat 1s_c_d_dd \
    -svspec 0-12/13-25/26-38 -cmn current -agc none -dictfn "$model/cmudict-en-us.dict" -ctlfn "ids.$name" \
    -lsnfn "text.$name" -cepdir audio -cepext mfc -accumdir "counts.$name"
  step "solve.$name.log" "$train/mllr_solve" -meanfn base/means -varfn base/variances -outmllrfn "mllr.$name" \
    -accumdir "counts.$name"
  cp "$model"/en-us/{feat.params,mdef,sendump,variances,transition_matrices,noisedict} "model.$name/en-us/"
  step "transform.$name.log" "$train/mllr_transform" -inmeanfn base/means -outmeanfn "model.$name/en-us/means" \
    -mllrmat "mllr.$name"
  for file in cmudict-en-us.dict en-us.lm.bin en-us-phone.lm.bin; do ln -s "$model/$file" "model.$name/$file"; done
}

# The bench's summary lines: the corpus, the language model alone and the recogniser as run.
figures() { grep -E "utterances:|language model alone|recogniser as run" || true; }

echo
echo "== one adaptation pooled over the four voices, the whole bench =="
adapt all
VELMORA_POCKETSPHINX_MODEL="$work/model.all" "$bench" | figures
for entry in "${voices[@]}"; do
  read -r voice _ <<<"$entry"
  tag=${voice//+/_}
  echo
  echo "== adapted to $voice alone, that voice's utterances =="
  adapt "$tag"
  VELMORA_POCKETSPHINX_MODEL="$work/model.$tag" "$bench" --voice "$voice" | figures
  echo "-- the same utterances, the model as shipped --"
  "$bench" --voice "$voice" | figures
done
