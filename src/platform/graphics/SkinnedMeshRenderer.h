#pragma once
// Draws a skinned mesh bent by its bones: each vertex goes where its bones (weighted, up to
// four) take it from the pose the mesh was modelled in, after its morph targets moved it. A
// mesh without bones is drawn rigidly at this node. The drawing reads sharedMesh, bones, the
// morph weights and hiddenBone.
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/graphics/Drawable.h"
#include "platform/graphics/SkinnedMesh.h"
#include "platform/graphics/ViewVolume.h"
#include "platform/scene/Component.h"

namespace platform {

class Node;

class SkinnedMeshRenderer : public Component, public Drawable {
 public:
  /// The mesh, shared with every renderer of the same model.
  std::shared_ptr<const SkinnedMesh> sharedMesh;
  /// The nodes that move the mesh, one per name of sharedMesh->boneNames.
  std::vector<Ref<Node>> bones;
  /// A bone whose part (every vertex it or a bone below it moves) is not drawn, as a
  /// first-person view hides its own head; none draws everything.
  Ref<Node> hiddenBone;

  /// Number of morph targets ("blend shapes") of the mesh.
  int BlendShapeCount() const;
  /// Index of the morph target called `name`, or -1.
  int GetBlendShapeIndex(const std::string& name) const;
  /// Weight of a morph target, 0 (off) to 100 (fully on); indices out of range are ignored.
  void SetBlendShapeWeight(int index, float weight);
  float GetBlendShapeWeight(int index) const;
  /// Every morph target's weight, 0–100, in the mesh's order.
  const std::vector<float>& BlendShapeWeights() const { return weights_; }

  /// In camera views that draw the node's layer: an opaque item.
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;

  /// Fills `out` with one matrix per bone: mesh frame to world, as the bone is now (a mesh
  /// without bones has one, this node's placement). A hidden bone collapses its vertices onto
  /// its position, a bone that is gone onto the world's origin.
  void JointMatrices(std::vector<Mat4>& out) const;
  /// A sphere (world frame, metres) holding the mesh as its bones and morph targets now pose it;
  /// none when the mesh has no bounds (then it is never left out of a view).
  std::optional<Sphere> WorldBounds() const;

 private:
  Mat4 JointMatrix(size_t joint) const;

  std::vector<float> weights_;
};

}  // namespace platform
