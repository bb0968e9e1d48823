/*
 * Binds the members of the Scenario record to the names under which the content system knows them.
 * The record has no behaviour of its own: managers and steps read its settings and leave their
 * results in it.
 */
#include "flow/Scenario.h"

#include "platform/content/Content.h"
#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(Scenario) {
  // The strings are the names authored data uses, so changing one means changing that data too.
  // Range qualifies the field before it, holding DisclaimerSeconds to 0 to 3600, at most one hour.
  // Run-time results such as recording are registered beside the authored settings, but
  // wrongAnswers is not, so it cannot be reached by name.
  type.Field("Sequences", &Scenario::Sequences)
      .Field("DisclaimerText", &Scenario::DisclaimerText)
      .Field("DisclaimerSeconds", &Scenario::DisclaimerSeconds)
      .Range(0, 3600)
      .Field("ShouldShowAvatarSelection", &Scenario::ShouldShowAvatarSelection)
      .Field("ShouldCalibrateHeight", &Scenario::ShouldCalibrateHeight)
      .Field("ArmsMinLength", &Scenario::ArmsMinLength)
      .Field("ShouldShowMirror", &Scenario::ShouldShowMirror)
      .Field("CtaPhrase", &Scenario::CtaPhrase)
      .Field("ShouldShowInteractionTutorial", &Scenario::ShouldShowInteractionTutorial)
      .Field("Briefs", &Scenario::Briefs)
      .Field("BriefIndex", &Scenario::BriefIndex)
      .Field("TimesToUseName", &Scenario::TimesToUseName)
      .Field("MinResponseTime", &Scenario::MinResponseTime)
      .Field("MinEyeContactTimePercentage", &Scenario::MinEyeContactTimePercentage)
      .Field("MinActiveListeningWords", &Scenario::MinActiveListeningWords)
      .Field("recording", &Scenario::recording)
      .Field("recordingText", &Scenario::recordingText)
      .Field("wrongAnswerWasSelected", &Scenario::wrongAnswerWasSelected)
      .Field("nameWasUsed", &Scenario::nameWasUsed)
      .Field("numListeningWords", &Scenario::numListeningWords)
      .Field("responseTime", &Scenario::responseTime)
      .Field("eyeTrackingTime", &Scenario::eyeTrackingTime);
}

}  // namespace quillfern::velmora
