// `velmora history [--data DIR]`: the runs kept in the trainee's history, one line each, oldest
// first: number, start time, scenario, takes and the last take's figures. Exit code 0, or 1
// when the history cannot be read.
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>

#include "app/Command.h"
#include "app/DataFolderOption.h"
#include "history/HistoryDatabase.h"

namespace velmora::app {
namespace {

using quillfern::persistence::HistoryDatabase;
using quillfern::persistence::SessionRow;
using quillfern::persistence::TakeRow;

// "2026-12-25 03:40" from the stored "2026-12-25T03:40:00Z".
std::string Minute(const std::string& utc) {
  // The first 16 characters reach up to the minutes, and index 10 is the T between date and time.
  // Anything shorter is returned unchanged, which also keeps the write to index 10 within bounds.
  if (utc.size() < 16) return utc;
  std::string out = utc.substr(0, 16);
  out[10] = ' ';
  return out;
}

// A null `last` means the session has no take, and the line then ends after the scenario.
void PrintSession(const SessionRow& session, const TakeRow* last, std::ostream& out) {
  out << std::setw(4) << session.id << "  " << Minute(session.startedAt) << " UTC  "
      << (session.scenario.empty() ? "(the start scene's scenario)" : session.scenario) << "  ";
  if (!last) {
    out << "no answer recorded\n";
    return;
  }
  // Precision 0 rounds the figures to whole numbers, and the share is a fraction scaled to
  // percent: 0.734 prints as 73%.
  out << session.takes << (session.takes == 1 ? " take" : " takes") << ", last: " << last->MetCount() << "/5 criteria, "
      << std::fixed << std::setprecision(0) << last->responseTime << " s, " << last->eyeContactShare * 100.0f
      << "% eye contact, " << last->wordsPerMinute << " words/min\n";
  // The fixed flag would otherwise stay on the caller's stream; setw needs no such reset, as it
  // applies to one output only.
  out.unsetf(std::ios::fixed);
}

int History(const std::string& folder) {
  const std::string path = (std::filesystem::path(folder) / HistoryDatabase::kFileName).string();
  // Tested before opening, so a folder without a history gives a friendly line and code 0, while a
  // file that fails to open gives code 1.
  if (!std::filesystem::exists(path)) {
    std::cout << "No history in " << folder << " yet: every run of the experience adds to it\n";
    return 0;
  }
  std::string problem;
  auto history = HistoryDatabase::Open(path, problem);
  if (!history) {
    std::cerr << problem << "\n";
    return 1;
  }
  std::map<std::int64_t, TakeRow> last;
  // Indexes the takes by session id for the lookup below; if an id came twice, the later take
  // would replace the earlier.
  for (TakeRow& take : history->LastTakes()) last[take.sessionId] = std::move(take);
  const auto sessions = history->Sessions();
  std::cout << sessions.size() << (sessions.size() == 1 ? " session" : " sessions") << " in " << path << "\n";
  for (const SessionRow& session : sessions) {
    const auto found = last.find(session.id);
    // The pointer refers into the map, which stays unchanged during this loop.
    PrintSession(session, found == last.end() ? nullptr : &found->second, std::cout);
  }
  return 0;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static DataFolderOption data;
  auto* cmd = app.add_subcommand("history", "List the runs kept in the trainee's history, one line each");
  data.AddTo(*cmd);
  cmd->callback([&exitCode] { exitCode = History(data.Use()); });
});

}  // namespace
}  // namespace velmora::app
