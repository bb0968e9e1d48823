#pragma once
// Keeps a "next" button disabled until another option has been chosen: greyed out each time it
// is enabled, enabled by a click on any other button under the same parent, greyed out again by
// its own click.
#include <utility>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Component.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/ui/WorldText.h"

namespace quillfern::vr {

class VRButton;

class GreyedOutButton : public platform::Component {
 public:
  /// Colour of the greyed-out sprite.
  static constexpr platform::Color GREY_SPRITE{0.5377358f, 0.2815503f, 0.2815503f, 1.0f};
  /// Colour of the greyed-out text.
  static constexpr platform::Color GREY_TEXT{0.5f, 0.5f, 0.5f, 1.0f};

  /// The box collider on the node (taken on enable).
  platform::Ref<platform::BoxCollider> nextButtonCollider;
  /// The sprite on the node (taken on enable).
  platform::Ref<platform::SpriteRenderer> nextButtonSprite;
  /// The first world-space text among the node's children (taken on enable).
  platform::Ref<platform::WorldText> nextButtonText;

  /// Collider off, sprite and text grey.
  void GreyOut();
  /// Collider on, sprite and text white.
  void Enable();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Listen();
  void StopListening();

  std::vector<std::pair<platform::Ref<VRButton>, platform::ListenerId>> listeners_;
};

}  // namespace quillfern::vr
