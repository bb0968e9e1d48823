#pragma once
// The durable outbox of analytics events waiting for delivery: a SQLite database in the data
// folder, in write-ahead-log mode. An event is committed before Add returns, so a crash or a
// kill of the process right after loses none; it leaves the outbox only once the collection
// service has taken it (Remove), or when it grew too old to be taken (DropOlderThan).
//
// Any thread may call an Outbox; calls take turns on its connection. The main thread and the
// delivery thread write through one Outbox, so no other connection's writes make the main
// thread read its pages again; the writes of all connections of the process take turns on one
// lock as well, so a main-thread Add never meets SQLite's busy handler, which sleeps in
// milliseconds. The delivery thread reads and checkpoints through a second Outbox, so its reads
// never hold up an Add, and notes what was delivered in a file of its own (OutboxAcks): its
// writes here are rare (a removal of many hundred delivered events at once, a refused event, a
// failure), so an Add almost never waits for one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::analytics {

/// One event as the outbox keeps it.
struct OutboxEvent {
  /// Position in the outbox; older events have smaller rows.
  std::int64_t row = 0;
  /// The event's own id, sent with it so that a receiver can tell a resent event from a new one.
  std::string id;
  std::string name;
  /// The parameters as a JSON object.
  std::string params;
  /// When it was logged, in microseconds since the Unix epoch.
  std::int64_t timestampMicros = 0;
};

/// Which event: its row, and its id, which tells it from a later event given the same row.
struct OutboxKey {
  std::int64_t row = 0;
  std::string id;
};

/// What `velmora analytics status` shows.
struct OutboxStatus {
  /// Events waiting for delivery (with SeeAcknowledged, those the record names excluded).
  std::int64_t waiting = 0;
  /// Events kept out of delivery because the protocol would refuse them.
  std::int64_t refused = 0;
  /// When the oldest waiting event was logged (microseconds since the epoch), if any waits.
  std::optional<std::int64_t> oldestMicros;
  /// The last delivery failure, and when it happened (0 when none was noted).
  std::string lastError;
  std::int64_t lastErrorMicros = 0;
  /// When events were last delivered (0 when never).
  std::int64_t lastDeliveryMicros = 0;
};

class Outbox {
 public:
  /// The outbox's file name in the data folder.
  static constexpr const char* kFileName = "analytics-outbox.db";
  /// Frames the write-ahead log is given room for; the delivery thread checkpoints before more
  /// gather (about 1 kB each).
  static constexpr int kCheckpointFrames = 1000;

  /// Opens the outbox at `path` for writing, creating it when missing. A file that is not a
  /// readable outbox is moved aside (renamed with ".corrupt-<time>"), a new one is started and
  /// one error line says so. Null, with an error logged, when no outbox can be made there.
  static std::unique_ptr<Outbox> Open(const std::string& path);
  /// Opens an existing outbox to read its status only, leaving out the events the record of
  /// delivered events beside it names (SeeAcknowledged); null with `error` set when there is
  /// none or it cannot be read. Never moves or changes the file.
  static std::unique_ptr<Outbox> OpenForReading(const std::string& path, std::string& error);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  /// The database file.
  const std::string& Path() const { return path_; }
  /// The record of delivered events (OutboxAcks) beside the outbox at `path`.
  static std::string AcksPath(const std::string& path);
  /// From now on Waiting and Status leave out the events the record at `acksPath` names as
  /// delivered, as they only wait to be removed. False, with a warning, when it cannot be read.
  bool SeeAcknowledged(const std::string& acksPath);

  /// Commits one event (parameters as a JSON object); true once it is in the database file
  /// (a crash of this process afterwards keeps it; a power cut may lose the last moments).
  bool Add(std::string_view id, std::string_view name, std::string_view paramsJson, std::int64_t timestampMicros);
  /// Up to `limit` waiting events (refused ones excluded), oldest first.
  std::vector<OutboxEvent> Waiting(size_t limit);
  /// Removes the events logged before `micros`; returns how many there were.
  int DropOlderThan(std::int64_t micros);
  /// Keeps the event at `row` out of delivery for good, noting `reason`.
  void Refuse(std::int64_t row, const std::string& reason);
  /// Removes delivered events (those of them it still holds) and notes the time of the last
  /// delivery (microseconds since the epoch), in one transaction; false (nothing removed) when
  /// it failed.
  bool Remove(std::span<const OutboxKey> events, std::int64_t deliveredAtMicros);
  /// Notes a delivery failure for the status; `error` must not hold secrets.
  void NoteError(const std::string& error, std::int64_t atMicros);
  /// Copies what the write-ahead log holds into the database file, without waiting for writers.
  /// Returns the frames the log held when all of them were copied, so that the next write starts
  /// the log again from its beginning; 0 when it was empty or readers kept frames in use.
  int Checkpoint();
  /// After a complete checkpoint: writes the checkpoint's time (microseconds since the epoch),
  /// which starts the log again from its beginning. That first write waits for the disk once,
  /// so the delivery thread makes it rather than the next main-thread Add.
  void RestartLog(std::int64_t atMicros);
  /// Frames in the write-ahead log after this connection's last commit (every connection's
  /// commits count; 0 before this one has committed).
  int LogFrames() const { return logFrames_; }
  /// The stable id of this installation as the collection service knows it (32 hex digits),
  /// made and stored on first use.
  std::string InstanceId();
  /// Sizes, oldest event and last error, as stored.
  OutboxStatus Status();

 private:
  struct Statements;
  Outbox(std::string path, sqlite3* db);
  bool Prepare();
  bool PrepareOne(const std::string& sql, sqlite3_stmt*& out);
  /// The statements that read waiting events, which depend on SeeAcknowledged.
  bool PrepareReads();
  std::optional<std::string> Fact(const char* key);
  void SetFact(const char* key, const std::string& value);
  void Report(const char* what);
  void PresizeLog();

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  std::mutex use_;  // held through every call on db_
  bool reported_ = false;
  bool acknowledged_ = false;
  std::atomic<int> logFrames_{0};
};

}  // namespace platform::analytics
