/*
 * Gathers what a report page needs and puts the page on disk. WriteReport reads the run, its takes
 * and the progress from the HistoryDatabase, has ReportHtml build the whole page in memory, and
 * only then replaces the file, so a missing run or folder failure returns before a page is
 * touched. The listening words come from the caller, who can load them with ListeningWordsOf.
 */
#include "history/ReportFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "history/HistoryDatabase.h"
#include "history/ReportPage.h"
#include "platform/core/FileReplace.h"
#include "platform/core/JsonInput.h"
#include "platform/log/Log.h"

namespace quillfern::persistence {

std::vector<std::string> ListeningWordsOf(const std::string& contentFolder) {
  const std::string path = (std::filesystem::path(contentFolder) / "General/listeningWords.json").string();
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json list;
  platform::JsonProblem problem;
  std::vector<std::string> words;
  // An empty array counts as read and gives no warning; valid JSON of another kind, such as an
  // object, does not. Entries that are not strings are skipped silently.
  if (in && platform::ParseJsonInput(text.str(), list, problem) && list.is_array()) {
    for (const auto& entry : list)
      if (entry.is_string()) words.push_back(entry.get<std::string>());
    return words;
  }
  platform::Log::Warning("The listening words of " + path + " could not be read; the report marks none of them");
  return words;
}

std::string ReportPath(const std::string& dataFolder, std::int64_t session) {
  return (std::filesystem::path(dataFolder) / kReportsFolder / ("session-" + std::to_string(session) + ".html")).string();
}

std::optional<std::string> WriteReport(HistoryDatabase& history, std::int64_t session, const std::string& dataFolder,
                                       const std::vector<std::string>& listeningWords, std::string& problem) {
  ReportContent content;
  const auto row = history.Session(session);
  if (!row) {
    problem = "There is no session " + std::to_string(session) + " in the history " + history.Path();
    return std::nullopt;
  }
  content.session = *row;
  content.takes = history.Takes(session);
  // LastTakes covers later runs too: rewriting the page of run 3 when 5 exist drops the takes of
  // runs 4 and 5. The rows belong to a temporary vector, so they can be moved from.
  for (TakeRow& take : history.LastTakes())
    if (take.sessionId <= session) content.progress.push_back(std::move(take));
  content.listeningWords = listeningWords;
  const std::string path = ReportPath(dataFolder, session);
  std::error_code error;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (error) {
    problem = "Cannot make the folder of the reports in " + dataFolder + " (" + error.message() + ")";
    return std::nullopt;
  }
  const std::string html = ReportHtml(content);
  std::string why;
  if (!platform::ReplaceFileContents(path, {reinterpret_cast<const std::uint8_t*>(html.data()), html.size()}, why)) {
    problem = "Cannot write the report " + path + " (" + why + ")";
    return std::nullopt;
  }
  return path;
}

}  // namespace quillfern::persistence
