#pragma once
// Writing a run's report page into the data folder, from what the history holds of it and of
// the runs before it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfern::persistence {

class HistoryDatabase;

/// Folder of the report pages in the data folder.
constexpr const char* kReportsFolder = "reports";

/// The words of the listening-word list in `contentFolder` ("General/listeningWords.json"); an
/// empty list, with a warning naming the file, when it cannot be read.
std::vector<std::string> ListeningWordsOf(const std::string& contentFolder);
/// Where the page of run `session` goes in `dataFolder`.
std::string ReportPath(const std::string& dataFolder, std::int64_t session);
/// Writes, or rewrites, the page of run `session` (replacing the file in one step); its path, or
/// nullopt with `problem` saying why (no such run, the folder or file cannot be written).
std::optional<std::string> WriteReport(HistoryDatabase& history, std::int64_t session, const std::string& dataFolder,
                                       const std::vector<std::string>& listeningWords, std::string& problem);

}  // namespace quillfern::persistence
