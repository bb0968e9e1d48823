/*
 * Keeps training sessions and their takes in an SQLite file. Open runs Examine, which checks the
 * file before anything is written to its tables, then Prepare, which sets the connection up and
 * runs the outstanding schema steps; only then does a HistoryDatabase exist, and it owns the
 * connection until it is destroyed. Reads and writes go through Statement, which binds values in
 * order and finalizes itself. Takes are written and read by column position, so kTakeColumns, the
 * value list in AddTake and ReadTake must stay in the same order.
 */
#include "history/HistoryDatabase.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <variant>

#include "history/TakeTimeline.h"
#include "platform/core/KeepAside.h"
#include "platform/log/Log.h"

namespace quillfern::persistence {
namespace {

// How long a statement waits for a lock held by another connection before it fails with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Each entry brings the schema from the version of its index to the next one. An entry that has
// been released is never changed: a later change of the tables is a new entry.
constexpr const char* kSchemaSteps[] = {
    R"sql(
CREATE TABLE sessions(
  id INTEGER PRIMARY KEY,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL DEFAULT '',
  scenario TEXT NOT NULL,
  avatar TEXT NOT NULL DEFAULT '');
CREATE TABLE takes(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  number INTEGER NOT NULL,
  recorded_at TEXT NOT NULL,
  response_time REAL NOT NULL,
  eye_contact_seconds REAL NOT NULL,
  eye_contact_share REAL NOT NULL,
  name_uses INTEGER NOT NULL,
  listening_words INTEGER NOT NULL,
  filler_words INTEGER NOT NULL,
  words_per_minute REAL NOT NULL,
  wrong_answers INTEGER NOT NULL,
  response_time_met INTEGER NOT NULL,
  considerate_questions INTEGER NOT NULL,
  eye_contact INTEGER NOT NULL,
  addressed_by_name INTEGER NOT NULL,
  active_listening INTEGER NOT NULL,
  min_response_time REAL NOT NULL,
  min_eye_contact_share REAL NOT NULL,
  times_to_use_name INTEGER NOT NULL,
  min_listening_words INTEGER NOT NULL,
  transcript TEXT NOT NULL,
  audio_path TEXT NOT NULL,
  UNIQUE(session_id, number));
)sql",
    // The answer over time, for the report's timeline.
    R"sql(
ALTER TABLE takes ADD COLUMN timeline TEXT NOT NULL DEFAULT '';
ALTER TABLE takes ADD COLUMN hums TEXT NOT NULL DEFAULT '';
ALTER TABLE takes ADD COLUMN nods TEXT NOT NULL DEFAULT '';
)sql",
};
// The current version equals the number of entries, here 2. Version 0 is a file with no step
// applied, so appending an entry raises the version by itself.
constexpr int kVersions = int(std::size(kSchemaSteps));

// Every column a take is read with; a file whose tables lack one is not a history of ours.
constexpr const char* kTakeColumns =
    "id, session_id, number, recorded_at, response_time, eye_contact_seconds, eye_contact_share, name_uses, "
    "listening_words, filler_words, words_per_minute, wrong_answers, response_time_met, considerate_questions, "
    "eye_contact, addressed_by_name, active_listening, min_response_time, min_eye_contact_share, "
    "times_to_use_name, min_listening_words, transcript, audio_path, timeline, hums, nods";

// The columns of kTakeColumns a new take gives values for (all but its id).
constexpr int kStoredTakeColumns = 25;

// Decides the fate of the file in Open: Unreadable has it set aside, while Newer and Failed leave
// it where it is.
enum class OpenResult { Opened, Unreadable, Newer, Failed };

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xff is 11, SQLITE_CORRUPT. Without the mask such a code would count as an ordinary failure.
bool IsUnreadable(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// One value of a statement's first row (empty when there is none).
int QueryInt(sqlite3* db, const char* sql, int& out) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) out = sqlite3_column_int(statement, 0);
    // A row and no row both count as success. Without a row, out keeps the value the caller gave
    // it.
    if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return code;
}

// Works like QueryInt but returns the text and hands the result code back through code. A NULL
// column reads as an empty string.
std::string QueryText(sqlite3* db, const char* sql, int& code) {
  sqlite3_stmt* statement = nullptr;
  std::string out;
  code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    out = text ? text : "";
  }
  if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
  sqlite3_finalize(statement);
  return out;
}

// Runs each outstanding step in its own transaction. From 0 it runs entries 0 and 1 and records
// versions 1 and 2; from 1 it runs only entry 1; from 2 it does nothing. If a later step fails,
// the earlier ones stay committed with their version.
bool Migrate(sqlite3* db, int from, std::string& problem) {
  for (int version = from; version < kVersions; ++version) {
    const std::string step = std::string("BEGIN IMMEDIATE;") + kSchemaSteps[version] + "PRAGMA user_version = " +
                             std::to_string(version + 1) + ";COMMIT;";
    char* message = nullptr;
    if (sqlite3_exec(db, step.c_str(), nullptr, nullptr, &message) == SQLITE_OK) continue;
    // Composed before the ROLLBACK below, which would replace the connection's error message.
    problem = "bringing it from schema version " + std::to_string(version) + " to " + std::to_string(version + 1) +
              " failed: " + (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    // sqlite3_exec stops at the first failing statement and so never reaches COMMIT; the
    // transaction may still be open and has to be ended here.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

// What Examine found. db is set only when result is Opened, and the caller then has to close it or
// pass it on; for the other results it is already closed. version is the one found in the file,
// before any migration.
struct Opened {
  OpenResult result = OpenResult::Failed;
  sqlite3* db = nullptr;
  int version = 0;
  std::string problem;
};

// Copies the error text before closing, since the text belongs to the connection. db is null when
// SQLite could not allocate one, and closing null does nothing. The last parameter sets the result
// for codes that IsUnreadable accepts.
Opened Fail(sqlite3* db, int code, OpenResult unreadable = OpenResult::Unreadable) {
  Opened out;
  out.problem = db ? sqlite3_errmsg(db) : "out of memory";
  out.result = IsUnreadable(code) ? unreadable : OpenResult::Failed;
  sqlite3_close(db);
  return out;
}

// The file as found: readable, ours, and of a version this program knows; nothing is written to
// it before all three are known.
Opened Examine(const std::string& path) {
  // Asked before opening, because SQLITE_OPEN_CREATE makes a missing file and the answer would
  // then be true in either case.
  const bool existed = std::filesystem::exists(path);
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Passing Failed for the unreadable case means that a file which cannot even be opened is not
  // set aside.
  if (opened != SQLITE_OK) return Fail(db, opened, OpenResult::Failed);
  // What the trainee said is theirs alone; SQLite gives its log files the same mode.
  std::error_code ignored;
  // Only a file created just now gets the owner-only mode; an existing one keeps the mode it has.
  // An error is ignored, so a file system without such modes still gets a history.
  if (!existed)
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  int code = SQLITE_OK;
  // SQLite reads the file's content only when a statement needs it, so a file that is no database
  // shows up here as an error code and not at opening. The argument 1 stops the check after the
  // first problem, and a sound file gives the single row "ok".
  const std::string verdict = QueryText(db, "PRAGMA quick_check(1)", code);
  if (code != SQLITE_OK) return Fail(db, code);
  Opened out;
  if (verdict != "ok") {
    sqlite3_close(db);
    out.result = OpenResult::Unreadable;
    out.problem = "its integrity check says: " + verdict;
    return out;
  }
  int tables = 0;
  // The first failing query ends the chain, so code holds its error for Fail.
  if ((code = QueryInt(db, "PRAGMA user_version", out.version)) != SQLITE_OK ||
      (code = QueryInt(db, "SELECT count(*) FROM sqlite_master", tables)) != SQLITE_OK)
    return Fail(db, code);
  // A brand-new file also has version 0 but no tables, and passes on to be migrated. Version 0
  // with tables means that something other than Migrate made them.
  if (out.version == 0 && tables > 0) {
    sqlite3_close(db);
    out.result = OpenResult::Unreadable;
    out.problem = "it holds another program's tables";
    return out;
  }
  // With two schema steps, version 2 passes and version 3 is refused, since its tables may differ
  // in ways this code does not know.
  if (out.version > kVersions) {
    sqlite3_close(db);
    out.result = OpenResult::Newer;
    out.problem = "it was written by a newer Velmora (schema version " + std::to_string(out.version) +
                  ", this one knows up to " + std::to_string(kVersions) + ")";
    return out;
  }
  out.db = db;
  out.result = OpenResult::Opened;
  return out;
}

// Brings an examined file up to date; its tables must then hold what a take is read with.
bool Prepare(sqlite3* db, int version, std::string& problem) {
  // Must run before Migrate: SQLite ignores a change of foreign_keys inside a transaction. That
  // setting and synchronous belong to the connection and are needed at every opening, whereas WAL
  // mode is remembered in the file.
  if (sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;", nullptr,
                   nullptr, nullptr) != SQLITE_OK) {
    problem = sqlite3_errmsg(db);
    return false;
  }
  if (!Migrate(db, version, problem)) return false;
  // Preparing the statement is enough to resolve every column name, so a missing table or column
  // fails here without reading a row.
  const std::string probe = std::string("SELECT ") + kTakeColumns + " FROM takes LIMIT 0";
  sqlite3_stmt* statement = nullptr;
  const bool fits = sqlite3_prepare_v2(db, probe.c_str(), -1, &statement, nullptr) == SQLITE_OK;
  sqlite3_finalize(statement);
  if (!fits) problem = std::string("its tables are not a history's: ") + sqlite3_errmsg(db);
  return fits;
}

using Bound = std::variant<std::string, std::int64_t, double>;

// Owns one prepared statement with its values bound. If preparing fails, handle stays null, Row
// and Done return false and Failed returns true, so callers need no separate check. Copying is
// deleted because two owners would finalize the same handle.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  Statement(sqlite3* db, const std::string& sql, std::initializer_list<Bound> values) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr) != SQLITE_OK) return;
    // SQLite counts parameters from 1, but result columns from 0 in the readers below.
    int index = 1;
    for (const Bound& value : values) {
      // SQLITE_TRANSIENT makes SQLite copy the text. The values are temporaries of the declaration
      // that creates the Statement and are gone by the time it is stepped.
      if (const auto* text = std::get_if<std::string>(&value))
        sqlite3_bind_text(handle, index++, text->data(), int(text->size()), SQLITE_TRANSIENT);
      else if (const auto* whole = std::get_if<std::int64_t>(&value)) sqlite3_bind_int64(handle, index++, *whole);
      else sqlite3_bind_double(handle, index++, std::get<double>(value));
    }
  }
  ~Statement() { sqlite3_finalize(handle); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  /// The next row; false at the end or on an error (see Done).
  bool Row() { return handle && (last_ = sqlite3_step(handle)) == SQLITE_ROW; }
  /// Runs a statement without rows; true when it went through.
  bool Done() { return handle && (last_ = sqlite3_step(handle)) == SQLITE_DONE; }
  // Tells an error from a normal end after Row has returned false: SQLITE_DONE is the end, any
  // other code except a row is a failure.
  bool Failed() const { return !handle || (last_ != SQLITE_DONE && last_ != SQLITE_ROW); }
  std::int64_t Int(int column) const { return sqlite3_column_int64(handle, column); }
  double Real(int column) const { return sqlite3_column_double(handle, column); }
  // The byte count is used instead of the terminator, so text with embedded zero bytes comes back
  // whole. NULL becomes an empty string.
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(handle, column))) : std::string();
  }

 private:
  // Starts as SQLITE_DONE so that a prepared statement which has not been stepped does not count
  // as failed.
  int last_ = SQLITE_DONE;
};

// ", ?" for each of `count` values.
std::string Placeholders(int count) {
  std::string marks;
  // The comma leads because the marks follow the NULL given for the id: a count of 2 gives ", ?,
  // ?".
  for (int i = 0; i < count; ++i) marks += ", ?";
  return marks;
}

// Reads the current row strictly by position, with c moving one column per read. The order is that
// of kTakeColumns, so a column added or moved there needs the same change here, or every later
// field gets its neighbour's value.
TakeRow ReadTake(const Statement& row) {
  TakeRow take;
  int c = 0;
  take.id = row.Int(c++);
  take.sessionId = row.Int(c++);
  take.number = int(row.Int(c++));
  take.recordedAt = row.Text(c++);
  take.responseTime = float(row.Real(c++));
  take.eyeContactSeconds = float(row.Real(c++));
  take.eyeContactShare = float(row.Real(c++));
  take.nameUses = int(row.Int(c++));
  take.listeningWords = int(row.Int(c++));
  take.fillerWords = int(row.Int(c++));
  take.wordsPerMinute = float(row.Real(c++));
  take.wrongAnswers = int(row.Int(c++));
  // Takes up the five columns from response_time_met to active_listening, in the order in which
  // AddTake writes met[0] to met[4].
  for (bool& met : take.met) met = row.Int(c++) != 0;
  take.minResponseTime = float(row.Real(c++));
  take.minEyeContactShare = float(row.Real(c++));
  take.timesToUseName = int(row.Int(c++));
  take.minListeningWords = int(row.Int(c++));
  take.transcript = row.Text(c++);
  take.audioPath = row.Text(c++);
  // These three are stored as encoded text. Rows from before the second schema step hold that
  // step's column default here.
  take.timeline = DecodeTimeline(row.Text(c++));
  take.hums = DecodeTimes(row.Text(c++));
  take.nods = DecodeTimes(row.Text(c++));
  return take;
}

}  // namespace

int HistoryDatabase::CurrentVersion() { return kVersions; }

// Returns a ready database, or null with a message for the user in problem. Each failure ends in a
// null result and not an exception from here, so the caller has to be able to run without a
// history.
std::unique_ptr<HistoryDatabase> HistoryDatabase::Open(const std::string& path, std::string& problem) {
  Opened opened = Examine(path);
  if (opened.result == OpenResult::Opened && Prepare(opened.db, opened.version, opened.problem))
    return std::unique_ptr<HistoryDatabase>(new HistoryDatabase(path, opened.db, opened.version));
  if (opened.result == OpenResult::Opened) {
    // For every other result Examine has already closed the connection. This one is closed before
    // KeepAside deals with the file.
    sqlite3_close(opened.db);
    opened.result = OpenResult::Unreadable;
  }
  switch (opened.result) {
    case OpenResult::Failed:
      problem = "The history " + path + " cannot be opened (" + opened.problem +
                "); check that the data folder is writable. This run keeps no history.";
      break;
    case OpenResult::Newer:
      problem = "The history " + path + " is left as it is: " + opened.problem + ". This run keeps no history.";
      break;
    // Only Unreadable arrives here. The call to KeepAside inside the message is what sets the file
    // aside, so it must stay even if the wording changes.
    default:
      problem = "The history " + path + " could not be read (" + opened.problem + "); it was kept as " +
                platform::KeepAside(path) + ". This run keeps no history.";
  }
  return nullptr;
}

// Takes over the open connection, which the destructor closes. openedVersion is the version found
// before migration: 0 for a new file, 1 for one just raised from 1 to 2.
HistoryDatabase::HistoryDatabase(std::string path, sqlite3* db, int openedVersion)
    : path_(std::move(path)), db_(db), openedVersion_(openedVersion) {}

HistoryDatabase::~HistoryDatabase() { sqlite3_close(db_); }

// what is worded to complete the log line "Cannot ... in the history", as in "store a take".
bool HistoryDatabase::Exec(const char* sql, const char* what) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  platform::Log::Error(std::string("Cannot ") + what + " in the history " + path_ + ": " + sqlite3_errmsg(db_));
  return false;
}

// The end time is not given, so it stays at the column's default until EndSession fills it in. The
// returned id is what the other session calls and TakeRow::sessionId refer to.
std::optional<std::int64_t> HistoryDatabase::AddSession(const std::string& startedAt, const std::string& scenario,
                                                        const std::string& avatar) {
  Statement insert(db_, "INSERT INTO sessions(started_at, scenario, avatar) VALUES(?, ?, ?)", {startedAt, scenario, avatar});
  if (!insert.Done()) {
    platform::Log::Error("Cannot store the run in the history " + path_ + ": " + sqlite3_errmsg(db_));
    return std::nullopt;
  }
  // id is an INTEGER PRIMARY KEY and therefore the rowid itself, so this is the new session's id.
  return sqlite3_last_insert_rowid(db_);
}

bool HistoryDatabase::Describe(std::int64_t session, const std::string& scenario, const std::string& avatar) {
  Statement update(db_, "UPDATE sessions SET scenario = ?, avatar = ? WHERE id = ?", {scenario, avatar, session});
  // An UPDATE that matches no row also ends in SQLITE_DONE, so true means that the statement ran,
  // not that the session exists. EndSession works the same way.
  if (update.Done()) return true;
  platform::Log::Error("Cannot describe the run in the history " + path_ + ": " + sqlite3_errmsg(db_));
  return false;
}

bool HistoryDatabase::EndSession(std::int64_t session, const std::string& endedAt) {
  Statement update(db_, "UPDATE sessions SET ended_at = ? WHERE id = ?", {endedAt, session});
  if (update.Done()) return true;
  platform::Log::Error("Cannot note the end of the run in the history " + path_ + ": " + sqlite3_errmsg(db_));
  return false;
}

std::optional<std::int64_t> HistoryDatabase::AddTake(const TakeRow& take) {
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
  // halfway through the insert.
  if (!Exec("BEGIN IMMEDIATE", "begin storing a take")) return std::nullopt;
  const auto flag = [](bool value) { return std::int64_t(value ? 1 : 0); };
  // NULL for the id lets SQLite assign one. With it the 25 placeholders make up the 26 columns of
  // kTakeColumns; a new column needs an entry there, a higher kStoredTakeColumns, a value at the
  // same position here and a read in ReadTake.
  Statement insert(
      db_, std::string("INSERT INTO takes(") + kTakeColumns + ") VALUES(NULL" + Placeholders(kStoredTakeColumns) + ")",
      {take.sessionId, std::int64_t(take.number), take.recordedAt, double(take.responseTime),
       double(take.eyeContactSeconds), double(take.eyeContactShare), std::int64_t(take.nameUses),
       std::int64_t(take.listeningWords), std::int64_t(take.fillerWords), double(take.wordsPerMinute),
       std::int64_t(take.wrongAnswers), flag(take.met[0]), flag(take.met[1]), flag(take.met[2]), flag(take.met[3]),
       flag(take.met[4]), double(take.minResponseTime), double(take.minEyeContactShare),
       std::int64_t(take.timesToUseName), std::int64_t(take.minListeningWords), take.transcript, take.audioPath,
       EncodeTimeline(take.timeline), EncodeTimes(take.hums), EncodeTimes(take.nods)});
  // A second take with the same session and number fails here on the UNIQUE rule, and an unknown
  // session on the foreign key. The error is logged before the ROLLBACK, which would replace its
  // text.
  if (!insert.Done()) {
    platform::Log::Error("Cannot store the take in the history " + path_ + ": " + sqlite3_errmsg(db_));
    Exec("ROLLBACK", "give up storing a take");
    return std::nullopt;
  }
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  if (!Exec("COMMIT", "store a take")) return std::nullopt;
  return id;
}

std::vector<SessionRow> HistoryDatabase::Sessions() {
  std::vector<SessionRow> sessions;
  // LEFT JOIN keeps sessions without takes. count(t.id) skips the NULL such a session gets and
  // gives 0, where count(*) would give 1.
  Statement select(db_,
                   "SELECT s.id, s.started_at, s.ended_at, s.scenario, s.avatar, count(t.id) FROM sessions s "
                   "LEFT JOIN takes t ON t.session_id = s.id GROUP BY s.id ORDER BY s.id",
                   {});
  while (select.Row())
    sessions.push_back({select.Int(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4), int(select.Int(5))});
  // The loop ends the same way on an error as at the last row. After an error the rows read so far
  // are still returned.
  if (select.Failed()) platform::Log::Error("Cannot read the runs of the history " + path_ + ": " + sqlite3_errmsg(db_));
  return sessions;
}

std::optional<SessionRow> HistoryDatabase::Session(std::int64_t id) {
  // Goes through the full list so that the take count comes from the same query; each call
  // therefore reads all sessions.
  for (const SessionRow& session : Sessions())
    if (session.id == id) return session;
  return std::nullopt;
}

// where is pasted into the SQL as it stands and is meant for fixed clauses from this class. A
// changing value goes through value, which fills the clause's single placeholder.
std::vector<TakeRow> HistoryDatabase::SelectTakes(const std::string& where, std::optional<std::int64_t> value) {
  std::vector<TakeRow> takes;
  const std::string sql = std::string("SELECT ") + kTakeColumns + " FROM takes " + where;
  // Both branches create the object directly in select, so no copy is needed although copying is
  // deleted.
  Statement select = value ? Statement(db_, sql, {*value}) : Statement(db_, sql, {});
  while (select.Row()) takes.push_back(ReadTake(select));
  if (select.Failed()) platform::Log::Error("Cannot read the takes of the history " + path_ + ": " + sqlite3_errmsg(db_));
  return takes;
}

std::vector<TakeRow> HistoryDatabase::Takes(std::int64_t session) {
  return SelectTakes("WHERE session_id = ? ORDER BY number", session);
}

std::vector<TakeRow> HistoryDatabase::LastTakes() {
  // The inner query is evaluated for each take's own session: of takes 1, 2 and 3 only number 3
  // passes. UNIQUE(session_id, number) limits this to one row per session, and a session without
  // takes gives none.
  return SelectTakes(
      "WHERE number = (SELECT max(number) FROM takes later WHERE later.session_id = takes.session_id) "
      "ORDER BY session_id",
      std::nullopt);
}

// Gives the time in UTC with fixed-width fields from year down to second, so comparing two such
// texts as strings also compares their times. The result has 20 characters, which fits the buffer
// with its terminator.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

int TakeRow::MetCount() const {
  int count = 0;
  for (bool m : met) count += m ? 1 : 0;
  return count;
}

}  // namespace quillfern::persistence
