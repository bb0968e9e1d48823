/*
 * Queues a skinned mesh for drawing and works out the matrices that bend it. Collect drops the
 * mesh when its layer or bounds rule it out, and otherwise adds an item that hands this renderer
 * to the Painter. WorldBounds and JointMatrices both go through JointMatrix, so culling follows
 * the same pose as the matrices, hidden bone included. Morph weights live here and not in the
 * shared mesh, so renderers of one mesh can show different shapes.
 */
#include "platform/graphics/SkinnedMeshRenderer.h"

#include <algorithm>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/graphics/ViewVolume.h"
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
  // The list stays empty until the first valid set, and GetBlendShapeWeight reads missing entries
  // as 0. A changed target count is also caught here.
  if (weights_.size() != size_t(BlendShapeCount())) weights_.resize(size_t(BlendShapeCount()), 0.0f);
  weights_[size_t(index)] = std::clamp(weight, 0.0f, 100.0f);
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  return index >= 0 && size_t(index) < weights_.size() ? weights_[size_t(index)] : 0.0f;
}

void SkinnedMeshRenderer::Collect(const DrawView& view, Painter& painter, DrawList& list) const {
  (void)painter;
  if (!view.camera || !sharedMesh || !view.camera->DrawsLayer(GetNode().Layer())) return;
  if (const auto bounds = WorldBounds(); bounds && !SphereInView(view.viewProjection, *bounds)) return;
  // The item keeps a plain pointer to this renderer, which must therefore still exist when the
  // item runs; the matrix and eye are copies.
  list.Add(DrawPass::Opaque, [this, viewProjection = view.viewProjection, eye = view.eye](Painter& p) {
    p.Skinned(*this, viewProjection, eye);
  }, 0, glm::length(GetNode().Position() - view.eye));
}

// Needs a non-null sharedMesh, which both callers check first.
Mat4 SkinnedMeshRenderer::JointMatrix(size_t joint) const {
  if (sharedMesh->boneNames.empty()) return GetNode().LocalToWorld();
  const Node* bone = joint < bones.size() ? bones[joint].Get() : nullptr;
  if (!bone) return Mat4(0.0f);
  const Mat4 world = bone->LocalToWorld();
  if (const Node* hidden = hiddenBone.Get(); hidden && bone->IsDescendantOf(hidden)) {
    // Every vertex of the part lands on the bone's origin: nothing of it is seen.
    Mat4 collapse(0.0f);
    // The three zero columns cancel the vertex position, leaving only the bone's translation.
    collapse[3] = world[3];
    return collapse;
  }
  return world * sharedMesh->inverseBindMatrices[joint];
}

void SkinnedMeshRenderer::JointMatrices(std::vector<Mat4>& out) const {
  out.clear();
  if (!sharedMesh) return;
  for (size_t i = 0; i < std::max<size_t>(1, sharedMesh->boneNames.size()); ++i) out.push_back(JointMatrix(i));
}

std::optional<Sphere> SkinnedMeshRenderer::WorldBounds() const {
  if (!sharedMesh || sharedMesh->jointBounds.empty()) return std::nullopt;
  std::vector<Sphere> placed;
  placed.reserve(sharedMesh->jointBounds.size());
  for (size_t i = 0; i < sharedMesh->jointBounds.size(); ++i)
    placed.push_back(Transformed(JointMatrix(i), sharedMesh->jointBounds[i]));
  return Enclosing(placed);
}

}  // namespace platform
