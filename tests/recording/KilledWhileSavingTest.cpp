// The whole program killed by the kernel in the middle of writing the answer's file: the earlier
// "recording.wav" is still there, whole, with nothing half-written beside it, and the next run
// replaces it with its own take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/WavDecoder.h"
#include "platform/settings/Paths.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"
#include "voice/SavWav.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `arguments` with files limited to `bytes` (the kernel's SIGXFSZ ends the program at the
// first write past it), without the cloud recogniser's key, output to `output`. The signal that
// ended it, or 0.
int RunLimited(const std::vector<std::string>& arguments, size_t bytes, const std::string& output) {
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    unsetenv("VELMORA_STT_APIKEY");
    std::string program = std::string(VELMORA_BINARY_DIR) + "/src/app/velmora";
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> words(arguments);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Names in `folder` other than the ones the run is expected to leave.
std::vector<std::string> Strays(const std::string& folder) {
  std::vector<std::string> strays;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool expected = name == "recording.wav" || name == "analytics.jsonl" || name == "settings.json" ||
                          name == "history.db" || name == "history.db-wal" || name == "history.db-shm" ||
                          name == "takes" || name == "reports";
    if (!expected) strays.push_back(name);
  }
  return strays;
}

TEST(KilledWhileSaving, KillDuringTheWriteLeavesTheEarlierRecordingWholeAndTheNextRunReplacesIt) {
  testing_support::TempFolder content, data, work;
  std::filesystem::copy(VELMORA_SOURCE_DIR "/content", content.Path(), std::filesystem::copy_options::recursive);
  content.Write("scenarios/answer-only.json",
                nlohmann::json{{"type", "Scenario"}, {"fields", {{"Sequences", {"templates/steps/recording.json"}}}}}.dump());
  const nlohmann::json answer = {{"step", "recording"},
                                 {"timeout", 30},
                                 {"actions",
                                  {{{"wait", 1.5}},
                                   {{"tap", "Start"}},
                                   {{"wait", 3.5}},
                                   {{"say", "Marla, thank you for telling me. I hear you, and I will help you make a plan."}},
                                   {{"tap", "Stop"}},
                                   {{"tap", "Swap Seats"}, {"seconds", 10}}}}};
  const std::string script = work.Write("answer.json", nlohmann::json{{"steps", {answer}}}.dump());

  platform::Paths::SetDataFolder(data.Path());
  ASSERT_TRUE(SavWav::Save("recording.wav", platform::AudioClip::FromSamples("earlier", std::vector<float>(2000, 0.25f), 1, 22050), false));
  const std::string file = data.Path() + "/recording.wav";
  const std::string earlier = Bytes(file);

  const std::vector<std::string> run = {"run", "--headless", "--content", content.Path(), "--data", data.Path(),
                                        "--scenario", "answer-only", "--autopilot", script, "--speech", "watson"};
  // The answer's file is far beyond 64 kB; nothing else the run writes comes near it.
  ASSERT_EQ(RunLimited(run, 64 * 1024, work.Path() + "/killed.txt"), SIGXFSZ) << Bytes(work.Path() + "/killed.txt");
  EXPECT_EQ(Bytes(file), earlier);
  EXPECT_EQ(Strays(data.Path()), std::vector<std::string>{});

  const testing_support::Output again = testing_support::RunVelmora(
      "run --headless --content " + content.Path() + " --data " + data.Path() + " --scenario answer-only --autopilot " + script +
          " --speech watson",
      "-u VELMORA_STT_APIKEY");
  EXPECT_EQ(again.status, 0) << again.text;
  const auto decoded = platform::WavDecoder::LoadWavFile(file);
  ASSERT_TRUE(decoded.clip) << decoded.error;
  EXPECT_GT(decoded.clip->LengthFrames(), 22050 * 3) << "the new take replaced the earlier one";
  EXPECT_EQ(Strays(data.Path()), std::vector<std::string>{});
}

}  // namespace
