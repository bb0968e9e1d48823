// A real run meets a history.db that is no database: it goes on, says so in one line, keeps the
// file aside as it was and writes no history of its own; the next run starts a new history.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DamagedHistoryRun, TheRunGoesOnSaysSoOnceAndKeepsTheFileAside) {
  testing_support::TempFolder data;
  data.Write("history.db", "my own notes, not a database\n");
  const auto run = testing_support::RunVelmora("run --headless --max-seconds 3 --data " + data.Path());
  EXPECT_EQ(run.status, 2) << "the run reached its time limit\n" << run.text;
  EXPECT_NE(run.text.find("Run ended (time limit)"), std::string::npos) << run.text;
  int lines = 0;
  for (size_t at = run.text.find("This run keeps no history."); at != std::string::npos;
       at = run.text.find("This run keeps no history.", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1) << run.text;
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(data.Path()))
    if (entry.path().filename().string().starts_with("history.db.corrupt-")) kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u) << run.text;
  EXPECT_EQ(Text(kept[0]), "my own notes, not a database\n");
  EXPECT_FALSE(fs::exists(data.Path() + "/history.db")) << "this run kept no history";

  const auto next = testing_support::RunVelmora("run --headless --max-seconds 3 --data " + data.Path());
  EXPECT_EQ(next.text.find("history"), std::string::npos) << next.text;
  const auto listed = testing_support::RunVelmora("history --data " + data.Path());
  EXPECT_NE(listed.text.find("1 session in"), std::string::npos) << listed.text;
  EXPECT_NE(listed.text.find("no answer recorded"), std::string::npos) << listed.text;
}

}  // namespace
