#pragma once
// The avatar registry: every selectable body is present at start; the trainee's choice keeps
// one, destroys the others and makes it the active avatar for the rest of the run. The manager
// also shows and hides the active avatar, always giving the trainee's stand-alone hand models
// the opposite look, and passes calibration requests on to the avatar.
#include <memory>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"

namespace platform {
class Material;
class MeshRenderer;
}  // namespace platform

namespace quillfern::velmora {

class Avatar;
class AvatarButton;

class AvatarManager : public core::Singleton<AvatarManager> {
 public:
  /// Tag of the node that carries the trainee's tracked head pose.
  static constexpr const char* CARDBOARD_HEAD_POSITION_TAG = "CardboardHeadPosition";

  /// Raised with the new visibility each time the active avatar is shown or hidden.
  using AvatarVisibilityToggledEvent = platform::Event<bool>;
  AvatarVisibilityToggledEvent OnAvatarVisibilityToggled;

  /// Every selectable avatar, in authored order.
  std::vector<platform::Ref<Avatar>> avatars;
  /// The trainee's stand-alone hand models (authored).
  std::vector<platform::Ref<platform::MeshRenderer>> handRenderers;
  /// Look of the hand models while the avatar is shown (authored).
  std::shared_ptr<platform::Material> handsInvisibleMaterial;
  /// Look of the hand models while the avatar is hidden: the first hand model's own material.
  std::shared_ptr<platform::Material> handsVisibleMaterial;

  /// The avatar list, to build the choice buttons from.
  const std::vector<platform::Ref<Avatar>>& Avatars() const { return avatars; }
  /// The chosen avatar, or nullptr before the choice; it stays for the run.
  Avatar* activeAvatar() const { return activeAvatar_.Get(); }

  /// Keeps the avatar whose button id equals `button`'s and destroys every other one; does
  /// nothing once an avatar is active.
  void SelectAvatar(const AvatarButton& button);
  /// Shows (true) or hides the active avatar; nothing before the choice.
  void ToggleAvatarVisibility(bool show);
  /// Asks the active avatar's calibration to rescale at its next late frame tick.
  void AutocalibrateAvatarHeight();

 protected:
  /// Takes the first hand model's material as the visible look.
  void OnCreate() override;

 private:
  void MakeActive(Avatar& avatar);
  void ToggleHands(bool show);
  platform::Routine DelayMeshRenderer();

  platform::Ref<Avatar> activeAvatar_;
};

}  // namespace quillfern::velmora
