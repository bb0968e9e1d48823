/*
 * Checks the four thresholds that scoring compares against, and only when a step of the scenario
 * carries an AnalyticsSequence. A static initializer adds the check to the global registry under
 * "Scenario"; it passes the record to FeedbackThresholdProblems and appends what comes back.
 * Problems gather in one list, so a scenario with several bad thresholds reports them together.
 */
#include "feedback/FeedbackThresholds.h"

#include <charconv>
#include <string>

#include "flow/Scenario.h"
#include "platform/content/Content.h"

namespace quillfern::velmora {
namespace {

std::string Found(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return ", found " + std::string(text, result.ptr);
}

bool HasFeedbackStep(const Scenario& scenario) {
  // Empty entries in Sequences are skipped, and the first match settles it.
  for (const auto& step : scenario.Sequences)
    if (step && step->RootCarries("AnalyticsSequence")) return true;
  return false;
}

// The record arrives as an untyped pointer, so the cast relies on the "Scenario" key matching its
// real type.
const bool kRegistered = platform::Registry::Global().AddCheck("Scenario", [](const void* record, auto& problems) {
  auto found = FeedbackThresholdProblems(*static_cast<const Scenario*>(record));
  problems.insert(problems.end(), found.begin(), found.end());
});

}  // namespace

std::vector<platform::FieldProblem> FeedbackThresholdProblems(const Scenario& scenario) {
  std::vector<platform::FieldProblem> problems;
  if (!HasFeedbackStep(scenario)) return problems;
  // Written as a negated comparison so that NaN is reported too; a plain "<= 0" would be false for
  // it.
  if (!(scenario.MinResponseTime > 0))
    problems.push_back({"MinResponseTime", "expected the seconds an answer must last to tick the response time, above 0" +
                                               Found(scenario.MinResponseTime)});
  if (!(scenario.MinEyeContactTimePercentage > 0 && scenario.MinEyeContactTimePercentage <= 1))
    problems.push_back({"MinEyeContactTimePercentage",
                        "expected the share of the answer spent in eye contact, above 0 and at most 1 (0.8 is 80 %)" +
                            Found(scenario.MinEyeContactTimePercentage)});
  if (scenario.TimesToUseName <= 0)
    problems.push_back({"TimesToUseName", "expected how often the trainee must say the name, at least 1" +
                                              Found(float(scenario.TimesToUseName))});
  if (scenario.MinActiveListeningWords <= 0)
    problems.push_back({"MinActiveListeningWords", "expected how many listening words the answer must hold, at least 1" +
                                                       Found(float(scenario.MinActiveListeningWords))});
  return problems;
}

}  // namespace quillfern::velmora
