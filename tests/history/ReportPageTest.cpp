// The report page as HTML: what the recogniser heard is shown as text, never as markup, with the
// character's name and the listening words marked; the page needs nothing from outside; takes
// stand side by side, each with its criteria and timeline; the progress plot has one point per
// run.
#include <gtest/gtest.h>

#include <regex>

#include "history/ReportPage.h"

namespace {

using quillfern::persistence::EscapeHtml;
using quillfern::persistence::MarkedTranscript;
using quillfern::persistence::ReportContent;
using quillfern::persistence::ReportHtml;
using quillfern::persistence::TakeRow;

// The tests build report content in memory, turn it into one HTML string with ReportHtml and judge
// that string by counting exact fragments of markup, so a changed attribute order or class name
// fails them. Take makes one row, TwoTakesAfterTwoRuns puts rows together into a session with two
// earlier ones, and the expected counts follow from the loops in those two helpers. Changing a
// loop there means working out the counts again. Each test builds its own content, so the order of
// the tests does not matter.
const std::vector<std::string> kListening = {"support", "thank", "Help"};

// Matches do not overlap, because the search resumes after the whole match: "aa" is found once in
// "aaa". The part must not be empty, since an empty one matches without moving on and the loop
// would not end.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(ReportPage, HeardTextIsEscapedAndTheNameAndListeningWordsAreMarkedAsWholeWords) {
  struct Case {
    const char* heard;
    const char* shown;
  };
  // The list holds "Help" while the fourth and fifth texts hold "helpful" and "HELP": only the
  // second is marked, so case is ignored, word borders count, and the heard spelling is what
  // appears.
  const std::vector<Case> cases = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"tom & \"jerry\"", "tom &amp; &quot;jerry&quot;"},
      {"Marla, thank you.", "<mark class=\"name\">Marla</mark>, <mark class=\"listening\">thank</mark> you."},
      {"marlas helpful marla", "marlas helpful <mark class=\"name\">marla</mark>"},
      {"i will HELP and support", "i will <mark class=\"listening\">HELP</mark> and <mark class=\"listening\">support</mark>"},
      {"<b>support</b>", "&lt;b&gt;support&lt;/b&gt;"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard);
    EXPECT_EQ(MarkedTranscript(c.heard, "Marla", kListening), c.shown);
  }
  EXPECT_EQ(EscapeHtml("a<b>&'\""), "a&lt;b&gt;&amp;&#39;&quot;");
}

TakeRow Take(std::int64_t session, int number, int met) {
  TakeRow take;
  take.sessionId = session;
  take.number = number;
  take.recordedAt = "2026-12-25T04:00:00Z";
  take.responseTime = 40.0f;
  // Criteria are met from index 0 upward, so Take(3, 1, 1) meets just the first. The count must
  // not exceed the size of met.
  for (int i = 0; i < met; ++i) take.met[i] = true;
  take.minResponseTime = 30.0f;
  take.minEyeContactShare = 0.8f;
  take.transcript = "marla <script>document.write('owned')</script> thank you";
  // Points run from 0 to 39.75 s, filling the 40 s answer. The level switches every four points,
  // but eye contact switches at every point, so the 80 odd points each form a run of their own.
  for (int i = 0; i < 160; ++i) take.timeline.push_back({i * 0.25f, i % 8 < 4 ? -20.0f : -90.0f, i % 2 ? 1.0f : 0.0f});
  take.hums = {12.5f};
  take.nods = {20.0f, 31.0f};
  // The path says session-2 whatever session is passed. The content's session is 3, so the
  // expected link shows that the page uses the stored path instead of building one from the
  // session number.
  take.audioPath = "takes/session-2-take-" + std::to_string(number) + ".wav";
  return take;
}

ReportContent TwoTakesAfterTwoRuns() {
  ReportContent content;
  content.session = {3, "2026-12-25T04:00:00Z", "", "scenarios/default.json", "Jun", 2};
  content.takes = {Take(3, 1, 1), Take(3, 2, 4)};
  // The last row is a copy of this session's second take, which gives progress one row for each of
  // the sessions 1, 2 and 3.
  content.progress = {Take(1, 1, 2), Take(2, 2, 3), content.takes[1]};
  content.listeningWords = kListening;
  return content;
}

TEST(ReportPage, ThePageNeedsNothingFromOutsideAndRunsNoScript) {
  const std::string html = ReportHtml(TwoTakesAfterTwoRuns());
  EXPECT_EQ(Count(html, "<script"), 0) << "the transcript's script is text";
  EXPECT_EQ(Count(html, "&lt;script&gt;document.write"), 2);
  for (const char* outside : {"src=", "<link", "@import", "url(", "https:"})
    EXPECT_EQ(Count(html, outside), 0) << outside;
  // The only http text is the SVG namespace, a name and never fetched.
  EXPECT_EQ(Count(html, "http:"), Count(html, "xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

TEST(ReportPage, TakesStandSideBySideEachWithItsCriteriaTimelineAndMarks) {
  const std::string html = ReportHtml(TwoTakesAfterTwoRuns());
  EXPECT_EQ(Count(html, "<section class=\"take\">"), 2);
  EXPECT_EQ(Count(html, "<svg class=\"timeline\""), 2);
  EXPECT_EQ(Count(html, "<table class=\"criteria\">"), 2);
  EXPECT_EQ(Count(html, "<polyline class=\"voice-level\""), 2);
  EXPECT_EQ(Count(html, "<g class=\"hum\">"), 2);
  EXPECT_EQ(Count(html, "<g class=\"nod\">"), 4);
  EXPECT_EQ(Count(html, "<rect class=\"eye-contact\""), 2 * 80) << "one stripe per run of points with eye contact";
  ReportContent steady = TwoTakesAfterTwoRuns();
  // Only the first take changes: contact from 0 to 9.75 s and from 20 to 39.75 s makes two bands,
  // while the second take keeps its 80 stripes.
  for (auto& point : steady.takes[0].timeline) point.eyeContact = point.seconds < 10.0f || point.seconds >= 20.0f ? 1.0f : 0.0f;
  const std::string two = ReportHtml(steady);
  EXPECT_EQ(Count(two, "<rect class=\"eye-contact\""), 2 + 80) << "looking away once splits the band in two";
  // The takes meet one and four criteria, and the misses below are four and one, so each table has
  // five rows.
  EXPECT_EQ(Count(html, "class=\"met\">met"), 1 + 4);
  EXPECT_EQ(Count(html, "class=\"missed\">not yet"), 4 + 1);
  EXPECT_NE(html.find("at least 80 %"), std::string::npos) << "thresholds are shown";
  EXPECT_NE(html.find("href=\"../takes/session-2-take-2.wav\""), std::string::npos);
  // Every point of the voice line lies inside the plot.
  const std::regex point("([0-9.]+),([0-9.]+) ");
  // The excerpt must reach past the "/>" that closes the first voice line, because the search
  // below stops there. With 160 points that leaves about 25 characters for each.
  const std::string line = html.substr(html.find("voice-level"), 4000);
  int points = 0;
  for (auto it = std::sregex_iterator(line.begin(), line.begin() + long(line.find("/>")), point); it != std::sregex_iterator(); ++it) {
    const float x = std::stof((*it)[1]), y = std::stof((*it)[2]);
    EXPECT_TRUE(x >= 0 && x <= 640 && y >= 0 && y <= 150) << x << "," << y;
    ++points;
  }
  // The count also catches points the pattern cannot read, which would otherwise skip the range
  // check unnoticed.
  EXPECT_EQ(points, 160);
}

TEST(ReportPage, TheProgressPlotHasOnePointPerRunAndMarksThisOne) {
  ReportContent content = TwoTakesAfterTwoRuns();
  EXPECT_EQ(Count(ReportHtml(content), "<circle class=\"progress-point\""), 3);
  EXPECT_EQ(Count(ReportHtml(content), "r=\"7\""), 1) << "this run's point stands out";
  // The row that remains belongs to session 1, so the plot has to work even when this session has
  // no row in it.
  content.progress.resize(1);
  EXPECT_EQ(Count(ReportHtml(content), "<circle class=\"progress-point\""), 1) << "a first run is one point";
  content.takes.clear();
  EXPECT_NE(ReportHtml(content).find("No answer was recorded in this session."), std::string::npos);
}

}  // namespace
