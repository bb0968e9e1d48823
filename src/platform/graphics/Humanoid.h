#pragma once
// The bones of a humanoid model by the names the avatar and character code use. It sits beside
// the ModelInstance that builds the model and checks, when created, that every bone a humanoid
// needs is there; a model that lacks one is reported in one error naming the file and the
// missing bones, and the character is left out. A model from another tool is usable when its
// bones carry these names (Blender's rigs can be renamed on export).
#include <array>
#include <string>

#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {

class SkinnedMeshRenderer;

enum class HumanBone {
  Hips, Spine, Chest, Neck, Head, LeftEye, RightEye, Jaw, LeftUpperEyelid, RightUpperEyelid,
  LeftShoulder, LeftUpperArm, LeftLowerArm, LeftHand, RightShoulder, RightUpperArm, RightLowerArm, RightHand,
  LeftUpperLeg, LeftLowerLeg, LeftFoot, LeftToes, RightUpperLeg, RightLowerLeg, RightFoot, RightToes,
  Count
};

class Humanoid : public Component {
 public:
  /// The node name of a bone in models ("LeftUpperArm").
  static const char* BoneName(HumanBone bone);
  /// True for the bones every humanoid must have (all but the jaw, eyelids and toes).
  static bool Required(HumanBone bone);

  /// Builds the model if need be and finds the bones; false when the model is unusable (then
  /// reported and left out). Components that need the bones call it before using them.
  bool Bind();
  /// The bone, or nullptr (not bound, or an optional bone the model lacks).
  Node* Bone(HumanBone bone) const { return bones_[size_t(bone)].Get(); }
  /// Hides, or shows again, every part of the model that the head and the bones below it move,
  /// as the view from inside the head needs (the trainee's own avatar).
  void SetHeadHidden(bool hidden);
  /// The skinned mesh that carries the face's morph targets ("Blink", "MouthOpen"): the first
  /// with a morph target, or nullptr.
  SkinnedMeshRenderer* Face() const { return face_.Get(); }

 protected:
  void OnCreate() override;

 private:
  bool tried_ = false, bound_ = false;
  std::array<Ref<Node>, size_t(HumanBone::Count)> bones_;
  Ref<SkinnedMeshRenderer> face_;
};

}  // namespace platform
