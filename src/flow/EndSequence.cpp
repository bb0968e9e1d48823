/*
 * Shows one of two end menus according to the rig in use and keeps the step's timeline going for
 * five seconds. The menu is chosen on creation, before the first frame. Quit and Restart are
 * registered by name, so authored controls can call them.
 */
#include "flow/EndSequence.h"

#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"
#include "vr/VRRigManager.h"

namespace quillfern::velmora {

VELMORA_REGISTER(EndSequence, Sequence) {
  type.Field("menuDefault", &EndSequence::menuDefault)
      .Field("menuCardboard", &EndSequence::menuCardboard)
      .Method("Quit", &EndSequence::Quit)
      .Method("Restart", &EndSequence::Restart);
}

namespace {
constexpr double kSecondsShown = 5.0;
constexpr double kRestartDelaySeconds = 1.0;

void Show(platform::Node* node, bool visible) {
  if (node) node->SetActive(visible);
}
}  // namespace

void EndSequence::OnCreate() {
  Sequence::OnCreate();
  vr::VRRigManager* rigs = vr::VRRigManager::Instance();
  // Without a rig manager this is false, so the default menu is shown.
  const bool cardboard = rigs && rigs->activeRigType() == vr::RigType::Cardboard;
  Show(menuCardboard.Get(), cardboard);
  Show(menuDefault.Get(), !cardboard);
}

platform::Routine EndSequence::Timeline() { co_await platform::Wait(kSecondsShown); }

void EndSequence::Quit() { platform::Engine::Current().Quit(); }

// Returns at once; the delay runs as a routine on this component, so the scene loads only if the
// component lives through that second.
void EndSequence::Restart() { StartRoutine(RestartAfterDelay()); }

platform::Routine EndSequence::RestartAfterDelay() {
  co_await platform::Wait(kRestartDelaySeconds);
  platform::Engine::Current().LoadScene(0, platform::LoadSceneMode::Single);
}

}  // namespace quillfern::velmora
