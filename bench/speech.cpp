// Speed of the local recogniser on one core: its real-time factor (processor seconds per second
// of audio) over a minute and more of synthesized speech beside Debian's bare
// pocketsphinx_continuous on the same audio, and the game-time delay from the end of each
// utterance in the audio to its phrase event when the file-fed microphone plays it in real time
// into the recogniser manager, with where that delay goes: the audio the recogniser waits for
// before it ends the utterance, the wait for the half-second block that holds that audio, and
// the processor time of ending the utterance (decoding).
//
// `--only bare|local|phrases` runs that one configuration once and nothing else, for valgrind
// (`--only setup` does the synthesis alone, to subtract from a client's count); `--only delay`
// measures the delays alone.
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechService.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/speech/detail/PocketSphinxDecoder.h"
#include "platform/speech/detail/PocketSphinxDictionary.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"
#include "platform/time/Time.h"
#include "voice/SpeechRecognitionManager.h"

namespace {

using namespace platform;
using namespace platform::speech;
using Clock = std::chrono::steady_clock;

constexpr int kCaptureRate = 22050;
constexpr int kRounds = 3;
const char* kPronunciations = VELMORA_SOURCE_DIR "/content/speech/pronunciations.txt";
const std::vector<std::string> kPhrases = {"i am ready", "start", "hello marla", "continue", "yes",
                                           "no",         "next",  "try again"};

// A script of the phrases and of answer-like sentences in turn, in several voices and speeds.
std::vector<SpokenLine> Script() {
  const std::vector<std::string> sentences = {
      "I understand that the project slipped this week", "Could you tell me more about what happened",
      "That must have been really frustrating for you",   "What do you think we should do about the deadline",
      "I would like to help you with the report",         "It sounds like you had a difficult week",
      "Maybe we could split the work differently",        "Thank you for telling me this"};
  // flite's voices, close to a person's, and one of espeak-ng's formant voices.
  const std::vector<std::pair<const char*, int>> voices = {{"slt", 170}, {"rms", 150}, {"awb", 190}, {"en-us", 160}};
  std::vector<SpokenLine> lines;
  for (size_t round = 0; round < 2; ++round)
    for (size_t i = 0; i < kPhrases.size(); ++i) {
      const auto& [voice, wpm] = voices[(i + round) % voices.size()];
      lines.push_back({kPhrases[i], voice, wpm});
      lines.push_back({sentences[(i + round * 3) % sentences.size()], voice, wpm});
    }
  return lines;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// Wall-clock and processor seconds of one run.
struct Cost {
  double wall = -1.0;
  double cpu = -1.0;
};

void PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(std::max(sched_getcpu(), 0), &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// Hands the clip to a fresh client in half-second blocks as fast as it takes them; returns the
// cost until the last result reached the main thread (model loading included).
Cost RunClient(const AudioClip& clip, bool withPhrases) {
  const auto begin = Clock::now();
  const double cpuBegin = ProcessCpuSeconds();
  PocketSphinxClient::Options options;
  options.pronunciationsFile = kPronunciations;
  PocketSphinxClient client(options);
  if (withPhrases) client.SetExpectedPhrases(kPhrases);
  int finals = 0;
  client.StartListening([&](const SpeechRecognitionEvent& e) { finals += e.results.at(0).final; });
  const auto& samples = clip.Samples();
  const size_t half = kCaptureRate / 2;
  for (size_t at = 0; at < samples.size(); at += half) {
    std::vector<float> block(samples.begin() + at, samples.begin() + std::min(samples.size(), at + half));
    client.OnListen({AudioClip::FromSamples("Recording", std::move(block), 1, kCaptureRate), 1.0f});
  }
  client.StopListening();
  while (client.IsBusy()) {
    MainThread().Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MainThread().Drain();
  const Cost cost{Seconds(Clock::now() - begin), ProcessCpuSeconds() - cpuBegin};
  if (finals == 0) std::printf("  the local recogniser returned no final result\n");
  return cost;
}

void WriteWav16k(const AudioClip& clip, const std::string& path) {
  auto at16k = SpeechSynthesizer::Resample(clip, 16000);
  std::vector<int16_t> pcm;
  AppendInt16(at16k->Samples(), pcm);
  const uint32_t bytes = uint32_t(pcm.size() * 2);
  auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4), u32(out, 36 + bytes), out.write("WAVEfmt ", 8), u32(out, 16), u16(out, 1), u16(out, 1);
  u32(out, 16000), u32(out, 32000), u16(out, 2), u16(out, 16), out.write("data", 4), u32(out, bytes);
  out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

// What Debian's pocketsphinx_continuous costs over the WAV file (model loading included), with
// the same model and everyday vocabulary as the local recogniser; negative when it cannot be run.
Cost RunBareEngine(const std::string& wav, const std::string& vocabulary) {
  const auto paths = platform::speech::detail::PocketSphinxModelPaths::InFolder(PocketSphinxClient::DefaultModelFolder());
  const auto begin = Clock::now();
  rusage usage{};
  if (!bench::RunProgram({"pocketsphinx_continuous", "-infile", wav, "-hmm", paths.acousticModel, "-lm",
                          paths.languageModel, "-dict", vocabulary, "-logfn", "/dev/null"},
                         1, &usage))
    return {};
  return {Seconds(Clock::now() - begin), CpuSeconds(usage)};
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool IsPhrase(const std::string& text) {
  return std::find(kPhrases.begin(), kPhrases.end(), platform::speech::detail::NormalizedPhrase(text)) != kPhrases.end();
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each line's end as the recogniser sees it, fed the script's audio in blocks of `blockSamples`
// on this thread: the seconds of audio after the line's voiced end until the block whose
// decoding finished the line's utterance, and the processor seconds that block took.
struct LineEnd {
  double audioWait = 0.0;
  double decoding = 0.0;
};

std::vector<LineEnd> LineEnds(const SpokenScript& script, size_t blockSamples, bool earlyEnd) {
  namespace detail = platform::speech::detail;
  detail::RecognizerOptions options;
  options.modelFolder = PocketSphinxClient::DefaultModelFolder();
  options.pronunciationsFile = kPronunciations;
  options.interimResults = false;
  if (!earlyEnd) options.earlyEndFrames = 0;
  detail::PocketSphinxRecognizer recognizer(options);
  recognizer.SetExpectedPhrases(kPhrases);
  const auto at16k = SpeechSynthesizer::Resample(*script.clip, detail::kDecoderRate);
  std::vector<int16_t> pcm;
  AppendInt16(at16k->Samples(), pcm);
  std::vector<std::pair<double, double>> ends;  // audio seconds, processor seconds of that block
  for (size_t at = 0; at < pcm.size(); at += blockSamples) {
    std::vector<detail::RecognizerResult> results;
    const double cpu = ThreadCpuSeconds();
    recognizer.Process(std::span(pcm).subspan(at, std::min(blockSamples, pcm.size() - at)), results);
    const double spent = ThreadCpuSeconds() - cpu;
    if (!results.empty()) ends.emplace_back(double(std::min(at + blockSamples, pcm.size())) / detail::kDecoderRate, spent);
  }
  std::vector<LineEnd> lines;
  size_t next = 0;
  for (const auto& span : script.spans) {
    while (next < ends.size() && ends[next].first < span.voicedEnd) ++next;
    if (next == ends.size()) break;
    lines.push_back({ends[next].first - span.voicedEnd, ends[next].second});
  }
  return lines;
}

// Where the delay goes: the engine's end-of-speech wait (audio fed 50 ms at a time, utterances
// ended only where its detection says), then, as the client runs, the wait until the half-second
// block that ends the utterance and the decoding of that block.
void PrintBreakdown(const SpokenScript& script, const std::vector<SpokenLine>& lines) {
  constexpr size_t kHalfSecond = platform::speech::detail::kDecoderRate / 2;
  const auto engine = LineEnds(script, kHalfSecond / 10, false);
  const auto asRun = LineEnds(script, kHalfSecond, true);
  std::printf("where the delay goes (medians over the lines): the engine's end-of-speech wait (audio fed 50 ms at a "
              "time), then as run the audio until the half-second block that ends the utterance, the processor time "
              "of decoding that block, and the two together\n");
  for (const bool phrases : {true, false}) {
    std::vector<double> engineWait, blockWait, decoding, together;
    for (size_t line = 0; line < engine.size(); ++line)
      if (IsPhrase(lines[line].text) == phrases) engineWait.push_back(engine[line].audioWait);
    for (size_t line = 0; line < asRun.size(); ++line) {
      if (IsPhrase(lines[line].text) != phrases) continue;
      blockWait.push_back(asRun[line].audioWait);
      decoding.push_back(asRun[line].decoding);
      together.push_back(asRun[line].audioWait + asRun[line].decoding);
    }
    std::printf("  %-17s engine %.2f s; block %.2f s, decoding %.2f s (worst %.2f s), together %.2f s (worst %.2f s), %zu lines\n",
                phrases ? "expected phrases:" : "other sentences:", Median(engineWait), Median(blockWait),
                Median(decoding), decoding.empty() ? -1.0 : *std::max_element(decoding.begin(), decoding.end()),
                Median(together), together.empty() ? -1.0 : *std::max_element(together.begin(), together.end()),
                together.size());
  }
}

// Plays the script through the file-fed microphone into the manager in real time and returns,
// for each line, the game seconds from its voiced end to its first phrase event (negative: none).
std::vector<double> Delays(const SpokenScript& script) {
  SpeechService::SetBackend(SpeechBackend::Local);
  Engine engine(std::make_unique<RealTimeClock>());
  Microphone microphone;
  auto& device = microphone.AddDevice<MicrophoneFileDevice>("Bench microphone", script.clip);
  auto& manager = engine.CreateScene("Bench").CreateRoot("Recogniser").AddComponent<quillfern::voice::SpeechRecognitionManager>();
  std::vector<std::pair<double, std::string>> events;
  auto frame = [&] {
    engine.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  while (!manager.Service() || Time::GameTimeExact() < 1.5) frame();
  for (const auto& phrase : kPhrases) manager.AddExpectedPhrase(&events, phrase);
  manager.PhraseCompletedEvent.AddListener({&events, 0}, [&](const std::string& phrase) {
    events.emplace_back(Time::GameTimeExact(), phrase);
  });
  while (!std::isfinite(device.PlaysUntil())) frame();  // the clip starts when capture first opens
  const double start = device.PlaysUntil() - script.clip->LengthSeconds();
  while (device.IsPlaying() || manager.Service()->IsBusy()) frame();
  for (int i = 0; i < 10; ++i) frame();
  std::vector<double> delays;
  size_t next = 0;
  for (size_t line = 0; line < script.spans.size(); ++line) {
    const double end = start + script.spans[line].voicedEnd;
    const double nextEnd = line + 1 < script.spans.size() ? start + script.spans[line + 1].voicedEnd : 1e9;
    while (next < events.size() && events[next].first < end) ++next;
    delays.push_back(next < events.size() && events[next].first < nextEnd ? events[next].first - end : -1.0);
  }
  return delays;
}

// Prints where the delay goes and the delays as run; false when no phrase event arrived.
bool PrintDelays(const SpokenScript& script, const std::vector<SpokenLine>& lines) {
  PrintBreakdown(script, lines);
  const auto delays = Delays(script);
  bool anyHeard = false;
  for (const bool phrases : {true, false}) {
    std::vector<double> heard;
    size_t asked = 0;
    for (size_t line = 0; line < delays.size(); ++line) {
      if (IsPhrase(lines[line].text) != phrases) continue;
      ++asked;
      if (delays[line] >= 0) heard.push_back(delays[line]);
    }
    std::sort(heard.begin(), heard.end());
    anyHeard |= !heard.empty();
    std::printf("delay from the end of an utterance to its phrase event, %s: ", phrases ? "expected phrases" : "other sentences");
    if (heard.empty()) std::printf("no event over %zu lines\n", asked);
    else std::printf("median %.2f s, worst %.2f s over %zu of %zu lines\n", Median(heard), heard.back(), heard.size(), asked);
  }
  return anyHeard;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string only = argc > 2 && std::strcmp(argv[1], "--only") == 0 ? argv[2] : "";
  PinToOneCore();
  SpeechSynthesizer synthesizer;
  const auto lines = Script();
  const SpokenScript script = synthesizer.SynthesizeScript(lines, 1.0);
  if (!script.clip) return 1;
  const auto clip = SpeechSynthesizer::Resample(*script.clip, kCaptureRate);
  const double audio = clip->LengthSeconds();
  std::printf("%zu lines, %.1f s of synthesized speech, one core\n", lines.size(), audio);

  // Named for the process, so that runs side by side (under valgrind) do not share them.
  const std::string pid = std::to_string(getpid());
  const std::string wav = (std::filesystem::temp_directory_path() / ("velmora-bench-speech-" + pid + ".wav")).string();
  WriteWav16k(*clip, wav);
  const std::string vocabulary =
      (std::filesystem::temp_directory_path() / ("velmora-bench-vocabulary-" + pid + ".dict")).string();
  const auto dictionary = platform::speech::detail::PocketSphinxDictionary::Of(
      platform::speech::detail::PocketSphinxModelPaths::InFolder(PocketSphinxClient::DefaultModelFolder()));
  if (!dictionary) return 1;
  std::ofstream(vocabulary) << dictionary->VocabularyText();
  if (only == "setup" || only == "delay") {
    std::filesystem::remove(wav);
    std::filesystem::remove(vocabulary);
    if (only == "delay") PrintDelays(script, lines);
    return 0;
  }
  if (!only.empty()) {
    const Cost cost = only == "bare" ? RunBareEngine(wav, vocabulary) : RunClient(*clip, only == "phrases");
    std::printf("%s: %.2f s processor\n", only.c_str(), cost.cpu);
    std::filesystem::remove(wav);
    std::filesystem::remove(vocabulary);
    return cost.cpu < 0 ? 1 : 0;
  }
  // Timings on a shared machine vary from run to run: the three configurations take turns, a
  // few rounds, and each one's least disturbed (cheapest) run counts.
  Cost bare, plain, withPhrases;
  auto keepCheapest = [](Cost& best, const Cost& run) {
    if (run.cpu >= 0 && (best.cpu < 0 || run.cpu < best.cpu)) best = run;
  };
  for (int round = 0; round < kRounds; ++round) {
    keepCheapest(bare, RunBareEngine(wav, vocabulary));
    keepCheapest(plain, RunClient(*clip, false));
    keepCheapest(withPhrases, RunClient(*clip, true));
  }
  std::filesystem::remove(wav);
  std::filesystem::remove(vocabulary);
  auto print = [&](const char* name, const Cost& cost) {
    std::printf("%-28s %6.2f s wall, %6.2f s processor   RTF %.3f", name, cost.wall, cost.cpu, cost.cpu / audio);
    if (bare.cpu > 0 && &cost != &bare) std::printf("   %.2f x the bare engine", cost.cpu / bare.cpu);
    std::printf("\n");
  };
  std::printf("cheapest of %d runs each:\n", kRounds);
  if (bare.cpu < 0) std::printf("pocketsphinx_continuous could not be run\n");
  else print("pocketsphinx_continuous", bare);
  print("local recogniser", plain);
  print("local recogniser + phrases", withPhrases);

  return PrintDelays(script, lines) ? 0 : 1;
}
