/*
 * Holds the scenario at the view-mode choice. The two switch methods only ask the mode switcher
 * for a change, and Timeline ends when modeSelected turns true.
 */
#include "flow/TransitionSequence.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"

namespace quillfern::velmora {

VELMORA_REGISTER(TransitionSequence, Sequence) {
  type.Method("SwitchToCardboard", &TransitionSequence::SwitchToCardboard)
      .Method("SwitchToMagicWindow", &TransitionSequence::SwitchToMagicWindow);
}

void TransitionSequence::OnFirstFrame() {
  Sequence::OnFirstFrame();
  if (auto* panel = GetNode().GetComponent<platform::Canvas>()) panel->worldCamera = platform::Camera::Main();
  // The flag is static and outlives the step, so a value left by an earlier choice would end the
  // wait at once.
  modeSelected = false;
}

platform::Routine TransitionSequence::Timeline() {
  co_await platform::Until([] { return modeSelected; });
}

void TransitionSequence::SwitchToCardboard() {
  if (auto* modes = vr::VRModes::Instance()) modes->GoToCardboard();
}

void TransitionSequence::SwitchToMagicWindow() {
  if (auto* modes = vr::VRModes::Instance()) modes->GoToMagicBox();
}

}  // namespace quillfern::velmora
