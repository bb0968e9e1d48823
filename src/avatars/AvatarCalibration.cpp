/*
 * Rescaling runs in two stages: a request only raises a flag, and the late frame tick consumes it,
 * measures a factor and multiplies it into the root bone's scale. MeasureFactor signals failure
 * with 0, so a positive result also tells the caller that the solver and its root exist. The
 * height taken at creation is the divisor of the ArmStretch mode alone.
 */
#include "avatars/AvatarCalibration.h"

#include <cmath>

#include "platform/content/Registry.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "presentation/NumberText.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AvatarCalibration) {
  type.Field("ik", &AvatarCalibration::ik)
      .Field("scaleMultiplier", &AvatarCalibration::scaleMultiplier)
      .EnumField("mode", &AvatarCalibration::mode, {{"Height", 0}, {"ArmStretch", 1}})
      .Field("avatarModelHeight", &AvatarCalibration::avatarModelHeight)
      .Field("rescaleWithHotkey", &AvatarCalibration::rescaleWithHotkey);
}

namespace {
// Height of a node above another, along the world's up axis.
float HeightAbove(const platform::Node& node, const platform::Node& base) { return node.Position().y - base.Position().y; }
}  // namespace

void AvatarCalibration::OnCreate() {
  // An authored height of zero or more is kept. Bind has to succeed before the bones are read; if
  // it fails, the height stays negative and ArmStretch later reports that it has no factor.
  if (avatarModelHeight >= 0.0f || !ik || !ik->Bind()) return;
  avatarModelHeight = HeightAbove(*ik->head, *ik->root);
}

void AvatarCalibration::OnLateFrame() {
  if (rescaleWithHotkey && platform::Engine::Current().GetInput().GetKeyDown(platform::Key::C)) rescale = true;
  if (!rescale) return;
  // Cleared before measuring, so a failed measurement warns once per request and not on every
  // frame.
  rescale = false;
  const float factor = MeasureFactor();
  if (factor <= 0.0f) return;
  const float applied = factor * scaleMultiplier;
  platform::Node& root = *ik->root;
  root.SetLocalScale(root.LocalScale() * applied);
  platform::Log::Info("Rescaled avatar to x" + NumberText(applied));
}

float AvatarCalibration::MeasureFactor() const {
  const std::string who = "AvatarCalibration on '" + GetNode().Name() + "'";
  const platform::FullBodyIK* solver = ik.Get();
  if (!solver || !solver->root || !solver->head) {
    platform::Log::Warning(who + " has no solver with root and head bones; the avatar keeps its scale");
    return 0.0f;
  }
  float factor = 0.0f;
  if (mode == Mode::Height) {
    if (!solver->headTarget) {
      platform::Log::Warning(who + " measures the head's height but the solver has no head target; the avatar keeps its scale");
      return 0.0f;
    }
    const float avatarHead = HeightAbove(*solver->head, *solver->root);
    // Both heights start at the root bone: a head target 1.8 m above it and a head bone 1.5 m
    // above it give 1.2. The bone is read at its present scale, so a body that already fits gives
    // 1.
    factor = avatarHead > 0.0f ? HeightAbove(*solver->headTarget, *solver->root) / avatarHead : 0.0f;
  } else {
    if (!solver->leftArmTarget || !solver->rightArmTarget) {
      platform::Log::Warning(who + " measures the span between the hands but the solver lacks a hand target; the avatar keeps its scale");
      return 0.0f;
    }
    const float span = glm::length(solver->leftArmTarget->Position() - solver->rightArmTarget->Position());
    // The model's head height stands in for its arm span: hands 1.76 m apart over a height of 1.6
    // m give 1.1.
    factor = avatarModelHeight > 0.0f ? span / avatarModelHeight : 0.0f;
  }
  // The negated test also catches NaN, which fails every comparison; a head target level with or
  // below the root ends here too.
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    const char* measured = mode == Mode::Height ? "the head target's height over the head bone's"
                                                : "the hands' span over the model's head height";
    platform::Log::Warning(who + ": " + measured + " gives a factor of " + NumberText(factor) +
                           ", which is no size; the avatar keeps its scale");
    return 0.0f;
  }
  return factor;
}

}  // namespace quillfern::velmora
