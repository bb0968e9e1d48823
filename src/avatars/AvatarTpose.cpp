/*
 * Presents the chosen avatar's miniature: it waits for the choice, then until one button is left
 * below this node, slides that button's node sideways to x = 0 and plays its T-pose.
 */
#include "avatars/AvatarTpose.h"

#include <vector>

#include "avatars/AvatarButton.h"
#include "avatars/AvatarManager.h"
#include "platform/animation/Animator.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AvatarTpose) {}

namespace {
// How often the buttons are counted while the unchosen ones are being destroyed, in seconds.
constexpr double kRecount = 0.05;
}  // namespace

void AvatarTpose::OnFirstFrame() { StartRoutine(Present()); }

std::vector<AvatarButton*> AvatarTpose::ButtonsBelow() const {
  std::vector<AvatarButton*> buttons;
  // Starting from the children leaves out a button on this node itself.
  for (const auto& child : GetNode().Children()) child->GetComponentsInChildren(buttons);
  return buttons;
}

platform::Routine AvatarTpose::Present() {
  co_await platform::Until([] {
    AvatarManager* manager = AvatarManager::Existing();
    return manager && manager->activeAvatar();
  });
  std::vector<AvatarButton*> buttons = ButtonsBelow();
  // A count of zero also keeps waiting, so front() below has an element.
  for (; buttons.size() != 1; buttons = ButtonsBelow()) co_await platform::Wait(kRecount);
  miniature = &buttons.front()->GetNode();
  miniatureStartingPos = miniature->Position();
  for (double elapsed = 0.0; elapsed < SLIDE_SECONDS; elapsed += platform::Time::DeltaTime()) {
    // Tested on each pass, because the node may vanish between frames.
    if (!miniature) co_return;
    const platform::Vec3 now = miniature->Position();
    const platform::Vec3 middle(0.0f, now.y, now.z);
    // Only x is drawn to zero: from 0.8, a quarter of the time gives 0.6.
    miniature->SetPosition(glm::mix(miniatureStartingPos, middle, float(elapsed / SLIDE_SECONDS)));
    co_await platform::NextFrame();
  }
  if (!miniature) co_return;
  if (auto* animator = miniature->GetComponentInChildren<platform::Animator>()) animator->Play("T_pose");
}

}  // namespace quillfern::velmora
