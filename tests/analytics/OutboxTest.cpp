/*
 * Exercises the analytics outbox and its record of deliveries on real SQLite files in temporary
 * folders. Events go in through a writing connection and are read back through a second one opened
 * for reading. That reader also leaves out events which the separate record names as delivered,
 * until the writer removes them and the record forgets them. Damaged or foreign files go through a
 * shared check that the old file was kept unchanged and reported in one log line. The last test
 * follows the write-ahead log through a blocked and a complete checkpoint.
 */
#include "platform/analytics/Outbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/analytics/OutboxAcks.h"
#include "platform/log/Log.h"
#include "support/TempFolder.h"

namespace platform::analytics {
namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  // Binary mode keeps each byte as stored, so two results can be compared to show that a file is
  // unchanged.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the file at `path`, which held `before`, logged one error line that says so and names
// `consequence`, and kept the file aside as it was.
void ExpectKeptAsideWithOneLine(const std::string& path, const std::string& before, const LogCapture& capture,
                                const std::string& consequence) {
  const auto lines = capture.Lines();
  // A failed ASSERT returns from this helper alone, before `lines[0]` is touched; the calling test
  // carries on with its next statement.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_NE(lines[0].text.find("could not be read"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find(consequence), std::string::npos) << lines[0].text;
  const fs::path file(path);
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    // SQLite's companion files carry the database's name plus -wal or -shm. They may be kept
    // beside it, so they are skipped and the count below is of databases alone.
    if (name.starts_with(file.filename().string() + ".corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
      kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
  EXPECT_TRUE(Contents(kept[0].string()) == before) << "the file was changed before it was kept";
  EXPECT_NE(lines[0].text.find(kept[0].string()), std::string::npos);
}

// A SQLite file made by `sql`: another program's tables of the names we use, with other columns.
void MakeForeignDatabase(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before returning, so callers read and open a finished file that no other connection
  // holds.
  sqlite3_close(db);
}

// A real outbox holding `events` events, closed.
void MakeOutbox(const std::string& path, int events) {
  auto outbox = Outbox::Open(path);
  // The 300-character value makes each row large: 200 events take over 60,000 bytes, well past the
  // eighth 4096-byte page, which is the last one the damage case overwrites.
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
  // The writer stays open here, so the event cannot have reached the file merely because its
  // connection was closed.
  auto reader = Outbox::OpenForReading(path, error);
  ASSERT_TRUE(reader) << error;
  const auto events = reader->Waiting(25);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, "abc-1");
  EXPECT_EQ(events[0].name, "select_avatar");
  EXPECT_EQ(events[0].params, "{\"avatar_name\":\"Robin\"}");
  EXPECT_EQ(events[0].timestampMicros, 1'700'000'000'000'000);
  EXPECT_EQ(reader->Status().oldestMicros, 1'700'000'000'000'000);
  // The mask leaves the permission bits alone, and the comparison is exact: read and write for the
  // owner, nothing for group or others.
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
         // 0xff is none of SQLite's b-tree page kinds, so a page starting with it cannot be taken
         // for a valid table or index page.
         const std::string garbage(16, '\xff');
         for (int page = 1; page < 8; ++page) {
           // Offsets run from 4096 to 28672. The first page, with SQLite's file header, stays
           // intact, so the file still looks like a database and the damage shows only when later
           // pages are read.
           file.seekp(page * 4096);
           file.write(garbage.data(), std::streamsize(garbage.size()));
         }
       }},
      {"another program's tables",
       [](const std::string& path) { MakeForeignDatabase(path, "CREATE TABLE events(x); INSERT INTO events VALUES(1);"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since the helper expects exactly one kept file in it.
    TempFolder folder;
    const std::string path = folder.Path() + "/" + Outbox::kFileName;
    c.spoil(path);
    const std::string before = Contents(path);
    // Capturing starts after the file is spoiled, so lines logged while preparing it cannot count
    // towards the one expected line.
    LogCapture capture;
    auto outbox = Outbox::Open(path);
    ASSERT_TRUE(outbox);
    ExpectKeptAsideWithOneLine(path, before, capture, "a new outbox was started");
    ASSERT_TRUE(outbox->Add("new-1", "sequence_start", "{}", 5));
    // One waiting event, even after the case that began with 200, shows that the new outbox starts
    // empty.
    EXPECT_EQ(outbox->Status().waiting, 1);
  }
}

TEST(Outbox, StatusCountsWaitingAndRefusedEventsAndKeepsTheLastError) {
  TempFolder folder;
  auto outbox = Outbox::Open(folder.Path() + "/" + Outbox::kFileName);
  // The times are 100 to 103. Refusing the first and removing the second leaves 102 and 103, hence
  // two waiting and an oldest time of 102.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(outbox->Add("id-" + std::to_string(i), "sequence_end", "{}", 100 + i));
  const auto events = outbox->Waiting(25);
  outbox->Refuse(events[0].row, "the event name is too long");
  // A key pairs the row with the event's id; both must match for Remove to take the event out.
  const OutboxKey delivered[] = {{events[1].row, events[1].id}};
  ASSERT_TRUE(outbox->Remove(delivered, 888));
  // The error and delivery times differ, so a mix-up of the two fields would show in the status.
  outbox->NoteError("HTTP 503 from https://collect.example/mp/collect", 777);
  const auto status = outbox->Status();
  EXPECT_EQ(status.waiting, 2);
  EXPECT_EQ(status.refused, 1);
  EXPECT_EQ(status.oldestMicros, 102);
  EXPECT_EQ(status.lastError, "HTTP 503 from https://collect.example/mp/collect");
  EXPECT_EQ(status.lastErrorMicros, 777);
  EXPECT_EQ(status.lastDeliveryMicros, 888);
  // The same file is opened a second time while the first outbox is still open, and both must
  // report the same id.
  EXPECT_EQ(outbox->InstanceId(), Outbox::Open(outbox->Path())->InstanceId());
}

TEST(Outbox, ReadersLeaveOutTheEventsTheRecordNamesAsDeliveredUntilTheyAreRemoved) {
  TempFolder folder;
  const std::string path = folder.Path() + "/" + Outbox::kFileName;
  auto outbox = Outbox::Open(path);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(outbox->Add("id-" + std::to_string(i), "sequence_end", "{}", 100 + i));
  const auto events = outbox->Waiting(25);
  auto acks = OutboxAcks::Open(Outbox::AcksPath(path));
  ASSERT_TRUE(acks);
  EXPECT_EQ(fs::status(Outbox::AcksPath(path)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The third key has the row of a live event but another id: an event removed long ago whose
  // row the outbox gave to a later one.
  const OutboxKey taken[] = {{events[0].row, events[0].id}, {events[1].row, events[1].id}, {events[2].row, "id-old"}};
  ASSERT_TRUE(acks->Add(taken, 999));

  std::string error;
  auto reader = Outbox::OpenForReading(path, error);
  ASSERT_TRUE(reader) << error;
  // The outbox still holds all four events. The reader drops the two whose row and id are both in
  // the record, so 102 is the oldest left, and 999 can only come from the record because Remove
  // has not run yet.
  const auto status = reader->Status();
  EXPECT_EQ(status.waiting, 2);
  EXPECT_EQ(status.oldestMicros, 102);
  EXPECT_EQ(status.lastDeliveryMicros, 999);
  const auto waiting = reader->Waiting(25);
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].id, "id-2");
  EXPECT_EQ(waiting[1].id, "id-3");

  const OutboxAcks::Taken record = acks->All();
  ASSERT_EQ(record.events.size(), 3u);
  EXPECT_EQ(record.lastMicros, 999);
  // Remove comes before Forget. In the other order, delivered events would for a moment be in the
  // outbox but not in the record, and a reader would offer them for sending again.
  ASSERT_TRUE(outbox->Remove(record.events, record.lastMicros));
  ASSERT_TRUE(acks->Forget(record.events));
  EXPECT_TRUE(acks->All().events.empty());
  EXPECT_EQ(outbox->Status().waiting, 2) << "an event whose row matched but whose id did not was removed";
  // The reader opened before the removal still counts two: nothing delivered comes back once the
  // record is empty.
  EXPECT_EQ(reader->Status().waiting, 2);
  EXPECT_EQ(reader->Status().lastDeliveryMicros, 999);
}

TEST(OutboxAcks, AnUnreadableRecordIsKeptAsideAndANewOneStartedWithOneLine) {
  // A real record of 300 deliveries, closed (its log copied into the file).
  const auto fill = [](const std::string& path) {
    auto acks = OutboxAcks::Open(path);
    std::vector<OutboxKey> keys;
    // About 53 characters for each of 300 ids is nearly 16,000 bytes, so the record reaches the
    // pages that the damage case overwrites.
    for (int i = 0; i < 300; ++i) keys.push_back({i, "delivered-" + std::to_string(i) + std::string(40, 'x')});
    ASSERT_TRUE(acks->Add(keys, 5));
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
  };
  const Case cases[] = {
      {"not a database", [](const std::string& path) { std::ofstream(path) << "acknowledged: 1, 2, 3\n"; }},
      {"torn",
       [&](const std::string& path) {
         fill(path);
         // The first half keeps the SQLite header, but the pages it counts on are no longer all
         // there.
         fs::resize_file(path, fs::file_size(path) / 2);
       }},
      {"damaged pages",
       [&](const std::string& path) {
         fill(path);
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         const std::string garbage(16, '\xff');
         for (int page = 1; page < 4; ++page) {
           file.seekp(page * 4096);
           file.write(garbage.data(), std::streamsize(garbage.size()));
         }
       }},
      {"another program's table",
       [](const std::string& path) { MakeForeignDatabase(path, "CREATE TABLE taken(x); INSERT INTO taken VALUES(1);"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Path() + "/" + OutboxAcks::kFileName;
    c.spoil(path);
    const std::string before = Contents(path);
    LogCapture capture;
    auto acks = OutboxAcks::Open(path);
    ASSERT_TRUE(acks);
    // Losing this record costs something other than losing the outbox: events delivered but not
    // yet removed are no longer known as delivered, so the line must warn of repeats.
    ExpectKeptAsideWithOneLine(path, before, capture, "will be sent again");
    const OutboxKey key[] = {{1, "new-1"}};
    ASSERT_TRUE(acks->Add(key, 7));
    EXPECT_EQ(acks->All().events.size(), 1u);
  }
}

TEST(Outbox, TheLogIsGivenRoomAtOpenAndStartsAgainAfterACompleteCheckpoint) {
  TempFolder folder;
  const std::string path = folder.Path() + "/" + Outbox::kFileName;
  auto writer = Outbox::Open(path);
  ASSERT_TRUE(writer);
  const std::string log = path + "-wal";
  // Measured before any Add, so this is the size given at open; the last checks compare against
  // it.
  const auto room = fs::file_size(log);
  EXPECT_GE(room, std::uintmax_t(Outbox::kCheckpointFrames) * 1024) << "commits would grow the log";
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(writer->Add("id-" + std::to_string(i), "sequence_start", "{}", i));

  // A reader in the middle of a transaction keeps the frames after its view in the log.
  sqlite3* pinned = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &pinned), SQLITE_OK);
  // BEGIN alone takes no snapshot in SQLite; the SELECT does, and it fixes this reader's view
  // before the next event is added.
  ASSERT_EQ(sqlite3_exec(pinned, "BEGIN; SELECT count(*) FROM events;", nullptr, nullptr, nullptr), SQLITE_OK);
  // This commit lies beyond the pinned view, so a checkpoint cannot copy it into the database
  // while that reader is active.
  ASSERT_TRUE(writer->Add("id-late", "sequence_end", "{}", 99));
  std::string error;
  auto delivery = Outbox::OpenForReading(path, error);
  ASSERT_TRUE(delivery) << error;
  EXPECT_EQ(delivery->Checkpoint(), 0) << "a checkpoint that left frames behind counted as complete";
  sqlite3_exec(pinned, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(pinned);

  const int frames = writer->LogFrames();
  // 41 events were added in separate calls, so the log holds more than 40 frames. A complete
  // checkpoint then returns that whole count, where the partial one returned 0.
  ASSERT_GT(frames, 40);
  EXPECT_EQ(delivery->Checkpoint(), frames);
  writer->RestartLog(123);
  EXPECT_LT(writer->LogFrames(), 5) << "the write after the checkpoint appended to the log";
  // The log is written again from its start without being cut or grown, so the room given at open
  // is kept.
  EXPECT_EQ(fs::file_size(log), room);
  EXPECT_EQ(delivery->Waiting(100).size(), 41u);
}

}  // namespace
}  // namespace platform::analytics
