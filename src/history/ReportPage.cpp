/*
 * Builds the report page as one HTML string. ReportHtml writes the head and title, then one
 * TakeColumn per take (criteria table, timeline, transcript, audio link), then the progress plot
 * and table. The helpers append to the one stream they are handed, so the order of calls is the
 * order on the page. Stored text goes through EscapeHtml or MarkedTranscript before it reaches the
 * stream. Nothing is kept between calls and no file is touched.
 */
#include "history/ReportPage.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/TextUtils.h"
#include "history/TranscriptWords.h"

namespace quillfern::persistence {
namespace {

// The position is the criterion's index everywhere: the cases of CriterionFigures and the flags in
// TakeRow::met, which RunHistory::TakeOf fills, follow the same order. Moving an entry means
// moving all of them.
constexpr const char* kCriteria[] = {"Response time", "Considerate questions", "Eye contact", "Using the name",
                                     "Active listening"};

// Plot sizes, in SVG user units.
constexpr float kPlotWidth = 640.0f;
constexpr float kTimelineHeight = 150.0f;
constexpr float kProgressHeight = 170.0f;
// Kept free on the left and right of both plots, leaving 640 - 72 = 568 units for the data. The
// row labels and the criteria counts are written in the left one.
constexpr float kMargin = 36.0f;
// The voice level is drawn from this level (dB below full scale) up to full scale.
constexpr float kQuietestDb = -60.0f;

// The class names must match those the functions below write, such as "met", "missed", "name" and
// "listening".
constexpr const char* kStyle = R"css(
body { font-family: "DejaVu Sans", sans-serif; margin: 2em auto; max-width: 72em; color: #222; background: #fafafa; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; }
.takes { display: flex; gap: 1.5em; flex-wrap: wrap; }
.take { flex: 1 1 30em; background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 1em; }
table { border-collapse: collapse; margin: .5em 0; }
td, th { padding: .25em .7em; border-bottom: 1px solid #eee; text-align: left; }
.met { color: #1b7a2f; font-weight: bold; } .missed { color: #b3261e; font-weight: bold; }
.transcript { line-height: 1.6; white-space: pre-wrap; }
mark.name { background: #ffd54f; } mark.listening { background: #a5d6a7; }
svg text { font-size: 11px; fill: #555; }
.legend span { margin-right: 1.2em; }
)css";

// Rounds to `decimals` places, so 41.46 with one decimal gives "41.5". Text that would not fit the
// buffer is cut to 31 characters and still terminated.
std::string Number(float value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
  return text;
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Clamping keeps an index outside 0 to 4 within the array: -1 gives the first name and 9 the last.
const char* CriterionName(int i) { return kCriteria[std::clamp(i, 0, 4)]; }

// The first string is what the take did, the second what was needed. Shares are stored as
// fractions and shown as percentages, so 0.8 reads "80 %". An index outside 0 to 3 gets the
// listening-word figures.
std::pair<std::string, std::string> CriterionFigures(const TakeRow& take, int i) {
  switch (i) {
    case 0: return {Number(take.responseTime, 1) + " s", "at least " + Number(take.minResponseTime, 0) + " s"};
    case 1: return {take.wrongAnswers == 0 ? "no wrong pick" : Plural(take.wrongAnswers, "wrong pick", "wrong picks"), "no wrong pick"};
    case 2:
      return {Number(take.eyeContactShare * 100.0f, 0) + " % (" + Number(take.eyeContactSeconds, 1) + " s)",
              "at least " + Number(take.minEyeContactShare * 100.0f, 0) + " %"};
    case 3: return {Plural(take.nameUses, "time", "times"), "at least " + Plural(take.timesToUseName, "time", "times")};
    default: return {Plural(take.listeningWords, "word", "words"), "at least " + Plural(take.minListeningWords, "word", "words")};
  }
}

namespace {

// The verdict comes from the stored take.met flag and is not worked out from the printed figures,
// which are rounded: 29.96 s against 30 s prints as "30.0 s" yet is not met.
void CriteriaTable(const TakeRow& take, std::ostringstream& out) {
  out << "<table class=\"criteria\"><tr><th>Criterion</th><th>You</th><th>Needed</th><th></th></tr>\n";
  for (int i = 0; i < 5; ++i) {
    const auto [did, needed] = CriterionFigures(take, i);
    out << "<tr><td>" << kCriteria[i] << "</td><td>" << EscapeHtml(did) << "</td><td>" << EscapeHtml(needed) << "</td><td class=\""
        << (take.met[i] ? "met\">met" : "missed\">not yet") << "</td></tr>\n";
  }
  out << "</table>\n<p>" << Number(take.wordsPerMinute, 0) << " words per minute, "
      << Plural(take.fillerWords, "filler word", "filler words") << " (\"um\", \"uh\") heard.</p>\n";
}

// Maps a time to a horizontal position between the margins: 30 s of 60 s gives 36 + 0.5 * 568 =
// 320. A length of zero puts everything at the left margin instead of dividing by it.
float TimelineX(float seconds, float length) {
  return kMargin + (length > 0.0f ? seconds / length : 0.0f) * (kPlotWidth - 2 * kMargin);
}

void TimelinePlot(const TakeRow& take, std::ostringstream& out) {
  // The axis must reach both the end of the answer and the last stored point, whichever is later.
  // The floor of one second keeps the scale usable for an empty take, and back() is called only
  // when there are points.
  const float length = std::max({take.responseTime, take.timeline.empty() ? 0.0f : take.timeline.back().seconds, 1.0f});
  // From top to bottom: the eye-contact band at 8 to 26, the voice level at 36 to 126, and the
  // last 24 units for the seconds.
  const float bandTop = 8.0f, bandHeight = 18.0f, levelTop = 36.0f, levelBottom = kTimelineHeight - 24.0f;
  out << "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPlotWidth << "\" height=\"" << kTimelineHeight
      << "\" viewBox=\"0 0 " << kPlotWidth << " " << kTimelineHeight << "\" role=\"img\" aria-label=\"Timeline of take "
      << take.number << "\">\n";
  out << "<rect x=\"" << kMargin << "\" y=\"" << bandTop << "\" width=\"" << kPlotWidth - 2 * kMargin << "\" height=\"" << bandHeight
      << "\" fill=\"#eee\"/>\n";
  // Eye contact: one stripe per run of points that were mostly looking at the character.
  const auto looking = [&](size_t i) { return take.timeline[i].eyeContact >= 0.5f; };
  for (size_t i = 0; i < take.timeline.size();) {
    if (!looking(i)) {
      ++i;
      continue;
    }
    const float from = take.timeline[i].seconds;
    while (i < take.timeline.size() && looking(i)) ++i;
    // A stripe ends where the first point looking away begins: points at 2, 3 and 4 s that look
    // and one at 5 s that does not give a stripe from 2 to 5 s. A stripe still open at the last
    // point runs to the end of the axis.
    const float to = i < take.timeline.size() ? take.timeline[i].seconds : length;
    // The minimum width keeps a stripe visible when it starts at the very end of the axis, where
    // its width would be zero.
    out << "<rect class=\"eye-contact\" x=\"" << Number(TimelineX(from, length), 1) << "\" y=\"" << bandTop << "\" width=\""
        << Number(std::max(0.5f, TimelineX(to, length) - TimelineX(from, length)), 1) << "\" height=\"" << bandHeight
        << "\" fill=\"#43a047\"/>\n";
  }
  out << "<text x=\"2\" y=\"" << bandTop + 13 << "\">eyes</text><text x=\"2\" y=\"" << levelTop + 10 << "\">voice</text>\n";
  out << "<polyline class=\"voice-level\" fill=\"none\" stroke=\"#1e88e5\" stroke-width=\"1.5\" points=\"";
  for (const TimelinePoint& point : take.timeline) {
    // Turns the level into a share of the plot's height, then flips it because SVG's y grows
    // downwards: -60 dB lands at 126, -30 dB at 126 - 0.5 * 90 = 81, and 0 dB at 36. Levels
    // outside that range are held at the edge.
    const float share = std::clamp((point.levelDb - kQuietestDb) / -kQuietestDb, 0.0f, 1.0f);
    out << Number(TimelineX(point.seconds, length), 1) << "," << Number(levelBottom - share * (levelBottom - levelTop), 1) << " ";
  }
  out << "\"/>\n";
  // Draws one dashed line per time with its kind written above it; `kind` serves as both the CSS
  // class and the visible label.
  const auto marks = [&](const std::vector<float>& times, const char* kind, const char* colour) {
    for (float t : times) {
      const std::string x = Number(TimelineX(t, length), 1);
      out << "<g class=\"" << kind << "\"><line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << levelTop << "\" y2=\"" << levelBottom
          << "\" stroke=\"" << colour << "\" stroke-dasharray=\"3,2\"/><text x=\"" << x << "\" y=\"" << levelTop - 2
          << "\" text-anchor=\"middle\">" << kind << "</text></g>\n";
    }
  };
  marks(take.hums, "hum", "#8e24aa");
  marks(take.nods, "nod", "#f4511e");
  out << "<line x1=\"" << kMargin << "\" x2=\"" << kPlotWidth - kMargin << "\" y1=\"" << levelBottom << "\" y2=\"" << levelBottom
      << "\" stroke=\"#999\"/>\n";
  // Labels stand 5 s apart up to a length of 60 s and 15 s apart beyond it, so that long answers
  // do not crowd them: 90 s gives 0, 15, 30 and so on to 90.
  for (int s = 0; s <= int(length); s += length > 60 ? 15 : 5)
    out << "<text x=\"" << Number(TimelineX(float(s), length), 1) << "\" y=\"" << levelBottom + 14 << "\" text-anchor=\"middle\">"
        << s << " s</text>\n";
  out << "</svg>\n";
}

void TakeColumn(const TakeRow& take, const std::string& name, const std::vector<std::string>& words, std::ostringstream& out) {
  out << "<section class=\"take\"><h2>Take " << take.number << "</h2>\n";
  CriteriaTable(take, out);
  out << "<h3>Your answer over time</h3>\n";
  TimelinePlot(take, out);
  out << "<p class=\"legend\"><span style=\"color:#43a047\">&#9632; eye contact</span><span style=\"color:#1e88e5\">&#9472; "
         "voice level</span><span style=\"color:#8e24aa\">hum</span><span style=\"color:#f4511e\">nod</span></p>\n";
  // MarkedTranscript has already escaped the text and added its own tags, so escaping its result
  // again would show the tags as text.
  out << "<h3>What was heard</h3>\n<p class=\"transcript\">"
      << (take.transcript.empty() ? std::string("<em>Nothing was heard.</em>") : MarkedTranscript(take.transcript, name, words))
      << "</p>\n";
  // The stored path is relative to the data folder, while the page lies one folder down in
  // kReportsFolder; "../" leads back up. Moving either folder breaks the link.
  if (!take.audioPath.empty())
    out << "<p>The take's audio: <a href=\"../" << EscapeHtml(take.audioPath) << "\">" << EscapeHtml(take.audioPath) << "</a></p>\n";
  out << "</section>\n";
}

void ProgressPlot(const std::vector<TakeRow>& progress, std::int64_t current, std::ostringstream& out) {
  const float top = 16.0f, bottom = kProgressHeight - 30.0f;
  const size_t count = progress.size();
  // Sessions are spaced evenly by position, not by date: three stand at 36, 320 and 604. One alone
  // is centred, which also avoids dividing by count - 1 = 0.
  const auto x = [&](size_t i) { return count <= 1 ? kPlotWidth / 2 : kMargin + float(i) * (kPlotWidth - 2 * kMargin) / float(count - 1); };
  // Five criteria met reach the top line at 16 and none the bottom one at 140; three give 140 -
  // 0.6 * 124 = 65.6.
  const auto y = [&](int met) { return bottom - float(met) / 5.0f * (bottom - top); };
  out << "<svg class=\"progress\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPlotWidth << "\" height=\"" << kProgressHeight
      << "\" viewBox=\"0 0 " << kPlotWidth << " " << kProgressHeight << "\" role=\"img\" aria-label=\"Criteria met per session\">\n";
  for (int met = 0; met <= 5; ++met)
    out << "<line x1=\"" << kMargin << "\" x2=\"" << kPlotWidth - kMargin << "\" y1=\"" << Number(y(met), 1) << "\" y2=\""
        << Number(y(met), 1) << "\" stroke=\"#eee\"/><text x=\"" << kMargin - 8 << "\" y=\"" << Number(y(met) + 4, 1)
        << "\" text-anchor=\"end\">" << met << "</text>\n";
  out << "<polyline fill=\"none\" stroke=\"#1e88e5\" stroke-width=\"2\" points=\"";
  for (size_t i = 0; i < count; ++i) out << Number(x(i), 1) << "," << Number(y(progress[i].MetCount()), 1) << " ";
  out << "\"/>\n";
  // The points follow the polyline because SVG paints later elements on top. The session this page
  // belongs to gets a larger circle in another colour.
  for (size_t i = 0; i < count; ++i) {
    const TakeRow& take = progress[i];
    const bool here = take.sessionId == current;
    out << "<circle class=\"progress-point\" cx=\"" << Number(x(i), 1) << "\" cy=\"" << Number(y(take.MetCount()), 1) << "\" r=\""
        << (here ? 7 : 5) << "\" fill=\"" << (here ? "#f4511e" : "#1e88e5") << "\"><title>Session " << take.sessionId << ": "
        << take.MetCount() << " of 5</title></circle>\n<text x=\"" << Number(x(i), 1) << "\" y=\"" << bottom + 18
        << "\" text-anchor=\"middle\">" << take.sessionId << "</text>\n";
  }
  out << "</svg>\n";
}

void ProgressTable(const std::vector<TakeRow>& progress, std::ostringstream& out) {
  out << "<table class=\"progress-table\"><tr><th>Session</th><th>Date</th><th>Criteria met</th><th>Response time</th>"
         "<th>Eye contact</th><th>Words per minute</th><th>Filler words</th></tr>\n";
  // The first ten characters of the UTC time are its date; substr from 0 accepts a shorter or
  // empty string.
  for (const TakeRow& take : progress)
    out << "<tr><td>" << take.sessionId << "</td><td>" << EscapeHtml(take.recordedAt.substr(0, 10)) << "</td><td>" << take.MetCount()
        << " of 5</td><td>" << Number(take.responseTime, 0) << " s</td><td>" << Number(take.eyeContactShare * 100.0f, 0)
        << " %</td><td>" << Number(take.wordsPerMinute, 0) << "</td><td>" << take.fillerWords << "</td></tr>\n";
  out << "</table>\n";
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Going through the input once, character by character, means the "&" of a reference just
  // written is never escaped again. Other bytes, UTF-8 sequences included, pass through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Splits the text into separators and words and copies both, so the transcript keeps its spacing
// and spelling; lower case is used only for comparing. Each piece is escaped on its own, which
// leaves the mark tags as real markup.
std::string MarkedTranscript(const std::string& text, const std::string& name, const std::vector<std::string>& listeningWords) {
  const std::string lowerName = util::TextUtils::ToLower(name);
  std::vector<std::string> words;
  for (const std::string& word : listeningWords) words.push_back(util::TextUtils::ToLower(word));
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (IsWordSeparator(text[i])) {
      out += EscapeHtml(std::string(1, text[i++]));
      continue;
    }
    // text[i] is not a separator here, so the word has at least one character and the outer loop
    // always moves on.
    size_t end = i;
    while (end < text.size() && !IsWordSeparator(text[end])) ++end;
    const std::string word = text.substr(i, end - i);
    const std::string lower = util::TextUtils::ToLower(word);
    // The name is tested first, so a word that is both the name and a listening word is marked as
    // the name.
    if (lower == lowerName) out += "<mark class=\"name\">" + EscapeHtml(word) + "</mark>";
    else if (std::find(words.begin(), words.end(), lower) != words.end())
      out += "<mark class=\"listening\">" + EscapeHtml(word) + "</mark>";
    else out += EscapeHtml(word);
    i = end;
  }
  return out;
}

std::string ReportHtml(const ReportContent& content) {
  std::ostringstream out;
  const SessionRow& session = content.session;
  // The policy blocks scripts and outside resources even if markup slipped into the page.
  // 'unsafe-inline' for styles is needed by the style block and the style attributes of the
  // legend.
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">\n"
      << "<title>Velmora: session " << session.id << "</title>\n<style>" << kStyle << "</style></head><body>\n";
  // startedAt must have the layout UtcNow describes: "2026-12-25T03:40:00Z" is cut into
  // "2026-12-25" and, from position 11, "03:40". substr throws when the text is shorter than 11
  // characters.
  out << "<h1>Your conversation with " << EscapeHtml(content.characterName) << ": session " << session.id << "</h1>\n<p>"
      << EscapeHtml(session.startedAt.substr(0, 10)) << " at " << EscapeHtml(session.startedAt.substr(11, 5)) << " UTC, "
      << EscapeHtml(session.scenario) << (session.avatar.empty() ? "" : ", as " + EscapeHtml(session.avatar)) << ". "
      << Plural(int(content.takes.size()), "take", "takes") << ".</p>\n";
  if (content.takes.empty()) out << "<p>No answer was recorded in this session.</p>\n";
  out << "<div class=\"takes\">\n";
  for (const TakeRow& take : content.takes) TakeColumn(take, content.characterName, content.listeningWords, out);
  out << "</div>\n<h2>Your progress</h2>\n<p>Criteria met by the last take of each session.</p>\n";
  ProgressPlot(content.progress, session.id, out);
  ProgressTable(content.progress, out);
  out << "</body></html>\n";
  return out.str();
}

}  // namespace quillfern::persistence
