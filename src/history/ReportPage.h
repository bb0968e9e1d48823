#pragma once
// The page a trainee takes away from a run: one self-contained HTML file (styles inline, plots as
// inline SVG, no script and nothing fetched) with each take's transcript, the character's name
// and the listening words marked in it, the five criteria against their thresholds, a timeline
// of the answer (eye contact and voice level, the character's hums and nods marked), the takes
// side by side after a try again, and the progress over the earlier runs. Everything the
// recogniser heard is escaped: the page shows it as text.
#include <string>
#include <utility>
#include <vector>

#include "history/SessionRecord.h"

namespace quillfern::persistence {

/// What one page shows.
struct ReportContent {
  SessionRow session;
  /// The run's takes, in order.
  std::vector<TakeRow> takes;
  /// The last take of every run up to and including this one, oldest first.
  std::vector<TakeRow> progress;
  /// The listening words to mark in the transcripts (any case).
  std::vector<std::string> listeningWords;
  /// The character's name as the trainee should say it ("Marla").
  std::string characterName = "Marla";
};

/// The name of criterion `i` (0 to 4, checklist order): "Response time", ...
const char* CriterionName(int i);
/// What `take` did for criterion `i` and what its scenario asked for: {"41.5 s", "at least 30 s"}.
std::pair<std::string, std::string> CriterionFigures(const TakeRow& take, int i);
/// The page's HTML.
std::string ReportHtml(const ReportContent& content);
/// `text` with & < > " and ' written as character references.
std::string EscapeHtml(const std::string& text);
/// `text` escaped, with each whole word equal (any case) to `name` wrapped in
/// <mark class="name"> and each equal to one of `listeningWords` in <mark class="listening">.
std::string MarkedTranscript(const std::string& text, const std::string& name, const std::vector<std::string>& listeningWords);

}  // namespace quillfern::persistence
