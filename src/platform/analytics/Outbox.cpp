#include "platform/analytics/Outbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <variant>

#include "platform/core/KeepAside.h"
#include "platform/log/Log.h"

namespace platform::analytics {
namespace {

constexpr int kBusyTimeoutMs = 5000;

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
constexpr const char* kConnection = "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;";

// Room for the frames between two checkpoints, with a margin: a frame is a page and a 24-byte
// header, after the log's 32-byte header.
constexpr off_t kLogBytes = 2 * off_t(Outbox::kCheckpointFrames) * (1024 + 24) + 32;

enum class OpenResult { Opened, Unreadable, Failed };

bool IsUnreadable(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR ||
         primary == SQLITE_FORMAT;
}

std::string Problem(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

std::string RandomHex32() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string out(32, '0');
  for (char& c : out) c = "0123456789abcdef"[digit(device)];
  return out;
}

struct Reset {
  sqlite3_stmt* statement;
  ~Reset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

using Bound = std::variant<std::string_view, std::int64_t>;

// Binds `values` in order and runs `statement`, which returns no rows; true when it ran through.
bool Run(sqlite3_stmt* statement, std::initializer_list<Bound> values) {
  const Reset reset{statement};
  int index = 1;
  for (const Bound& value : values) {
    if (const auto* text = std::get_if<std::string_view>(&value)) BindText(statement, index++, *text);
    else sqlite3_bind_int64(statement, index++, std::get<std::int64_t>(value));
  }
  return sqlite3_step(statement) == SQLITE_DONE;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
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

  ~Statements() {
    for (sqlite3_stmt* statement : {add, waiting, dropOld, refuse, remove, getFact, setFact, keepFact, counts})
      sqlite3_finalize(statement);
  }
};

namespace {

OpenResult TryOpen(const std::string& path, int flags, bool create, sqlite3*& out, std::string& problem) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  const auto fail = [&](int code) {
    problem = Problem(db);
    sqlite3_close(db);
    return IsUnreadable(code) ? OpenResult::Unreadable : OpenResult::Failed;
  };
  if (opened != SQLITE_OK) return fail(opened);
  // Events say what a trainee did: the file is the owner's only before anything is written to
  // it, and SQLite gives its log files the same mode. Never open and close the file here: that
  // would drop the locks this process's connections hold on it, and another process could then
  // take the log away from under them.
  std::error_code ignored;
  if (create) std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Read before anything is written: a damaged file or another program's database is moved
  // aside as it was found.
  std::string verdict;
  const auto first = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
    return 0;
  };
  if (const int code = sqlite3_exec(db, "PRAGMA quick_check(1)", first, &verdict, nullptr); code != SQLITE_OK)
    return fail(code);
  if (verdict != "ok") {
    sqlite3_close(db);
    problem = "its integrity check says: " + verdict;
    return OpenResult::Unreadable;
  }
  std::string tables;
  if (const int code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", first, &tables, nullptr); code != SQLITE_OK)
    return fail(code);
  if (create && tables == "0")
    if (const int code = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr); code != SQLITE_OK) return fail(code);
  if (const int code = sqlite3_exec(db, kConnection, nullptr, nullptr, nullptr); code != SQLITE_OK) return fail(code);
  out = db;
  return OpenResult::Opened;
}

}  // namespace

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
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  std::string problem;
  sqlite3* db = nullptr;
  OpenResult result = TryOpen(path, flags, true, db, problem);
  if (result == OpenResult::Opened) {
    std::unique_ptr<Outbox> outbox(new Outbox(path, db));
    if (outbox->Prepare()) {
      outbox->PresizeLog();
      return outbox;
    }
    problem = Problem(db);
    result = OpenResult::Unreadable;  // our tables exist with other columns
  }
  if (result == OpenResult::Failed) {
    Log::Error("Cannot open the analytics outbox " + path + ": " + problem +
               "; check that the data folder is writable. Events of this run are kept in analytics.jsonl");
    return nullptr;
  }
  const std::string kept = KeepAside(path);
  Log::Error("The analytics outbox " + path + " could not be read (" + problem + "); it was kept as " + kept +
             " and a new outbox was started");
  if (TryOpen(path, flags, true, db, problem) != OpenResult::Opened) {
    Log::Error("Cannot start a new analytics outbox " + path + ": " + problem);
    return nullptr;
  }
  std::unique_ptr<Outbox> outbox(new Outbox(path, db));
  if (!outbox->Prepare()) return nullptr;
  outbox->PresizeLog();
  return outbox;
}

std::unique_ptr<Outbox> Outbox::OpenForReading(const std::string& path, std::string& error) {
  if (!std::filesystem::is_regular_file(path)) {
    error = "There is no analytics outbox at " + path;
    return nullptr;
  }
  sqlite3* db = nullptr;
  std::string problem;
  if (TryOpen(path, SQLITE_OPEN_READWRITE, false, db, problem) != OpenResult::Opened) {
    error = "The analytics outbox " + path + " cannot be read: " + problem;
    return nullptr;
  }
  std::unique_ptr<Outbox> outbox(new Outbox(path, db));
  if (outbox->Prepare()) return outbox;
  error = "The analytics outbox " + path + " cannot be read: " + Problem(db);
  return nullptr;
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
  const auto prepare = [this](const char* sql, sqlite3_stmt*& out) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr) == SQLITE_OK;
  };
  Statements& s = *statements_;
  return prepare("INSERT INTO events(id, name, params, timestamp_micros) VALUES(?, ?, ?, ?)", s.add) &&
         prepare("SELECT row, id, name, params, timestamp_micros FROM events WHERE refused IS NULL ORDER BY row LIMIT ?",
                 s.waiting) &&
         prepare("DELETE FROM events WHERE timestamp_micros < ?", s.dropOld) &&
         prepare("UPDATE events SET refused = ? WHERE row = ?", s.refuse) &&
         prepare("DELETE FROM events WHERE row = ?", s.remove) &&
         prepare("SELECT value FROM facts WHERE key = ?", s.getFact) &&
         prepare("INSERT OR REPLACE INTO facts(key, value) VALUES(?, ?)", s.setFact) &&
         prepare("INSERT OR IGNORE INTO facts(key, value) VALUES(?, ?)", s.keepFact) &&
         prepare("SELECT count(*) FILTER (WHERE refused IS NULL), count(*) FILTER (WHERE refused IS NOT NULL), "
                 "min(timestamp_micros) FILTER (WHERE refused IS NULL) FROM events",
                 s.counts);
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

bool Outbox::Remove(std::span<const std::int64_t> rows, std::int64_t deliveredAtMicros) {
  std::scoped_lock lock(use_, WriteTurn());
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Report("remove delivered events");
    return false;
  }
  bool removed = true;
  for (const std::int64_t row : rows) removed = removed && Run(statements_->remove, {row});
  const std::string when = std::to_string(deliveredAtMicros);
  removed = removed && Run(statements_->setFact, {"last_delivery_micros", when});
  if (removed && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  Report("remove delivered events");
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::optional<std::string> Outbox::Fact(const char* key) {
  sqlite3_stmt* getFact = statements_->getFact;
  const Reset reset{getFact};
  BindText(getFact, 1, key);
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
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) != SQLITE_OK) return 0;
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
  return status;
}

}  // namespace platform::analytics
