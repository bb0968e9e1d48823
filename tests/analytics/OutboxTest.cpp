#include "platform/analytics/Outbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/log/Log.h"
#include "support/TempFolder.h"

namespace platform::analytics {
namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real outbox holding `events` events, closed.
void MakeOutbox(const std::string& path, int events) {
  auto outbox = Outbox::Open(path);
  for (int i = 0; i < events; ++i)
    ASSERT_TRUE(outbox->Add("id-" + std::to_string(i), "sequence_start", "{\"sequence_name\":\"" + std::string(300, 's') + "\"}", i));
}

TEST(Outbox, AnAddedEventIsInTheFileBeforeAddReturns) {
  TempFolder folder;
  const std::string path = folder.Path() + "/" + Outbox::kFileName;
  auto writer = Outbox::Open(path);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->Add("abc-1", "select_avatar", "{\"avatar_name\":\"Robin\"}", 1'700'000'000'000'000));
  // Another connection, as another process would have, sees it at once.
  std::string error;
  auto reader = Outbox::OpenForReading(path, error);
  ASSERT_TRUE(reader) << error;
  const auto events = reader->Waiting(25);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, "abc-1");
  EXPECT_EQ(events[0].name, "select_avatar");
  EXPECT_EQ(events[0].params, "{\"avatar_name\":\"Robin\"}");
  EXPECT_EQ(events[0].timestampMicros, 1'700'000'000'000'000);
  EXPECT_EQ(reader->Status().oldestMicros, 1'700'000'000'000'000);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Outbox, AnUnreadableOutboxIsKeptAsideAndANewOneStartedWithOneLine) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
  };
  const Case cases[] = {
      {"not a database", [](const std::string& path) { std::ofstream(path) << "this is not a database, just text\n"; }},
      {"damaged pages",
       [](const std::string& path) {
         MakeOutbox(path, 200);
         // The headers of the pages after the first, where SQLite reads each page's kind.
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         const std::string garbage(16, '\xff');
         for (int page = 1; page < 8; ++page) {
           file.seekp(page * 4096);
           file.write(garbage.data(), std::streamsize(garbage.size()));
         }
       }},
      {"another program's tables",
       [](const std::string& path) {
         // A SQLite file with an "events" table of other columns.
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE events(x); INSERT INTO events VALUES(1);", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Path() + "/" + Outbox::kFileName;
    c.spoil(path);
    const std::string before = Contents(path);
    LogCapture capture;
    auto outbox = Outbox::Open(path);
    ASSERT_TRUE(outbox);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_NE(lines[0].text.find("could not be read"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("a new outbox was started"), std::string::npos) << lines[0].text;
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename().string().starts_with(std::string(Outbox::kFileName) + ".corrupt-") &&
          !entry.path().string().ends_with("-wal") &&
          !entry.path().string().ends_with("-shm"))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(Contents(kept[0].string()) == before) << "the file was changed before it was kept";
    EXPECT_NE(lines[0].text.find(kept[0].string()), std::string::npos);
    ASSERT_TRUE(outbox->Add("new-1", "sequence_start", "{}", 5));
    EXPECT_EQ(outbox->Status().waiting, 1);
  }
}

TEST(Outbox, StatusCountsWaitingAndRefusedEventsAndKeepsTheLastError) {
  TempFolder folder;
  auto outbox = Outbox::Open(folder.Path() + "/" + Outbox::kFileName);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(outbox->Add("id-" + std::to_string(i), "sequence_end", "{}", 100 + i));
  const auto events = outbox->Waiting(25);
  outbox->Refuse(events[0].row, "the event name is too long");
  const OutboxKey delivered[] = {{events[1].row, events[1].id}};
  ASSERT_TRUE(outbox->Remove(delivered, 888));
  outbox->NoteError("HTTP 503 from https://collect.example/mp/collect", 777);
  const auto status = outbox->Status();
  EXPECT_EQ(status.waiting, 2);
  EXPECT_EQ(status.refused, 1);
  EXPECT_EQ(status.oldestMicros, 102);
  EXPECT_EQ(status.lastError, "HTTP 503 from https://collect.example/mp/collect");
  EXPECT_EQ(status.lastErrorMicros, 777);
  EXPECT_EQ(status.lastDeliveryMicros, 888);
  EXPECT_EQ(outbox->InstanceId(), Outbox::Open(outbox->Path())->InstanceId());
}

TEST(Outbox, TheLogIsGivenRoomAtOpenAndStartsAgainAfterACompleteCheckpoint) {
  TempFolder folder;
  const std::string path = folder.Path() + "/" + Outbox::kFileName;
  auto writer = Outbox::Open(path);
  ASSERT_TRUE(writer);
  const std::string log = path + "-wal";
  const auto room = fs::file_size(log);
  EXPECT_GE(room, std::uintmax_t(Outbox::kCheckpointFrames) * 1024) << "commits would grow the log";
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(writer->Add("id-" + std::to_string(i), "sequence_start", "{}", i));

  // A reader in the middle of a transaction keeps the frames after its view in the log.
  sqlite3* pinned = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &pinned), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(pinned, "BEGIN; SELECT count(*) FROM events;", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(writer->Add("id-late", "sequence_end", "{}", 99));
  std::string error;
  auto delivery = Outbox::OpenForReading(path, error);
  ASSERT_TRUE(delivery) << error;
  EXPECT_EQ(delivery->Checkpoint(), 0) << "a checkpoint that left frames behind counted as complete";
  sqlite3_exec(pinned, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(pinned);

  const int frames = writer->LogFrames();
  ASSERT_GT(frames, 40);
  EXPECT_EQ(delivery->Checkpoint(), frames);
  writer->RestartLog(123);
  EXPECT_LT(writer->LogFrames(), 5) << "the write after the checkpoint appended to the log";
  EXPECT_EQ(fs::file_size(log), room);
  EXPECT_EQ(delivery->Waiting(100).size(), 41u);
}

}  // namespace
}  // namespace platform::analytics
