// `velmora report [--session N] [--open] [--data DIR] [--content DIR]`: writes, or rewrites, the
// report page of the last run in the trainee's history (or of run N), prints where it is and the
// run's five criteria and figures as a table, one column per take; --open shows the page in the
// desktop's browser. Exit code 0, or 1 when there is no such run or the page cannot be written.
#include <cctype>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "app/Command.h"
#include "history/HistoryDatabase.h"
#include "history/ReportFile.h"
#include "history/ReportPage.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/settings/Paths.h"

namespace velmora::app {
namespace {

using quillfern::persistence::HistoryDatabase;
using quillfern::persistence::TakeRow;

struct ReportSettings {
  std::string dataDir;
  std::string contentDir;
  std::int64_t session = 0;
  bool open = false;
};

std::string Fixed(float value, int decimals, const char* unit) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(decimals) << value << unit;
  return out.str();
}

// The takes side by side: each criterion with what the first take's scenario asked for, then
// the figures that are no criterion.
void PrintTable(const std::vector<TakeRow>& takes, std::ostream& out) {
  constexpr int kLabel = 24, kNeeded = 20, kTake = 24;
  out << std::left << std::setw(kLabel) << "" << std::setw(kNeeded) << "Needed";
  for (const TakeRow& take : takes) out << std::setw(kTake) << ("Take " + std::to_string(take.number));
  out << "\n";
  for (int i = 0; i < 5; ++i) {
    out << std::setw(kLabel) << quillfern::persistence::CriterionName(i)
        << std::setw(kNeeded) << quillfern::persistence::CriterionFigures(takes.front(), i).second;
    for (const TakeRow& take : takes)
      out << std::setw(kTake) << (quillfern::persistence::CriterionFigures(take, i).first + (take.met[i] ? "  met" : "  not yet"));
    out << "\n";
  }
  const std::vector<std::pair<const char*, std::function<std::string(const TakeRow&)>>> figures = {
      {"Criteria met", [](const TakeRow& t) { return std::to_string(t.MetCount()) + " of 5"; }},
      {"Words per minute", [](const TakeRow& t) { return Fixed(t.wordsPerMinute, 0, ""); }},
      {"Filler words", [](const TakeRow& t) { return std::to_string(t.fillerWords); }},
  };
  for (const auto& [label, figure] : figures) {
    out << std::setw(kLabel) << label << std::setw(kNeeded) << "";
    for (const TakeRow& take : takes) out << std::setw(kTake) << figure(take);
    out << "\n";
  }
}

// A file URL of an absolute path, every byte outside the unreserved set and '/' percent-encoded.
std::string FileUrl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') url += char(c);
    else url += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return url;
}

int Report(const ReportSettings& settings) {
  if (!settings.dataDir.empty()) platform::Paths::SetDataFolder(settings.dataDir);
  if (!settings.contentDir.empty()) platform::Paths::SetContentFolder(settings.contentDir);
  const std::string folder = platform::Paths::DataFolder();
  const std::string path = (std::filesystem::path(folder) / HistoryDatabase::kFileName).string();
  if (!std::filesystem::exists(path)) {
    std::cerr << "No history in " << folder << " yet: every run of the experience adds to it\n";
    return 1;
  }
  std::string problem;
  auto history = HistoryDatabase::Open(path, problem);
  if (!history) {
    std::cerr << problem << "\n";
    return 1;
  }
  const auto sessions = history->Sessions();
  if (sessions.empty()) {
    std::cerr << "The history " << path << " holds no session yet\n";
    return 1;
  }
  const std::int64_t session = settings.session > 0 ? settings.session : sessions.back().id;
  const auto page = quillfern::persistence::WriteReport(*history, session, folder,
                                                        quillfern::persistence::ListeningWordsOf(platform::Paths::ContentFolder()), problem);
  if (!page) {
    std::cerr << problem << "\n";
    return 1;
  }
  const auto row = history->Session(session);
  std::cout << "Report of session " << session << " (" << row->startedAt << ", " << row->scenario << "): " << *page << "\n\n";
  const auto takes = history->Takes(session);
  if (takes.empty()) std::cout << "No answer was recorded in this session.\n";
  else PrintTable(takes, std::cout);
  if (settings.open && !platform::UrlOpener::Open(FileUrl(std::filesystem::absolute(*page).string()))) return 1;
  return 0;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static ReportSettings settings;
  auto* cmd = app.add_subcommand("report", "Write the report page of the last run (or of --session N) and print its figures");
  cmd->add_option("--session", settings.session, "Number of the run, as `velmora history` lists it (default: the last)")
      ->check(CLI::PositiveNumber);
  cmd->add_flag("--open", settings.open, "Open the page in the desktop's browser");
  cmd->add_option("--data", settings.dataDir, "Persistent data folder (default: the user's data folder)");
  cmd->add_option("--content", settings.contentDir, "Content folder, for the listening words (default: the installed content)");
  cmd->callback([&exitCode] { exitCode = Report(settings); });
});

}  // namespace
}  // namespace velmora::app
