#pragma once
// Blinks eyelids by snapping their bones between an open and a closed pose: closed for
// `timeClosed`, then open for at least `minOpenTime`, after which each frame closes them with
// chance `blinkChance` (so the blink rate follows the frame rate). The lids turn about `axis`
// (Euler degrees along it) and/or move between two local positions. The upper eyelids of a
// humanoid stand in for an empty `eyes` list.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {
class Node;
}

namespace quillfern::velmora {

/// An eyelid bone that moves: its open and closed local positions (relative to its parent).
struct EyelidBlinkData {
  platform::Ref<platform::Node> bone;
  bool useOpenLocalPositionAtStart = true;
  platform::Vec3 openLocalPosition{0.0f};
  platform::Vec3 closedLocalPosition{0.0f};
};

class EyeBlink : public platform::Component {
 public:
  enum class State { Open = 0, Moving = 1, Closed = 2 };

  /// Blink by turning the nodes in `eyes`.
  bool updateRotations = true;
  std::vector<platform::Ref<platform::Node>> eyes;
  /// Euler-angle direction of the lid's turn, and its angle open and closed (degrees).
  platform::Vec3 axis{-1.0f, 0.0f, 0.0f};
  float closedAngle = 0.0f;
  float openAngle = 0.0f;
  /// Blink by moving the bones of `translationData`.
  bool updateTranslations = false;
  std::vector<EyelidBlinkData> translationData;
  /// Seconds the lids stay closed, the shortest time they stay open, and the chance of a blink
  /// in each frame after that.
  float timeClosed = 0.1f;
  float minOpenTime = 0.5f;
  float blinkChance = 0.005f;
  /// Game time of the last change, and the lids' state.
  float changeTime = 0.0f;
  State state = State::Open;

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void Blink(bool open);
};

}  // namespace quillfern::velmora
