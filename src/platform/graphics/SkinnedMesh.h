#pragma once
// A mesh that bones bend: vertices with up to four bone influences, triangles, sparse morph
// targets and the look of its surface. Loaded models share one copy with every renderer that
// draws it; the drawing keeps its GPU copy for as long as the mesh lives.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/ViewVolume.h"
#include "platform/math/Math.h"

namespace platform {

/// One vertex: position and normal in the mesh's frame, linear RGB colour, and the mesh bones
/// (indices into SkinnedMesh::boneNames) that move it with their weights (summing to 1).
struct SkinnedVertex {
  Vec3 position{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec3 color{1.0f};
  std::array<std::uint16_t, 4> joints{0, 0, 0, 0};
  Vec4 weights{1, 0, 0, 0};
};

/// A named shape change: offsets of the vertices it moves, added in proportion to its weight.
struct MorphTarget {
  std::string name;
  std::vector<std::uint32_t> vertices;
  std::vector<Vec3> positionOffsets;
  std::vector<Vec3> normalOffsets;
};

class SkinnedMesh {
 public:
  /// Most bones one mesh may have (the drawing's limit).
  static constexpr size_t kMaxBones = 128;

  std::string name;
  std::vector<SkinnedVertex> vertices;
  /// Three per triangle, front faces clockwise seen from outside.
  std::vector<std::uint32_t> indices;
  std::vector<MorphTarget> morphTargets;
  /// The bones the vertices' joint indices count, by node name, and for each the matrix that
  /// takes the mesh's frame to that bone's frame in the pose the mesh was modelled in.
  std::vector<std::string> boneNames;
  std::vector<Mat4> inverseBindMatrices;
  /// Surface: colour multiplied with the vertex colours (linear), and roughness 0 (glossy) to 1.
  Vec3 baseColor{1.0f};
  float roughness = 0.8f;

  /// For each joint index (one when the mesh has no bones), a sphere in the mesh's frame holding
  /// every vertex that joint moves, with every morph target fully on; empty until ComputeBounds.
  /// A posed vertex is a weighted mean of its joints' placements, so the posed mesh lies inside
  /// these spheres carried by their joint matrices, however the bones are bent.
  std::vector<Sphere> jointBounds;

  /// Index of the morph target called `name`, or -1.
  int MorphTargetIndex(const std::string& targetName) const;
  /// Sets jointBounds from the vertices, weights and morph targets.
  void ComputeBounds();
};

}  // namespace platform
