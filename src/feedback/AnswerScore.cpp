/*
 * Turns the figures on a scenario record into five pass or fail results. Of copies the inputs,
 * derives the eye-contact requirement and compares each figure with its threshold. The result
 * keeps no link to the scenario, so Met and the two text lines read stored values and do not
 * follow later changes to the record.
 */
#include "feedback/AnswerScore.h"

#include <charconv>

#include "core/TextUtils.h"
#include "flow/Scenario.h"

namespace quillfern::velmora {
namespace {

// Shortest text that reads back as the same float: 32 for 32.0f, 35.5 for 35.5f.
std::string Decimal(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the string must end at result.ptr.
  return std::string(text, result.ptr);
}

}  // namespace

AnswerScore AnswerScore::Of(const Scenario& scenario, bool listeningWordsCounted) {
  AnswerScore score;
  score.responseTime = scenario.responseTime;
  score.eyeTrackingTime = scenario.eyeTrackingTime;
  // An answer of 40 seconds with a share of 0.8 needs 32 seconds. Set before eyeContact below,
  // which compares against it.
  score.eyeContactNeeded = scenario.responseTime * scenario.MinEyeContactTimePercentage;
  score.timesNamed = util::TextUtils::OccurrencesInString(CHARACTER_NAME, scenario.recordingText);
  score.responseTimeMet = scenario.responseTime >= scenario.MinResponseTime;
  score.considerateQuestions = !scenario.wrongAnswerWasSelected;
  score.eyeContact = scenario.eyeTrackingTime >= score.eyeContactNeeded;
  score.addressedByName = score.timesNamed >= scenario.TimesToUseName;
  score.activeListening = listeningWordsCounted && scenario.numListeningWords >= scenario.MinActiveListeningWords;
  return score;
}

bool AnswerScore::Met(int index) const {
  switch (index) {
    case 0: return responseTimeMet;
    case 1: return considerateQuestions;
    case 2: return eyeContact;
    case 3: return addressedByName;
    case 4: return activeListening;
    default: return false;
  }
}

std::string AnswerScore::EyeContactLine() const {
  return "Eye-tracking: Stared for " + Decimal(eyeTrackingTime) + " sec out of " + Decimal(eyeContactNeeded) +
         " sec required.";
}

std::string AnswerScore::NameLine() const { return "Called Marla by name " + std::to_string(timesNamed) + " times."; }

}  // namespace quillfern::velmora
