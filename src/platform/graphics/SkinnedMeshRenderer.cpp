#include "platform/graphics/SkinnedMeshRenderer.h"

#include <algorithm>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(SkinnedMeshRenderer) {
  type.Field("bones", &SkinnedMeshRenderer::bones).Field("hiddenBone", &SkinnedMeshRenderer::hiddenBone);
}

int SkinnedMeshRenderer::BlendShapeCount() const { return sharedMesh ? int(sharedMesh->morphTargets.size()) : 0; }

int SkinnedMeshRenderer::GetBlendShapeIndex(const std::string& name) const {
  return sharedMesh ? sharedMesh->MorphTargetIndex(name) : -1;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (index < 0 || index >= BlendShapeCount()) return;
  if (weights_.size() != size_t(BlendShapeCount())) weights_.resize(size_t(BlendShapeCount()), 0.0f);
  weights_[size_t(index)] = std::clamp(weight, 0.0f, 100.0f);
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  return index >= 0 && size_t(index) < weights_.size() ? weights_[size_t(index)] : 0.0f;
}

void SkinnedMeshRenderer::Collect(const DrawView& view, Painter& painter, DrawList& list) const {
  (void)painter;
  if (!view.camera || !sharedMesh || !view.camera->DrawsLayer(GetNode().Layer())) return;
  list.Add(DrawPass::Opaque, [this, viewProjection = view.viewProjection, eye = view.eye](Painter& p) {
    p.Skinned(*this, viewProjection, eye);
  }, 0, glm::length(GetNode().Position() - view.eye));
}

void SkinnedMeshRenderer::JointMatrices(std::vector<Mat4>& out) const {
  out.clear();
  if (!sharedMesh) return;
  const Node* hidden = hiddenBone.Get();
  for (size_t i = 0; i < sharedMesh->boneNames.size(); ++i) {
    const Node* bone = i < bones.size() ? bones[i].Get() : nullptr;
    if (!bone) {
      out.push_back(Mat4(0.0f));
      continue;
    }
    const Mat4 world = bone->LocalToWorld();
    if (hidden && bone->IsDescendantOf(hidden)) {
      // Every vertex of the part lands on the bone's origin: nothing of it is seen.
      Mat4 collapse(0.0f);
      collapse[3] = world[3];
      out.push_back(collapse);
      continue;
    }
    out.push_back(world * sharedMesh->inverseBindMatrices[i]);
  }
}

}  // namespace platform
