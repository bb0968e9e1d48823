#pragma once
// What the outbox's SQLite files share: opening one, moving a file that cannot be read aside
// before anything is written to it, and running prepared statements.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/KeepAside.h"
#include "platform/log/Log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::analytics::detail {

/// Resets and unbinds a statement when the scope ends.
struct Reset {
  sqlite3_stmt* statement;
  ~Reset();
};

/// A value to bind: text (bound without a copy, so it must outlive the step) or an integer.
using Bound = std::variant<std::string_view, std::int64_t>;

/// Binds `values` in order and runs `statement`, which returns no rows; true when it ran through.
bool Run(sqlite3_stmt* statement, std::initializer_list<Bound> values);
/// Prepares `sql` on `db` into `out` (finalizing what `out` held) as a statement kept for the
/// connection's life; false on an error, which Problem(db) then names.
bool Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt*& out);
/// Runs `body` in one immediate transaction and commits it. When the transaction cannot begin,
/// `body` returns false or the commit fails, `fail` runs first (while SQLite still holds the error)
/// and then what began is rolled back; false then.
bool InTransaction(sqlite3* db, const std::function<bool()>& body, const std::function<void()>& fail);
/// The text of `column` in the current row; empty for NULL.
std::string ColumnText(sqlite3_stmt* statement, int column);
/// What went wrong on `db` last (null: it could not even be allocated).
std::string Problem(sqlite3* db);

enum class OpenResult { Opened, Unreadable, Failed };

/// Opens the SQLite file at `path` with `flags` and checks that it reads as a database; with
/// `schema`, an empty file gets it and is made the owner's only. `connection` runs on the open
/// connection. On anything but Opened, `problem` says why and nothing was written to the file.
OpenResult TryOpen(const std::string& path, int flags, const char* schema, const char* connection, sqlite3*& out,
                   std::string& problem);

/// How one kind of file is opened and named in messages.
struct FileKind {
  /// The file in messages ("analytics outbox").
  const char* name;
  const char* schema;
  const char* connection;
  /// Said when no file can be opened at all: what becomes of the events.
  const char* unusable;
  /// Said when an unreadable file was kept aside and a new one started.
  const char* startedAgain;
};

/// The flags of a connection that writes and may create the file.
int ReadWriteCreateFlags();

/// Opens `path` for writing, creating it, and lets `make` (returning null with `problem` set
/// when the file's tables are not the ones it needs) wrap the connection. A file that cannot be
/// read is kept aside as it was found, a new one is started and one error line says so. Null,
/// with an error logged, when no usable file can be made there.
template <typename T, typename Make>
std::unique_ptr<T> OpenOrStartAgain(const std::string& path, const FileKind& kind, Make make) {
  std::string problem;
  sqlite3* db = nullptr;
  OpenResult result = TryOpen(path, ReadWriteCreateFlags(), kind.schema, kind.connection, db, problem);
  if (result == OpenResult::Opened) {
    if (std::unique_ptr<T> opened = make(db, problem)) return opened;
    result = OpenResult::Unreadable;  // tables of the same names with other columns
  }
  if (result == OpenResult::Failed) {
    Log::Error(std::string("Cannot open the ") + kind.name + " " + path + ": " + problem +
               "; check that the data folder is writable. " + kind.unusable);
    return nullptr;
  }
  const std::string kept = KeepAside(path);
  Log::Error(std::string("The ") + kind.name + " " + path + " could not be read (" + problem + "); it was kept as " +
             kept + " and " + kind.startedAgain);
  if (TryOpen(path, ReadWriteCreateFlags(), kind.schema, kind.connection, db, problem) != OpenResult::Opened) {
    Log::Error(std::string("Cannot start a new ") + kind.name + " " + path + ": " + problem);
    return nullptr;
  }
  return make(db, problem);
}

}  // namespace platform::analytics::detail
