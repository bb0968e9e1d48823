// The `--data` option that `velmora history` and `velmora analytics status` share: a path that is,
// or lies below, something other than a folder is refused before the command reads anything, in
// the same words from both; a folder not made yet is still taken.
#include <gtest/gtest.h>

#include <string>

#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

using testing_support::LineWith;
using testing_support::RunVelmora;

TEST(DataFolderOption, HistoryAndAnalyticsStatusRefuseWhatCannotBeAFolderInTheSameWords) {
  testing_support::TempFolder folder;
  const std::string file = folder.Write("notes.txt", "not a data folder\n");
  const struct {
    const char* what;
    std::string data;
    std::string refusal;  // "" when the folder is taken
  } cases[] = {
      {"a file", file, file + " is not a folder"},
      {"a path below a file", file + "/data", file + "/data cannot be a folder: " + file + " is not one"},
      {"a folder not made yet", folder.Path() + "/new/data", ""},
  };
  for (const auto& c : cases) {
    std::string first;
    for (const std::string command : {"history", "analytics status"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + command);
      const auto out = RunVelmora(command + " --data " + c.data);
      if (c.refusal.empty()) {
        EXPECT_EQ(out.status, 0) << out.text;
        EXPECT_NE(out.text.find(" in " + c.data), std::string::npos) << "the command looked in the folder\n" << out.text;
        continue;
      }
      EXPECT_NE(out.status, 0) << out.text;
      const std::string line = LineWith(out.text, c.refusal);
      EXPECT_EQ(line.rfind("--data: " + c.refusal + "; name the trainee's data folder", 0), 0u) << out.text;
      EXPECT_EQ(out.text.find("No "), std::string::npos) << "the command did not run\n" << out.text;
      if (first.empty()) first = line;
      EXPECT_EQ(line, first);
    }
  }
}

}  // namespace
