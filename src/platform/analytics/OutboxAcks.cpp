/*
 * Keeps a lasting set of row and id pairs, each with the time it was taken, in a SQLite file of
 * its own. Open gives out an object only after its statements are prepared; Add and Forget then
 * run one statement per event through a shared transaction routine, and All reads the set back.
 * These calls share one connection and its statements without a lock, so they must stay on one
 * thread.
 */
#include "platform/analytics/OutboxAcks.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/analytics/detail/SqliteFile.h"

namespace platform::analytics {
namespace {

using detail::Run;

// An event is named by its row and its id: the outbox may give a later event the row of one it
// removed, never its id. The file is written by the delivery thread only, so SQLite's own
// checkpoints after its commits wait for the disk there and nowhere else.
constexpr detail::FileKind kKind{
    "analytics outbox's record of delivered events",
    R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE taken(
  row INTEGER NOT NULL,
  id TEXT NOT NULL,
  taken_micros INTEGER NOT NULL,
  PRIMARY KEY(row, id)) WITHOUT ROWID;
)sql",
    "PRAGMA synchronous = NORMAL;",
    "Delivered events may be sent again",
    "a new record was started; the events it named will be sent again once (the receiver can drop them by event_id)"};

}  // namespace

struct OutboxAcks::Statements {
  sqlite3_stmt* add = nullptr;
  sqlite3_stmt* all = nullptr;
  sqlite3_stmt* forget = nullptr;

  // Finalizing a null statement does nothing, so this also serves when Prepare stopped partway.
  ~Statements() {
    for (sqlite3_stmt* statement : {add, all, forget}) sqlite3_finalize(statement);
  }
};

OutboxAcks::OutboxAcks(std::string path, sqlite3* db)
    : path_(std::move(path)), db_(db), statements_(std::make_unique<Statements>()) {}

OutboxAcks::~OutboxAcks() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  statements_.reset();
  sqlite3_close(db_);
}

std::unique_ptr<OutboxAcks> OutboxAcks::Open(const std::string& path) {
  return detail::OpenOrStartAgain<OutboxAcks>(path, kKind, [&](sqlite3* db, std::string& problem) {
    std::unique_ptr<OutboxAcks> acks(new OutboxAcks(path, db));
    if (acks->Prepare()) return acks;
    // Read before the return, as destroying acks closes db and its error text goes with it.
    problem = detail::Problem(db);
    return std::unique_ptr<OutboxAcks>();
  });
}

bool OutboxAcks::Prepare() {
  Statements& s = *statements_;
  // A pair noted twice keeps its first time: (7, "a") taken at 100 and again at 200 stays at 100.
  return detail::Prepare(db_, "INSERT OR IGNORE INTO taken(row, id, taken_micros) VALUES(?, ?, ?)", s.add) &&
         detail::Prepare(db_, "SELECT row, id, taken_micros FROM taken ORDER BY row", s.all) &&
         detail::Prepare(db_, "DELETE FROM taken WHERE row = ? AND id = ?", s.forget);
}

// An empty span runs no statement and counts as success.
bool OutboxAcks::InTransaction(std::span<const OutboxKey> events, bool adding, std::int64_t micros) {
  const auto body = [&] {
    for (const OutboxKey& event : events) {
      const bool ran = adding ? Run(statements_->add, {event.row, event.id, micros})
                              : Run(statements_->forget, {event.row, event.id});
      if (!ran) return false;
    }
    return true;
  };
  const auto fail = [this] {
    if (!reported_) Log::Error("Cannot note delivered analytics events in " + path_ + ": " + sqlite3_errmsg(db_));
    reported_ = true;
  };
  return detail::InTransaction(db_, body, fail);
}

bool OutboxAcks::Add(std::span<const OutboxKey> events, std::int64_t micros) { return InTransaction(events, true, micros); }

bool OutboxAcks::Forget(std::span<const OutboxKey> events) { return InTransaction(events, false, 0); }

OutboxAcks::Taken OutboxAcks::All() {
  sqlite3_stmt* all = statements_->all;
  const detail::Reset reset{all};
  Taken taken;
  while (sqlite3_step(all) == SQLITE_ROW) {
    taken.events.push_back({sqlite3_column_int64(all, 0), detail::ColumnText(all, 1)});
    // Rows come in row order, not by time, so the latest needs a maximum: times 200 then 100 give
    // 200.
    taken.lastMicros = std::max<std::int64_t>(taken.lastMicros, sqlite3_column_int64(all, 2));
  }
  return taken;
}

}  // namespace platform::analytics
