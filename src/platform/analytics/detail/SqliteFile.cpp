#include "platform/analytics/detail/SqliteFile.h"

#include <sqlite3.h>

#include <filesystem>

namespace platform::analytics::detail {
namespace {

constexpr int kBusyTimeoutMs = 5000;

bool IsUnreadable(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR ||
         primary == SQLITE_FORMAT;
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

}  // namespace

Reset::~Reset() {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
}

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

bool Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt*& out) {
  sqlite3_finalize(out);
  out = nullptr;
  return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr) == SQLITE_OK;
}

bool InTransaction(sqlite3* db, const std::function<bool()>& body, const std::function<void()>& fail) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail();
    return false;
  }
  if (body() && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  fail();
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::string Problem(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

int ReadWriteCreateFlags() { return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; }

OpenResult TryOpen(const std::string& path, int flags, const char* schema, const char* connection, sqlite3*& out,
                   std::string& problem) {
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
  if (schema) std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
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
  if (schema && tables == "0")
    if (const int code = sqlite3_exec(db, schema, nullptr, nullptr, nullptr); code != SQLITE_OK) return fail(code);
  if (const int code = sqlite3_exec(db, connection, nullptr, nullptr, nullptr); code != SQLITE_OK) return fail(code);
  out = db;
  return OpenResult::Opened;
}

}  // namespace platform::analytics::detail
