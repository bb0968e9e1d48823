// Every fuzz target on every file of its corpus: the seeds, and each input a fuzzer once found to
// crash, leak or hang (named crash-*, leak-* or timeout-* by libFuzzer), must go through cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzTarget.h"
#include "platform/log/Log.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const auto& target : velmora::fuzz::Targets()) names.push_back(target.name);
  return names;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryInputOfTheCorpusGoesThroughCleanly) {
  const velmora::fuzz::Target* target = nullptr;
  for (const auto& t : velmora::fuzz::Targets())
    if (t.name == GetParam()) target = &t;
  ASSERT_NE(target, nullptr);
  const fs::path folder = fs::path(VELMORA_SOURCE_DIR) / "tests/fuzz/corpus" / GetParam();
  ASSERT_TRUE(fs::is_directory(folder)) << "every target has a seed corpus: " << folder;
  platform::LogCapture quiet;  // rejected inputs log why, as they should
  platform::Log::SetPrintLevel(platform::LogLevel::Off);
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(entry.path().filename().string());
    target->run(bytes.data(), bytes.size());
    ++inputs;
  }
  platform::Log::SetPrintLevel(platform::LogLevel::Info);
  EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
