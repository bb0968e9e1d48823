/*
 * Exercises the local analytics log on files that end in the middle of a line. One test plants
 * such contents, reads them, appends and reads again; the other makes an append fail part-way and
 * checks the bytes left on disk. Both tell the outcomes apart by captured log messages as well as
 * by contents.
 */
#include "platform/analytics/LocalLog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/log/Log.h"
#include "support/TempFolder.h"

namespace platform::analytics {
namespace {

using testing_support::TempFolder;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LocalLog, ATornLastLineIsSkippedByTheReaderAndCutOffByTheNextWriter) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> read;
    bool torn;
  };
  const Case cases[] = {
      {"whole lines", "{\"a\":1}\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}, false},
      {"torn tail", "{\"a\":1}\n{\"b\":2}\n{\"c\":", {"{\"a\":1}", "{\"b\":2}"}, true},
      {"only a torn line", "{\"c\":", {}, true},
      {"empty", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Write("analytics.jsonl", c.before);
    LogCapture capture;
    EXPECT_EQ(LocalLog::ReadLines(path), c.read);
    EXPECT_EQ(capture.ContainsFragment("ends in a line cut short"), c.torn);
    // Drops the reader's warning, so the checks after the append see only newer messages. The
    // reader says "ends", the writer "ended".
    capture.Clear();

    LocalLog log(path);
    ASSERT_TRUE(log.Append("{\"d\":4}"));
    // A torn tail adds nothing here: for the second case the file must read a, b, d, with the
    // half-written c gone.
    std::vector<std::string> expected = c.read;
    expected.push_back("{\"d\":4}");
    EXPECT_EQ(LocalLog::ReadLines(path), expected);
    EXPECT_EQ(capture.ContainsFragment("ended in a line cut short"), c.torn);
    EXPECT_FALSE(capture.ContainsFragment("ends in a line cut short"));
  }
}

TEST(LocalLog, ALineThatDoesNotFitWholeLeavesNothingOfItBehind) {
  TempFolder folder;
  const std::string path = folder.Path() + "/analytics.jsonl";
  LocalLog log(path);
  ASSERT_TRUE(log.Append("{\"event\":\"first\"}"));
  const auto size = std::filesystem::file_size(path);
  // A file size limit a few bytes past the end stands in for a disk that fills up mid-line.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an error
  // that Append can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  // Five more bytes fit, fewer than the next line needs, so the write can start but not finish.
  tight.rlim_cur = size + 5;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  LogCapture capture;
  const bool written = log.Append("{\"event\":\"second, longer than five bytes\"}");
  // The limit and the signal handling belong to the whole process, so both are restored before any
  // check can fail or write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_TRUE(capture.ContainsFragment("Cannot write an event to the analytics log"));
  EXPECT_EQ(Contents(path), "{\"event\":\"first\"}\n");
  ASSERT_TRUE(log.Append("{\"event\":\"third\"}"));
  EXPECT_EQ(LocalLog::ReadLines(path), (std::vector<std::string>{"{\"event\":\"first\"}", "{\"event\":\"third\"}"}));
}

}  // namespace
}  // namespace platform::analytics
