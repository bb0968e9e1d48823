#pragma once
// The five criteria of the spoken answer, scored once from the figures the earlier steps left on
// the scenario record and from its authored thresholds.
#include <string>

namespace quillfern::velmora {

class Scenario;

struct AnswerScore {
  /// The name the trainee should call the character by.
  static constexpr const char* CHARACTER_NAME = "marla";
  /// Number of criteria, in checklist order: response time, considerate questions, eye
  /// contact, the name, active listening.
  static constexpr int COUNT = 5;

  /// Length of the answer, seconds (copied from the scenario).
  float responseTime = 0.0f;
  /// Seconds of eye contact the answer needed: responseTime x the authored share.
  float eyeContactNeeded = 0.0f;
  /// Seconds the trainee looked at the character.
  float eyeTrackingTime = 0.0f;
  /// Times the character's name was said as a word of the transcript.
  int timesNamed = 0;
  bool responseTimeMet = false;
  bool considerateQuestions = false;
  bool eyeContact = false;
  bool addressedByName = false;
  bool activeListening = false;

  /// Scores `scenario`. `listeningWordsCounted` false (the word list could not be read) fails
  /// active listening whatever the count says.
  static AnswerScore Of(const Scenario& scenario, bool listeningWordsCounted);
  /// Whether criterion `index` (checklist order) was met; false outside 0..COUNT-1.
  bool Met(int index) const;
  /// "Eye-tracking: Stared for 35.5 sec out of 32 sec required."
  std::string EyeContactLine() const;
  /// "Called Marla by name 2 times."
  std::string NameLine() const;
};

}  // namespace quillfern::velmora
