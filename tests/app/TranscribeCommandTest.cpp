// `velmora transcribe` as a trainee runs it: the real executable, real WAV files, the local
// recogniser on speech synthesized with espeak-ng, and the cloud recogniser talking to a loopback
// stand-in for the service and its token endpoint.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/audio/AudioClip.h"
#include "platform/settings/Paths.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "support/WatsonLoopbackServer.h"
#include "support/TempFolder.h"
#include "voice/SavWav.h"

extern char** environ;

namespace {

using velmora::test::WatsonLoopbackServer;

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the velmora executable with `args` and the environment changed by `env` ("" removes a
// variable); gives up and kills it after a minute.
Outcome RunVelmora(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   const testing_support::TempFolder& folder) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) environment.push_back(name + "=" + value);
  std::vector<std::string> argv{VELMORA_BINARY_DIR "/src/app/velmora"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> argvp = pointers(argv);
  std::vector<char*> envp = pointers(environment);
  const std::string outPath = folder.Path() + "/stdout.txt";
  const std::string errPath = folder.Path() + "/stderr.txt";

  const pid_t child = ::fork();
  if (child == 0) {
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(126);
    ::execve(argvp[0], argvp.data(), envp.data());
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "velmora transcribe did not finish within a minute";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadAll(outPath);
  outcome.err = ReadAll(errPath);
  return outcome;
}

std::string TokenJson(const std::string& token) {
  return nlohmann::json{{"access_token", token}, {"token_type", "Bearer"}, {"expires_in", 3600},
                        {"expiration", std::time(nullptr) + 3600}}
      .dump();
}

std::string FinalResult(const std::string& transcript) {
  return nlohmann::json{{"result_index", 0},
                        {"results", {{{"final", true}, {"alternatives", {{{"transcript", transcript}}}}}}}}
      .dump();
}

std::string InterimResult(const std::string& transcript) {
  return nlohmann::json{{"result_index", 0},
                        {"results", {{{"final", false}, {"alternatives", {{{"transcript", transcript}}}}}}}}
      .dump();
}

// `hold` seconds of a steady quarter-scale level, then `seconds` of a 440 Hz tone at half scale,
// written as a WAV file.
std::string ToneFile(const testing_support::TempFolder& folder, double seconds, int rate, double hold = 0.0) {
  std::vector<float> samples(size_t(hold * rate), 0.25f);
  for (size_t i = 0; i < size_t(seconds * rate); ++i)
    samples.push_back(0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate)));
  const std::string path = folder.Path() + "/tone.wav";
  EXPECT_TRUE(SavWav::Save(path, platform::AudioClip::FromSamples("tone", samples, 1, rate), false));
  return path;
}

// Sample `i` of 16-bit little-endian PCM bytes.
int PcmAt(const std::string& bytes, size_t i) {
  return int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
}

struct Line {
  double time;
  std::string phrase;
};

std::vector<Line> PhraseLines(const std::string& out) {
  std::vector<Line> lines;
  std::istringstream in(out);
  const std::regex format(R"(^\[(\d+\.\d\d) s\] (.*)$)");
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (!std::regex_match(text, match, format)) {
      ADD_FAILURE() << "not a phrase line: '" << text << "'";
      continue;
    }
    lines.push_back({std::stod(match[1]), match[2]});
  }
  return lines;
}

class TranscribeCommandTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> CloudEnvironment() const {
    return {{"VELMORA_STT_APIKEY", kKey},        {"VELMORA_STT_URL", server.Url()},
            {"VELMORA_IAM_URL", server.TokenUrl()}, {"VELMORA_STT_MODEL", ""}};
  }
  static constexpr const char* kKey = "transcribe-secret-key-5d1e";
  testing_support::TempFolder folder;
  testing_support::TempFolder data;
  WatsonLoopbackServer server;
};

TEST_F(TranscribeCommandTest, CloudPhrasesArePrintedWithTheirGameTimeAndTheLastArriveAfterTheFile) {
  server.SetTokenReply(200, TokenJson("transcribe-token"));
  server.SetStartReplies({WatsonLoopbackServer::Listening(), InterimResult("hello mar"), FinalResult("  Hello Marla ")});
  server.SetStopReplies({FinalResult("I am READY "), WatsonLoopbackServer::Listening()});
  const std::string wav = ToneFile(folder, 1.0, 16000, 1.0);

  const Outcome run = RunVelmora({"transcribe", wav, "--speech", "watson", "--data", data.Path()}, CloudEnvironment(), folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Line> lines = PhraseLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].phrase, "hello marla");
  EXPECT_EQ(lines[1].phrase, "i am ready");
  // The stream closes only after the file (2 s, from about 1.1 s of game time, when the recogniser
  // has settled) and the silence after it have played; the first reply may arrive at any frame.
  EXPECT_LE(lines[0].time, lines[1].time);
  EXPECT_GE(lines[1].time, 1.1 + 2.0 + 1.5);

  const auto sessions = server.Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].authorization, "Bearer transcribe-token");
  EXPECT_EQ(nlohmann::json::parse(sessions[0].texts.front())["content-type"],
            "audio/l16;rate=22050;channels=1;endianness=little-endian");
  EXPECT_EQ(nlohmann::json::parse(sessions[0].texts.back()), nlohmann::json({{"action", "stop"}}));
  // The whole file went out in half-second blocks, followed by at most a second of the silence after it.
  const size_t blockBytes = 11025 * 2;
  EXPECT_EQ(sessions[0].audio.size() % blockBytes, 0u);
  EXPECT_GE(sessions[0].audio.size(), 4 * blockBytes);
  EXPECT_LE(sessions[0].audio.size(), 7 * blockBytes);
  // The first block is the file's first half second (resampled to 22050 Hz), nothing before it.
  const std::string& audio = sessions[0].audio;
  for (size_t i = 50; i < 11025; i += 500) EXPECT_NEAR(PcmAt(audio, i), 8191, 60) << "sample " << i;
  int peak = 0;
  for (size_t i = 2 * 11025 + 100; i < 4 * 11025 - 100; ++i) peak = std::max(peak, std::abs(PcmAt(audio, i)));
  EXPECT_NEAR(peak, 16383, 400) << "the tone follows at its level";
  EXPECT_EQ(run.out.find(kKey), std::string::npos);
  EXPECT_EQ(run.err.find(kKey), std::string::npos);
}

TEST_F(TranscribeCommandTest, RefusesWhatItCannotRun) {
  const std::string wav = ToneFile(folder, 0.5, 16000);
  const std::string text = folder.Write("notes.wav", "these are words, not audio");
  // A header that claims one sample per second: the resampler would have to make 22,050 of each.
  const std::string oneHertz = folder.Path() + "/one-hertz.wav";
  ASSERT_TRUE(SavWav::Save(oneHertz, platform::AudioClip::FromSamples("slow", std::vector<float>(4, 0.5f), 1, 1), false));
  auto noKey = CloudEnvironment();
  noKey["VELMORA_STT_APIKEY"] = "";
  auto noUrl = CloudEnvironment();
  noUrl["VELMORA_STT_URL"] = "";
  // The token arrives, but nothing listens where the service should be.
  server.SetTokenReply(200, TokenJson("transcribe-token"));
  auto unreachable = CloudEnvironment();
  unreachable["VELMORA_STT_URL"] = "http://127.0.0.1:" + std::to_string(WatsonLoopbackServer::ClosedPort());
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string complaint;  // on stderr
  };
  const Case cases[] = {
      {"not audio", {"transcribe", text, "--data", data.Path()}, {}, text},
      {"a rate of one hertz", {"transcribe", oneHertz, "--data", data.Path()}, {}, "1 Hz"},
      {"missing file", {"transcribe", folder.Path() + "/absent.wav"}, {}, "absent.wav"},
      {"unknown recogniser", {"transcribe", wav, "--speech", "cloud"}, {}, "cloud"},
      {"cloud without a key", {"transcribe", wav, "--speech", "watson", "--data", data.Path()}, noKey, "VELMORA_STT_APIKEY"},
      {"cloud without a URL", {"transcribe", wav, "--speech", "watson", "--data", data.Path()}, noUrl, "VELMORA_STT_URL"},
      {"cloud unreachable", {"transcribe", wav, "--speech", "watson", "--data", data.Path()}, unreachable,
       "could not be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunVelmora(c.args, c.env, folder);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out.find("] "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
  }
  EXPECT_TRUE(server.Sessions().empty());
}

TEST_F(TranscribeCommandTest, LocalRecogniserPrintsTheListenedForPhrasesSpokenIntoTheFile) {
  const std::vector<platform::speech::SpokenLine> lines = {{"Hello Marla", "slt", 170},
                                                           {"I think the numbers look fine", "rms", 150},
                                                           {"I am ready", "awb", 170},
                                                           {"Continue", "kal16", 160}};
  platform::speech::SpeechSynthesizer synthesizer;
  const auto script = synthesizer.SynthesizeScript(lines, 1.0);
  ASSERT_TRUE(script.clip);
  const std::string wav = folder.Path() + "/spoken.wav";
  ASSERT_TRUE(SavWav::Save(wav, script.clip, false));

  const Outcome run = RunVelmora({"transcribe", wav, "--expect", "hello marla|i am ready|continue", "--content",
                                  VELMORA_SOURCE_DIR "/content", "--data", data.Path()},
                                 {}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Line> printed = PhraseLines(run.out);
  // The other talk comes out as whatever the language model made of it, never as a listened-for phrase.
  const std::vector<std::string> listened = {"hello marla", "i am ready", "continue"};
  std::vector<Line> heard;
  for (const Line& line : printed)
    if (std::count(listened.begin(), listened.end(), line.phrase)) heard.push_back(line);
  ASSERT_EQ(heard.size(), 3u) << run.out;
  const size_t spans[] = {0, 2, 3};
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].phrase, listened[i]);
    // Each phrase is published at the game time its line ends in the file, plus the same short
    // delay for every line: the times printed follow the audio, not the decoder's speed.
    const double lineGap = script.spans[spans[i]].voicedEnd - script.spans[0].voicedEnd;
    EXPECT_NEAR(heard[i].time - heard[0].time, lineGap, 0.75) << heard[i].phrase;
  }
}

}  // namespace
