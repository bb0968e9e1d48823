#pragma once
// The trainee's history: "history.db", a SQLite database in the data folder holding one row per
// run and one per take of the answer. Every write is one transaction, in write-ahead-log mode
// with full synchronisation, so a crash, a kill or a power cut leaves the runs stored before it
// whole and the database readable. The schema carries its version (SQLite's user_version) and
// is brought forward, one transaction per step, when a file of an earlier version is opened.
//
// A file that is not a readable history (not a database, a failed integrity check, another
// program's tables) is renamed aside to "history.db.corrupt-<time>", never written to; a file
// of a newer version than this program knows is left as it is. Either way there is no history
// for that opening, and one line says why. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/SessionRecord.h"

struct sqlite3;

namespace quillfern::persistence {

class HistoryDatabase {
 public:
  /// The database's file name in the data folder.
  static constexpr const char* kFileName = "history.db";
  /// The schema version this program writes.
  static int CurrentVersion();

  /// Opens (creating when missing) the history at `path` and brings its schema up to date.
  /// Null when there is none to be had; `problem` then holds the one line that says why and
  /// what became of the file.
  static std::unique_ptr<HistoryDatabase> Open(const std::string& path, std::string& problem);
  ~HistoryDatabase();
  HistoryDatabase(const HistoryDatabase&) = delete;
  HistoryDatabase& operator=(const HistoryDatabase&) = delete;

  /// The database file.
  const std::string& Path() const { return path_; }
  /// The schema version of the file as opened (before it was brought up to date).
  int OpenedVersion() const { return openedVersion_; }

  /// Stores a new run that began at `startedAt`; its id, or nullopt (logged) when it failed.
  std::optional<std::int64_t> AddSession(const std::string& startedAt, const std::string& scenario,
                                         const std::string& avatar);
  /// Notes the scenario the run played and the avatar its trainee chose.
  bool Describe(std::int64_t session, const std::string& scenario, const std::string& avatar);
  /// Notes when the run ended.
  bool EndSession(std::int64_t session, const std::string& endedAt);
  /// Stores `take` under its session (its id is ignored); the new take's id, or nullopt (logged).
  std::optional<std::int64_t> AddTake(const TakeRow& take);

  /// Every run, oldest first, with its number of takes.
  std::vector<SessionRow> Sessions();
  /// The run `id`, if it is stored.
  std::optional<SessionRow> Session(std::int64_t id);
  /// The takes of run `session`, in order.
  std::vector<TakeRow> Takes(std::int64_t session);
  /// The last take of every run that has one, oldest run first (the progress across sessions).
  std::vector<TakeRow> LastTakes();

 private:
  HistoryDatabase(std::string path, sqlite3* db, int openedVersion);
  bool Exec(const char* sql, const char* what);
  std::vector<TakeRow> SelectTakes(const std::string& where, std::optional<std::int64_t> value);

  std::string path_;
  sqlite3* db_ = nullptr;
  int openedVersion_ = 0;
};

/// "2026-12-25T03:40:00Z": the current time, UTC.
std::string UtcNow();

}  // namespace quillfern::persistence
