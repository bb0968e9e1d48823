#pragma once
// The events the collection service has taken that the outbox still holds: a small SQLite file
// beside the outbox, written by the delivery thread alone. A delivery is noted here the moment
// its 2xx answer comes (so a kill afterwards never sends those events again), while the outbox
// removes taken events only now and then, many hundred in one transaction: the outbox's write
// lock, which every main-thread Add takes, is then almost never held by delivery. Readers of
// the outbox attach this file to leave the events it names out (Outbox::SeeAcknowledged).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/analytics/Outbox.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::analytics {

class OutboxAcks {
 public:
  /// The file's name in the data folder, beside the outbox.
  static constexpr const char* kFileName = "analytics-outbox-acks.db";

  /// What the file holds.
  struct Taken {
    /// The events taken, oldest first.
    std::vector<OutboxKey> events;
    /// When the latest of them was taken (microseconds since the epoch; 0 when none was).
    std::int64_t lastMicros = 0;
  };

  /// Opens the file at `path`, creating it when missing. A file that cannot be read is kept
  /// aside (renamed with ".corrupt-<time>"), a new one is started and one error line says so:
  /// the events it named are then sent again. Null, with an error logged, when no file can be
  /// made there.
  static std::unique_ptr<OutboxAcks> Open(const std::string& path);
  ~OutboxAcks();
  OutboxAcks(const OutboxAcks&) = delete;
  OutboxAcks& operator=(const OutboxAcks&) = delete;

  /// Commits that `events` were taken at `micros` (since the epoch), in one transaction; true
  /// once it is in the file (a kill of the process afterwards keeps it).
  bool Add(std::span<const OutboxKey> events, std::int64_t micros);
  /// Everything the file holds.
  Taken All();
  /// Forgets `events` once the outbox no longer holds them; false when it could not.
  bool Forget(std::span<const OutboxKey> events);

 private:
  struct Statements;
  explicit OutboxAcks(std::string path, sqlite3* db);
  bool Prepare();
  /// Adds (taken at `micros`) or forgets `events` in one transaction.
  bool InTransaction(std::span<const OutboxKey> events, bool adding, std::int64_t micros);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  bool reported_ = false;
};

}  // namespace platform::analytics
