#include "platform/analytics/Outbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/analytics/OutboxAcks.h"
#include "platform/analytics/detail/SqliteFile.h"
#include "platform/log/Log.h"

namespace platform::analytics {
namespace {

using detail::ColumnText;
using detail::Problem;
using detail::Reset;
using detail::Run;

// Connections of one process to the outbox take turns writing, so a main-thread Add meets at
// most a removal in progress (microseconds), never SQLite's busy handler, which sleeps in
// milliseconds. Other processes are rare writers and do meet the busy handler.
std::mutex& WriteTurn() {
  static std::mutex turn;
  return turn;
}

// The write-ahead log, so that a commit is one append to the log and readers never block the
// writer; NORMAL synchronisation, so that a commit does not wait for the disk: it survives a
// crash of the process, and a power cut loses at most the last commits. Checkpoints (which wait
// for the disk) are run by the delivery thread, never inside a main-thread commit.
// Pages of 1 kB, as an event is a few hundred bytes: a commit writes one such page to the log,
// which took 8 us where a 4 kB page took 11.5 (median of 3000 commits here).
constexpr const char* kSchema = R"sql(
PRAGMA page_size = 1024;
PRAGMA journal_mode = WAL;
CREATE TABLE events(
  row INTEGER PRIMARY KEY,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  params TEXT NOT NULL,
  timestamp_micros INTEGER NOT NULL,
  refused TEXT);
CREATE TABLE facts(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";
constexpr detail::FileKind kKind{
    "analytics outbox", kSchema, "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;",
    "Events of this run are kept in analytics.jsonl", "a new outbox was started"};

// Room for the frames between two checkpoints, with a margin: a frame is a page and a 24-byte
// header, after the log's 32-byte header.
constexpr off_t kLogBytes = 2 * off_t(Outbox::kCheckpointFrames) * (1024 + 24) + 32;

std::string RandomHex32() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string out(32, '0');
  for (char& c : out) c = "0123456789abcdef"[digit(device)];
  return out;
}

}  // namespace

struct Outbox::Statements {
  sqlite3_stmt* add = nullptr;
  sqlite3_stmt* waiting = nullptr;
  sqlite3_stmt* dropOld = nullptr;
  sqlite3_stmt* refuse = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* getFact = nullptr;
  sqlite3_stmt* setFact = nullptr;
  sqlite3_stmt* keepFact = nullptr;
  sqlite3_stmt* counts = nullptr;
  sqlite3_stmt* lastTaken = nullptr;

  ~Statements() {
    for (sqlite3_stmt* statement : {add, waiting, dropOld, refuse, remove, getFact, setFact, keepFact, counts, lastTaken})
      sqlite3_finalize(statement);
  }
};

Outbox::Outbox(std::string path, sqlite3* db) : path_(std::move(path)), db_(db), statements_(std::make_unique<Statements>()) {
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int frames) {
        static_cast<Outbox*>(self)->logFrames_ = frames;
        return SQLITE_OK;
      },
      this);
}

Outbox::~Outbox() {
  statements_.reset();
  sqlite3_close(db_);
}

std::unique_ptr<Outbox> Outbox::Open(const std::string& path) {
  std::unique_ptr<Outbox> outbox = detail::OpenOrStartAgain<Outbox>(path, kKind, [&](sqlite3* db, std::string& problem) {
    std::unique_ptr<Outbox> opened(new Outbox(path, db));
    if (opened->Prepare()) return opened;
    problem = Problem(db);
    return std::unique_ptr<Outbox>();
  });
  if (outbox) outbox->PresizeLog();
  return outbox;
}

std::unique_ptr<Outbox> Outbox::OpenForReading(const std::string& path, std::string& error) {
  if (!std::filesystem::is_regular_file(path)) {
    error = "There is no analytics outbox at " + path;
    return nullptr;
  }
  sqlite3* db = nullptr;
  std::string problem;
  if (detail::TryOpen(path, SQLITE_OPEN_READWRITE, nullptr, kKind.connection, db, problem) != detail::OpenResult::Opened) {
    error = "The analytics outbox " + path + " cannot be read: " + problem;
    return nullptr;
  }
  std::unique_ptr<Outbox> outbox(new Outbox(path, db));
  if (!outbox->Prepare()) {
    error = "The analytics outbox " + path + " cannot be read: " + Problem(db);
    return nullptr;
  }
  // Without a readable record of delivered events, the next delivery sends them again: they
  // are then rightly counted as waiting.
  const std::string acks = AcksPath(path);
  if (std::filesystem::is_regular_file(acks)) outbox->SeeAcknowledged(acks);
  return outbox;
}

std::string Outbox::AcksPath(const std::string& path) {
  return (std::filesystem::path(path).parent_path() / OutboxAcks::kFileName).string();
}

void Outbox::PresizeLog() {
  // Appending to a file makes the filesystem find blocks and grow the file within the commit,
  // which took a commit's two writes from 3 us to 12 at the 99th percentile here; writes into
  // blocks the file already has do not. SQLite starts the log again from its beginning after a
  // complete checkpoint and never shrinks it (no journal_size_limit), so once it has room for
  // the frames between two checkpoints, a commit never grows it. The log holds no locks (they
  // are on the database and the -shm file), so opening and closing it here drops none. The
  // space past the last frame is zeros, which SQLite reads as the end of the log.
  const std::string log = path_ + "-wal";
  const int fd = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;  // SQLite makes the log at the first read; without it commits just append
  if (::fallocate(fd, 0, 0, kLogBytes) != 0)
    Log::Warning("Cannot reserve " + std::to_string(kLogBytes) + " bytes for the analytics outbox's log " + log +
                 ": " + std::strerror(errno) + "; events are kept all the same, each commit a little slower");
  ::close(fd);
}

bool Outbox::Prepare() {
  Statements& s = *statements_;
  return PrepareOne("INSERT INTO events(id, name, params, timestamp_micros) VALUES(?, ?, ?, ?)", s.add) &&
         PrepareReads() && PrepareOne("DELETE FROM events WHERE timestamp_micros < ?", s.dropOld) &&
         PrepareOne("UPDATE events SET refused = ? WHERE row = ?", s.refuse) &&
         PrepareOne("DELETE FROM events WHERE row = ? AND id = ?", s.remove) &&
         PrepareOne("SELECT value FROM facts WHERE key = ?", s.getFact) &&
         PrepareOne("INSERT OR REPLACE INTO facts(key, value) VALUES(?, ?)", s.setFact) &&
         PrepareOne("INSERT OR IGNORE INTO facts(key, value) VALUES(?, ?)", s.keepFact);
}

bool Outbox::PrepareOne(const std::string& sql, sqlite3_stmt*& out) { return detail::Prepare(db_, sql, out); }

bool Outbox::PrepareReads() {
  Statements& s = *statements_;
  // Events the record names were delivered; they only wait for a removal.
  const std::string waiting = acknowledged_ ? " AND NOT EXISTS (SELECT 1 FROM acks.taken t WHERE t.row = events.row "
                                              "AND t.id = events.id)"
                                            : "";
  return PrepareOne("SELECT row, id, name, params, timestamp_micros FROM events WHERE refused IS NULL" + waiting +
                     " ORDER BY row LIMIT ?",
                 s.waiting) &&
         PrepareOne("SELECT count(*) FILTER (WHERE refused IS NULL), count(*) FILTER (WHERE refused IS NOT NULL), "
                 "min(timestamp_micros) FILTER (WHERE refused IS NULL) FROM events WHERE 1" +
                     waiting,
                 s.counts) &&
         (!acknowledged_ || PrepareOne("SELECT max(taken_micros) FROM acks.taken", s.lastTaken));
}

bool Outbox::SeeAcknowledged(const std::string& acksPath) {
  std::lock_guard use(use_);
  sqlite3_stmt* attach = nullptr;
  bool attached = sqlite3_prepare_v2(db_, "ATTACH DATABASE ? AS acks", -1, &attach, nullptr) == SQLITE_OK;
  if (attached) {
    sqlite3_bind_text(attach, 1, acksPath.c_str(), -1, SQLITE_STATIC);
    attached = sqlite3_step(attach) == SQLITE_DONE;
  }
  sqlite3_finalize(attach);
  acknowledged_ = attached;
  if (attached && PrepareReads()) return true;
  Log::Warning("Cannot read the record of delivered analytics events " + acksPath + " beside the outbox " + path_ +
               ": " + sqlite3_errmsg(db_) + "; the events it names count as waiting");
  if (attached) sqlite3_exec(db_, "DETACH DATABASE acks", nullptr, nullptr, nullptr);
  acknowledged_ = false;
  PrepareReads();
  return false;
}

void Outbox::Report(const char* what) {
  // One line per outbox: a full disk would otherwise repeat it for every event.
  if (reported_) return;
  reported_ = true;
  Log::Error(std::string("Cannot ") + what + " in the analytics outbox " + path_ + ": " + sqlite3_errmsg(db_));
}

bool Outbox::Add(std::string_view id, std::string_view name, std::string_view paramsJson, std::int64_t timestampMicros) {
  std::scoped_lock lock(use_, WriteTurn());
  if (Run(statements_->add, {id, name, paramsJson, timestampMicros})) return true;
  Report("add an event");
  return false;
}

std::vector<OutboxEvent> Outbox::Waiting(size_t limit) {
  std::lock_guard use(use_);
  sqlite3_stmt* waiting = statements_->waiting;
  const Reset reset{waiting};
  sqlite3_bind_int64(waiting, 1, std::int64_t(limit));
  std::vector<OutboxEvent> events;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(waiting)) == SQLITE_ROW)
    events.push_back({sqlite3_column_int64(waiting, 0), ColumnText(waiting, 1), ColumnText(waiting, 2),
                      ColumnText(waiting, 3), sqlite3_column_int64(waiting, 4)});
  if (code != SQLITE_DONE) Report("read the waiting events");
  return events;
}

int Outbox::DropOlderThan(std::int64_t micros) {
  std::scoped_lock lock(use_, WriteTurn());
  if (!Run(statements_->dropOld, {micros})) {
    Report("drop old events");
    return 0;
  }
  return sqlite3_changes(db_);
}

void Outbox::Refuse(std::int64_t row, const std::string& reason) {
  std::scoped_lock lock(use_, WriteTurn());
  if (!Run(statements_->refuse, {reason, row})) Report("keep a refused event");
}

bool Outbox::Remove(std::span<const OutboxKey> events, std::int64_t deliveredAtMicros) {
  std::scoped_lock lock(use_, WriteTurn());
  const std::string when = std::to_string(deliveredAtMicros);
  const auto body = [&] {
    for (const OutboxKey& event : events)
      if (!Run(statements_->remove, {event.row, event.id})) return false;
    return Run(statements_->setFact, {"last_delivery_micros", when});
  };
  return detail::InTransaction(db_, body, [this] { Report("remove delivered events"); });
}

std::optional<std::string> Outbox::Fact(const char* key) {
  sqlite3_stmt* getFact = statements_->getFact;
  const Reset reset{getFact};
  sqlite3_bind_text(getFact, 1, key, -1, SQLITE_STATIC);
  if (sqlite3_step(getFact) != SQLITE_ROW) return std::nullopt;
  return ColumnText(getFact, 0);
}

void Outbox::SetFact(const char* key, const std::string& value) {
  std::lock_guard turn(WriteTurn());
  if (!Run(statements_->setFact, {key, value})) Report("note the delivery state");
}

void Outbox::NoteError(const std::string& error, std::int64_t atMicros) {
  std::lock_guard use(use_);
  SetFact("last_error", error);
  SetFact("last_error_micros", std::to_string(atMicros));
}

int Outbox::Checkpoint() {
  std::lock_guard use(use_);
  int frames = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) != SQLITE_OK) return 0;
  return frames > 0 && copied == frames ? frames : 0;
}

void Outbox::RestartLog(std::int64_t atMicros) {
  std::lock_guard use(use_);
  SetFact("last_checkpoint_micros", std::to_string(atMicros));
}

std::string Outbox::InstanceId() {
  std::lock_guard use(use_);
  if (auto id = Fact("app_instance_id")) return *id;
  {
    // Two processes may make one at once; the first stored wins and both read it back.
    std::lock_guard turn(WriteTurn());
    if (!Run(statements_->keepFact, {"app_instance_id", RandomHex32()})) Report("store the installation id");
  }
  return Fact("app_instance_id").value_or("");
}

OutboxStatus Outbox::Status() {
  std::lock_guard use(use_);
  OutboxStatus status;
  {
    sqlite3_stmt* counts = statements_->counts;
    const Reset reset{counts};
    if (sqlite3_step(counts) == SQLITE_ROW) {
      status.waiting = sqlite3_column_int64(counts, 0);
      status.refused = sqlite3_column_int64(counts, 1);
      if (sqlite3_column_type(counts, 2) != SQLITE_NULL) status.oldestMicros = sqlite3_column_int64(counts, 2);
    }
  }
  const auto number = [this](const char* key) { return std::strtoll(Fact(key).value_or("0").c_str(), nullptr, 10); };
  status.lastError = Fact("last_error").value_or("");
  status.lastErrorMicros = number("last_error_micros");
  status.lastDeliveryMicros = number("last_delivery_micros");
  if (sqlite3_stmt* lastTaken = statements_->lastTaken) {
    // Deliveries the outbox has not removed yet.
    const Reset reset{lastTaken};
    if (sqlite3_step(lastTaken) == SQLITE_ROW)
      status.lastDeliveryMicros = std::max<std::int64_t>(status.lastDeliveryMicros, sqlite3_column_int64(lastTaken, 0));
  }
  return status;
}

}  // namespace platform::analytics
