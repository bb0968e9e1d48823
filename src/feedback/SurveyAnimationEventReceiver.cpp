/*
 * Registers DisablePanel by name so that an animation event can reach it, and forwards the call to
 * the survey step.
 */
#include "feedback/SurveyAnimationEventReceiver.h"

#include "feedback/SurveySequence.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(SurveyAnimationEventReceiver) {
  type.Method("DisablePanel", &SurveyAnimationEventReceiver::DisablePanel);
}

void SurveyAnimationEventReceiver::DisablePanel() {
  // Looked up on each call, so no pointer to the step is kept between events.
  SurveySequence* survey = GetNode().GetComponentInParent<SurveySequence>();
  if (!survey) {
    platform::Log::Warning("SurveyAnimationEventReceiver on '" + GetNode().Name() +
                           "' has no SurveySequence on its node or above; the answers panel stays");
    return;
  }
  survey->DisablePanel();
}

}  // namespace quillfern::velmora
