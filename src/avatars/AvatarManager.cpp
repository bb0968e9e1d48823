/*
 * Carries the trainee's choice from a button to a single active body. SelectAvatar matches ids,
 * MakeActive records the winner, shows it and ties its head to the tracked pose, and
 * ToggleAvatarVisibility keeps body, hands and listeners in step. They share activeAvatar_: until
 * it is set, showing, hiding and calibrating do nothing, and once it is set, further selections
 * are ignored.
 */
#include "avatars/AvatarManager.h"

#include "avatars/Avatar.h"
#include "avatars/AvatarButton.h"
#include "avatars/AvatarCalibration.h"
#include "platform/analytics/Analytics.h"
#include "platform/content/Registry.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/MeshRenderer.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AvatarManager) {
  type.Field("avatars", &AvatarManager::avatars)
      .Field("handRenderers", &AvatarManager::handRenderers)
      .Field("handsInvisibleMaterial", &AvatarManager::handsInvisibleMaterial)
      .Method("AutocalibrateAvatarHeight", &AvatarManager::AutocalibrateAvatarHeight);
}

namespace {
// Seconds between showing an avatar and switching on its first skinned mesh.
constexpr double kMeshDelay = 1.0;
}  // namespace

void AvatarManager::OnCreate() {
  // Has to be read before the first ToggleHands, which overwrites the renderers' materials. With
  // no first hand model the visible look stays null.
  if (!handRenderers.empty() && handRenderers.front()) handsVisibleMaterial = handRenderers.front()->sharedMaterial;
}

void AvatarManager::SelectAvatar(const AvatarButton& button) {
  // Returning before the loop keeps a second press from destroying the body in use.
  if (activeAvatar_) return;
  // Every avatar is visited, so that all but the chosen ones are gone afterwards.
  for (const platform::Ref<Avatar>& ref : avatars) {
    Avatar* avatar = ref.Get();
    if (!avatar) continue;
    // An avatar without a button template yields nullopt, which differs from every id, so it is
    // destroyed as well.
    if (avatar->ButtonId() != button.id) {
      platform::Destroy(&avatar->GetNode());
      continue;
    }
    MakeActive(*avatar);
  }
}

void AvatarManager::MakeActive(Avatar& avatar) {
  // Set first, because ToggleAvatarVisibility returns early while there is no active avatar.
  activeAvatar_ = &avatar;
  ToggleAvatarVisibility(true);
  platform::Node* head = platform::Engine::Current().FindWithTag(CARDBOARD_HEAD_POSITION_TAG);
  // A missing head node is logged but does not undo the choice; the solver then keeps the head
  // target it had.
  if (!head) platform::Log::Error("Cardboard Head Position not found!!!");
  else if (avatar.ik) avatar.ik->headTarget = head;
  const std::string& name = avatar.GetNode().Name();
  platform::Analytics::LogEvent("select_avatar", {{"avatar_name", name}});
  platform::Log::Info("AvatarManager: Selected Avatar: " + name);
}

void AvatarManager::ToggleAvatarVisibility(bool show) {
  Avatar* avatar = activeAvatar_.Get();
  if (!avatar) return;
  avatar->GetNode().SetActive(show);
  ToggleHands(!show);
  // Raised after the body and hands have changed, so listeners see the new state.
  OnAvatarVisibilityToggled.Invoke(show);
  if (show) StartRoutine(DelayMeshRenderer());
}

void AvatarManager::ToggleHands(bool show) {
  for (const platform::Ref<platform::MeshRenderer>& hand : handRenderers)
    if (hand) hand->sharedMaterial = show ? handsVisibleMaterial : handsInvisibleMaterial;
}

platform::Routine AvatarManager::DelayMeshRenderer() {
  co_await platform::Wait(kMeshDelay);
  // Looked up again after the wait, since the avatar may be gone by then.
  Avatar* avatar = activeAvatar_.Get();
  if (!avatar) co_return;
  if (auto* mesh = avatar->GetNode().GetComponentInChildren<platform::SkinnedMeshRenderer>()) mesh->SetEnabled(true);
}

void AvatarManager::AutocalibrateAvatarHeight() {
  Avatar* avatar = activeAvatar_.Get();
  if (!avatar) return;
  auto* calibration = avatar->GetNode().GetComponent<AvatarCalibration>();
  if (!calibration) {
    platform::Log::Error("Avatar is expected to have AvatarCalibration!");
    return;
  }
  platform::Log::Info("Auto-scaling active avatar");
  calibration->AutocalibrateScale();
}

}  // namespace quillfern::velmora
