#pragma once
// A training run as authored: the ordered step templates, the thresholds and texts the steps
// read, and the results that steps leave for later steps (the record lives for the whole run;
// only BriefIndex is reset when the scenario is played again).
#include <memory>
#include <string>
#include <vector>

#include "flow/Brief.h"
#include "platform/audio/AudioClip.h"
#include "platform/content/Asset.h"

namespace platform {
class Template;
}  // namespace platform

namespace quillfern::velmora {

class Scenario : public platform::Asset {
 public:
  // Authored.
  /// The step templates, played in order.
  std::vector<std::shared_ptr<platform::Template>> Sequences;
  /// Text of the disclaimer step.
  std::string DisclaimerText;
  /// Seconds the disclaimer is shown.
  int DisclaimerSeconds = 0;
  /// Whether calibration offers the avatar choice.
  bool ShouldShowAvatarSelection = false;
  /// Whether calibration fits the avatar to the trainee's height.
  bool ShouldCalibrateHeight = false;
  /// Shortest arm length calibration accepts (metres).
  float ArmsMinLength = 0.0f;
  /// Whether calibration shows the mirror.
  bool ShouldShowMirror = false;
  /// Phrase that completes calibration when said.
  std::string CtaPhrase;
  /// Authored for a tutorial that no step shows.
  bool ShouldShowInteractionTutorial = false;
  /// The briefs, shown one per brief step in order.
  std::vector<std::shared_ptr<Brief>> Briefs;
  /// Run time: position in Briefs of the brief the next brief step shows.
  int BriefIndex = 0;
  /// How often the trainee should use the character's name.
  int TimesToUseName = 0;
  /// Shortest good answer, seconds.
  float MinResponseTime = 0.0f;
  /// Eye contact a good answer keeps, as a fraction of the answer's length (0 to 1).
  float MinEyeContactTimePercentage = 0.0f;
  /// Listening words a good answer uses.
  int MinActiveListeningWords = 0;

  // Run time: results of the spoken answer and of the dialog.
  /// The recorded answer (its audio copy belongs to this record).
  std::shared_ptr<platform::AudioClip> recording;
  /// Transcript of the recorded answer.
  std::string recordingText;
  /// Whether a wrong dialog option was picked.
  bool wrongAnswerWasSelected = false;
  /// How many wrong dialog options were picked in the run (the trainee's history shows it).
  int wrongAnswers = 0;
  /// Kept for the record; nothing writes or reads it.
  bool nameWasUsed = false;
  /// Listening words counted in the answer.
  int numListeningWords = 0;
  /// Length of the answer, seconds.
  float responseTime = 0.0f;
  /// Seconds the trainee looked at the character while answering.
  float eyeTrackingTime = 0.0f;
};

}  // namespace quillfern::velmora
