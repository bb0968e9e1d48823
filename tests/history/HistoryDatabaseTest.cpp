// The trainee's history as a file: what it stores reads back as stored, files that are not a
// history are kept aside untouched, a file from a newer program is left alone, a folder that
// cannot hold it means no history, and a program killed in the middle of its writes leaves every
// run it had committed readable.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "history/HistoryDatabase.h"
#include "support/TempFolder.h"

namespace {

using quillfern::persistence::HistoryDatabase;
using quillfern::persistence::TakeRow;
namespace fs = std::filesystem;

// Reads in binary, so a comparison of two results is exact to the byte. A file that can't be
// opened gives an empty string, not an error.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the same row for the same arguments, so a test can store one and later build it again to
// compare. The number goes into the time and the audio path: take 2 is recorded at 03:40:02Z.
TakeRow SomeTake(std::int64_t session, int number) {
  TakeRow take;
  take.sessionId = session;
  take.number = number;
  take.recordedAt = "2026-12-25T03:40:0" + std::to_string(number) + "Z";
  take.responseTime = 41.5f;
  take.eyeContactSeconds = 30.25f;
  take.eyeContactShare = 0.75f;
  take.nameUses = 2;
  take.listeningWords = 3;
  take.fillerWords = 4;
  take.wordsPerMinute = 118.5f;
  take.wrongAnswers = 1;
  // Every other criterion is met, so one read back from a neighbour's place would show. These
  // three are what MetCount must find.
  take.met[0] = true;
  take.met[2] = true;
  take.met[4] = true;
  take.minResponseTime = 30.0f;
  take.minEyeContactShare = 0.8f;
  take.timesToUseName = 1;
  take.minListeningWords = 3;
  // The markup and the space at the end must survive storage: the transcript is compared as a
  // whole, so escaping or trimming it on the way in would fail the test.
  take.transcript = "marla i hear you. <script>alert(1)</script> um. ";
  take.audioPath = "takes/session-1-take-" + std::to_string(number) + ".wav";
  return take;
}

// Two calls with one folder open the same file, which is how a test closes a history and reads it
// again. A null result means no history, with the reason in `problem`.
std::unique_ptr<HistoryDatabase> OpenIn(const testing_support::TempFolder& folder, std::string& problem) {
  return HistoryDatabase::Open(folder.Path() + "/history.db", problem);
}

// Names in `folder` that begin with `prefix`.
std::vector<std::string> Named(const std::string& folder, const std::string& prefix) {
  // Gives bare file names in no particular order, so callers check how many there are before using
  // one, and put the folder in front again to open it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
  return names;
}

// The inner block destroys the first history before the second opening, so what is read afterwards
// comes from the file and not from an object still in memory.
TEST(HistoryDatabase, RunsAndTakesReadBackAsStoredAcrossOpenings) {
  testing_support::TempFolder folder;
  std::string problem;
  {
    auto history = OpenIn(folder, problem);
    ASSERT_TRUE(history) << problem;
    EXPECT_EQ(history->OpenedVersion(), 0) << "a new file starts from nothing";
    const auto first = history->AddSession("2026-12-25T03:40:00Z", "scenarios/default.json", "");
    const auto second = history->AddSession("2026-12-26T09:00:00Z", "", "");
    ASSERT_TRUE(first && second);
    // The second run was added with an empty scenario and avatar. This fills them in afterwards,
    // and the reopened file must show the later values.
    EXPECT_TRUE(history->Describe(*second, "scenarios/short.json", "Ottilie"));
    EXPECT_TRUE(history->EndSession(*first, "2026-12-25T03:55:00Z"));
    ASSERT_TRUE(history->AddTake(SomeTake(*first, 1)));
    ASSERT_TRUE(history->AddTake(SomeTake(*first, 2)));
    ASSERT_TRUE(history->AddTake(SomeTake(*second, 1)));
    // Both refusals must also leave no row behind: after reopening, the first run still counts 2
    // takes and the second 1.
    EXPECT_FALSE(history->AddTake(SomeTake(*first, 2))) << "a take number is stored once per run";
    EXPECT_FALSE(history->AddTake(SomeTake(99, 1))) << "a take belongs to a stored run";
  }
  auto history = OpenIn(folder, problem);
  ASSERT_TRUE(history) << problem;
  EXPECT_EQ(history->OpenedVersion(), HistoryDatabase::CurrentVersion());
  const auto sessions = history->Sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].scenario, "scenarios/default.json");
  EXPECT_EQ(sessions[0].endedAt, "2026-12-25T03:55:00Z");
  EXPECT_EQ(sessions[0].takes, 2);
  EXPECT_EQ(sessions[1].scenario, "scenarios/short.json");
  EXPECT_EQ(sessions[1].avatar, "Ottilie");
  EXPECT_EQ(sessions[1].endedAt, "") << "a run that never ended says so";
  EXPECT_EQ(sessions[1].takes, 1);

  // Takes come back in the order of their numbers, so index 1 is take 2.
  const auto takes = history->Takes(sessions[0].id);
  ASSERT_EQ(takes.size(), 2u);
  const TakeRow expected = SomeTake(sessions[0].id, 2);
  const TakeRow& got = takes[1];
  EXPECT_EQ(got.number, 2);
  EXPECT_EQ(got.recordedAt, expected.recordedAt);
  EXPECT_FLOAT_EQ(got.responseTime, expected.responseTime);
  EXPECT_FLOAT_EQ(got.eyeContactSeconds, expected.eyeContactSeconds);
  EXPECT_FLOAT_EQ(got.eyeContactShare, expected.eyeContactShare);
  EXPECT_EQ(got.nameUses, expected.nameUses);
  EXPECT_EQ(got.listeningWords, expected.listeningWords);
  EXPECT_EQ(got.fillerWords, expected.fillerWords);
  EXPECT_FLOAT_EQ(got.wordsPerMinute, expected.wordsPerMinute);
  EXPECT_EQ(got.wrongAnswers, expected.wrongAnswers);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got.met[i], expected.met[i]) << "criterion " << i;
  EXPECT_EQ(got.MetCount(), 3);
  EXPECT_FLOAT_EQ(got.minEyeContactShare, expected.minEyeContactShare);
  EXPECT_EQ(got.minListeningWords, expected.minListeningWords);
  EXPECT_EQ(got.transcript, expected.transcript);
  EXPECT_EQ(got.audioPath, expected.audioPath);

  // The first run has takes 1 and 2 and gives its take 2; the second gives its one take. The rows
  // follow the order of the runs.
  const auto last = history->LastTakes();
  ASSERT_EQ(last.size(), 2u) << "one per run that has a take";
  EXPECT_EQ(last[0].sessionId, sessions[0].id);
  EXPECT_EQ(last[0].number, 2);
  EXPECT_EQ(last[1].sessionId, sessions[1].id);
  EXPECT_FALSE(history->Session(42));
  EXPECT_EQ(history->Session(sessions[1].id)->avatar, "Ottilie");
}

TEST(HistoryDatabase, AFileOfTheFirstVersionOpensAndIsBroughtForwardKeepingItsRuns) {
  testing_support::TempFolder folder;
  // Works on a copy, because opening an old file rewrites it to the current version and the stored
  // sample has to stay at version 1 for the next test run.
  const std::string path = folder.Path() + "/history.db";
  // Written by a demo run of the first version, which kept no timelines.
  fs::copy_file(VELMORA_SOURCE_DIR "/tests/history/data/history-v1.db", path);
  std::string problem;
  {
    auto history = HistoryDatabase::Open(path, problem);
    ASSERT_TRUE(history) << problem;
    // The version is the one found on opening, not the one the file has now. It still says 1 here,
    // although the same object can already store timelines below.
    EXPECT_EQ(history->OpenedVersion(), 1);
    const auto sessions = history->Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].scenario, "scenarios/default.json");
    const auto takes = history->Takes(sessions[0].id);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_TRUE(takes[0].transcript.starts_with("marla sent you for telling me")) << takes[0].transcript;
    EXPECT_EQ(takes[0].audioPath, "takes/session-1-take-1.wav");
    EXPECT_NEAR(takes[0].responseTime, 44.67f, 0.01f);
    // A take stored before timelines existed reads back with empty lists rather than failing to
    // load.
    EXPECT_TRUE(takes[0].timeline.empty() && takes[0].hums.empty() && takes[0].nods.empty());
    // Storing a take with a timeline through this same object shows that the old file really
    // gained room for it, beside the take it already held.
    TakeRow again = SomeTake(sessions[0].id, 2);
    again.timeline = {{0.0f, -40.0f, 1.0f}, {0.25f, -12.5f, 0.5f}};
    again.hums = {12.25f};
    ASSERT_TRUE(history->AddTake(again));
    const auto stored = history->Takes(sessions[0].id).at(1);
    ASSERT_EQ(stored.timeline.size(), 2u);
    EXPECT_FLOAT_EQ(stored.timeline[1].levelDb, -12.5f);
    EXPECT_EQ(stored.hums, std::vector<float>{12.25f});
  }
  auto reopened = HistoryDatabase::Open(path, problem);
  ASSERT_TRUE(reopened) << problem;
  EXPECT_EQ(reopened->OpenedVersion(), HistoryDatabase::CurrentVersion()) << "the file was brought forward once";
  // If the current version were still 1, the sample would need no change and the check above would
  // prove nothing.
  EXPECT_GT(HistoryDatabase::CurrentVersion(), 1);
}

TEST(HistoryDatabase, TheFileIsTheOwnersOnly) {
  testing_support::TempFolder folder;
  std::string problem;
  // The history returned here is a temporary, closed again by the end of this statement, so the
  // permissions are read from a finished file. The owner's own bits are not checked.
  ASSERT_TRUE(OpenIn(folder, problem)) << problem;
  const auto perms = fs::status(folder.Path() + "/history.db").permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// Writes a SQLite database holding what `sql` makes.
void MakeDatabase(const std::string& path, const std::string& sql) {
  // A failed ASSERT leaves this helper but not the test that called it. The SQL may hold several
  // statements, which sqlite3_exec runs in turn.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(HistoryDatabase, AFileThatIsNoHistoryIsKeptAsideUntouchedAndNoHistoryIsKept) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"text", [](const std::string& path) { std::ofstream(path) << "these are my notes, not a database\n"; },
       "not a database"},
      {"another program's tables",
       [](const std::string& path) { MakeDatabase(path, "CREATE TABLE recipes(name TEXT); INSERT INTO recipes VALUES('soup');"); },
       "another program's tables"},
      {"a history cut short",
       [](const std::string& path) {
         {
           // The extra block closes the history before the file is cut. Forty transcripts of 2000
           // characters come to some 80,000 bytes, so losing half the file loses real content. The
           // numbers differ because a run stores each take number once.
           std::string ignored;
           auto history = HistoryDatabase::Open(path, ignored);
           const auto session = history->AddSession("2026-12-25T03:40:00Z", "scenarios/default.json", "");
           for (int n = 1; n <= 40; ++n) {
             TakeRow take = SomeTake(*session, n);
             take.transcript = std::string(2000, 'a');
             history->AddTake(take);
           }
         }
         // A write-ahead log left beside the file could supply pages that the cut takes away.
         // Removing one that isn't there is no error.
         fs::remove(path + "-wal");
         fs::resize_file(path, fs::file_size(path) / 2);
       },
       "history"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    const std::string path = folder.Path() + "/history.db";
    c.make(path);
    // Taken before the opening, which moves the file, so that the copy set aside can be compared
    // with what was found.
    const std::string before = Bytes(path);
    std::string problem;
    EXPECT_FALSE(HistoryDatabase::Open(path, problem));
    EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    EXPECT_NE(problem.find("This run keeps no history."), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(fs::exists(path)) << "the damaged file is not worked on where it was";
    const auto kept = Named(folder.Path(), "history.db.corrupt-");
    // Each case has a fresh folder, so exactly one file set aside means this opening made it, and
    // made it once.
    ASSERT_EQ(kept.size(), 1u) << problem;
    EXPECT_NE(problem.find(kept[0]), std::string::npos) << "the line names where it went";
    EXPECT_EQ(Bytes(folder.Path() + "/" + kept[0]), before) << "kept as it was found";
  }
}

TEST(HistoryDatabase, AFileOfANewerVersionIsLeftAsItIs) {
  testing_support::TempFolder folder;
  const std::string path = folder.Path() + "/history.db";
  // The version number is one above the current, so this file counts as newer however far the
  // program's own version moves on. Unlike a damaged file, it must stay under its own name.
  MakeDatabase(path, "CREATE TABLE sessions(id INTEGER PRIMARY KEY, future TEXT); PRAGMA user_version = " +
                         std::to_string(HistoryDatabase::CurrentVersion() + 1) + ";");
  const std::string before = Bytes(path);
  std::string problem;
  EXPECT_FALSE(HistoryDatabase::Open(path, problem));
  EXPECT_NE(problem.find("newer Velmora"), std::string::npos) << problem;
  EXPECT_EQ(Bytes(path), before);
  EXPECT_TRUE(Named(folder.Path(), "history.db.corrupt-").empty());
}

TEST(HistoryDatabase, AFolderThatCannotHoldTheFileMeansNoHistory) {
  testing_support::TempFolder folder;
  // A file where the data folder should be: no user, root included, can make a file inside it.
  const std::string notAFolder = folder.Write("data", "a file");
  std::string problem;
  EXPECT_FALSE(HistoryDatabase::Open(notAFolder + "/history.db", problem));
  EXPECT_NE(problem.find("check that the data folder is writable"), std::string::npos) << problem;
  EXPECT_EQ(Bytes(notAFolder), "a file");
}

// The child stores runs one after another, each with a take, and tells the parent the number of
// every run it has committed; the parent kills it mid-stream.
[[noreturn]] void StoreRunsUntilKilled(const std::string& path, int tell) {
  std::string problem;
  auto history = HistoryDatabase::Open(path, problem);
  // Leaves with _exit, since a forked child must not flush the parent's buffered output or run its
  // exit handlers. Each code from 2 to 5 tells which step failed.
  if (!history) _exit(2);
  for (;;) {
    const auto session = history->AddSession("2026-12-25T04:00:00Z", "scenarios/default.json", "");
    if (!session) _exit(3);
    TakeRow take = SomeTake(*session, 1);
    take.transcript = std::string(30000, 'w');  // several pages per commit
    if (!history->AddTake(take)) _exit(4);
    // The number is sent after AddTake has returned, so any number the parent reads stands for a
    // run already stored with its take.
    const std::int64_t committed = *session;
    if (write(tell, &committed, sizeof committed) != sizeof committed) _exit(5);
  }
}

TEST(HistoryDatabase, AKillDuringWritesLeavesTheEarlierRunsIntactAndEveryCommittedOne) {
  testing_support::TempFolder folder;
  const std::string path = folder.Path() + "/history.db";
  std::int64_t earlier = 0;
  {
    std::string problem;
    auto history = HistoryDatabase::Open(path, problem);
    ASSERT_TRUE(history) << problem;
    earlier = *history->AddSession("2026-12-24T10:00:00Z", "scenarios/default.json", "Jun");
    ASSERT_TRUE(history->AddTake(SomeTake(earlier, 1)));
  }
  // The history above is closed before the fork, because an SQLite connection must not be carried
  // into a child process. The child opens its own.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    StoreRunsUntilKilled(path, pipeEnds[1]);
  }
  // With the parent's copy of the writing end closed, a child that stops early makes read return 0
  // and the test fails. Left open, read would wait forever.
  close(pipeEnds[1]);
  std::int64_t lastCommitted = 0;
  // The earlier run has id 1 and the child's follow from 2, so the 25th number read is 26.
  for (int told = 0; told < 25; ++told) ASSERT_EQ(read(pipeEnds[0], &lastCommitted, sizeof lastCommitted), ssize_t(sizeof lastCommitted));
  kill(child, SIGKILL);
  int status = 0;
  // Waiting until the child is gone means that its file locks are released before the history is
  // opened again.
  waitpid(child, &status, 0);
  close(pipeEnds[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was killed while still writing";

  std::string problem;
  auto history = HistoryDatabase::Open(path, problem);
  ASSERT_TRUE(history) << problem;
  const auto sessions = history->Sessions();
  // At least, not exactly: the child may have stored further runs between the last number read and
  // the kill.
  ASSERT_GE(sessions.size(), size_t(lastCommitted));
  EXPECT_EQ(sessions[0].avatar, "Jun");
  ASSERT_EQ(history->Takes(earlier).size(), 1u);
  EXPECT_EQ(history->Takes(earlier)[0].transcript, SomeTake(earlier, 1).transcript);
  // Stops at the last number reported. A later run may have been cut off between its session and
  // its take, and so may rightly have none.
  for (std::int64_t id = 2; id <= lastCommitted; ++id) EXPECT_EQ(history->Takes(id).size(), 1u) << "run " << id;
  // A history interrupted in mid-write must be recovered where it is, not taken for a damaged one
  // and set aside.
  EXPECT_TRUE(Named(folder.Path(), "history.db.corrupt-").empty());
}

}  // namespace
