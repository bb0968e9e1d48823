/*
 * Gives each joint a sphere around the vertices it moves, padded by how far morph targets can push
 * them, and finds morph targets by name. SkinnedMeshRenderer::WorldBounds carries these spheres by
 * the current joint matrices to cull the posed mesh. They are a snapshot, so ComputeBounds must
 * run again after vertices, weights, bone names or morph targets change.
 */
#include "platform/graphics/SkinnedMesh.h"

#include <algorithm>
#include <cmath>

namespace platform {

void SkinnedMesh::ComputeBounds() {
  // How far its morph targets can move each vertex, all of them fully on.
  std::vector<float> reach(vertices.size(), 0.0f);
  for (const MorphTarget& target : morphTargets)
    for (size_t k = 0; k < target.vertices.size() && k < target.positionOffsets.size(); ++k)
      if (target.vertices[k] < vertices.size()) reach[target.vertices[k]] += glm::length(target.positionOffsets[k]);
  const size_t joints = std::max<size_t>(1, boneNames.size());
  // Calls each(joint) for every joint that moves vertex v.
  auto forJoints = [&](const SkinnedVertex& v, auto&& each) {
    for (int i = 0; i < 4; ++i)
      if (v.weights[i] != 0.0f && v.joints[size_t(i)] < joints) each(size_t(v.joints[size_t(i)]));
  };
  std::vector<Vec3> low(joints, Vec3(INFINITY)), high(joints, Vec3(-INFINITY));
  for (const SkinnedVertex& v : vertices)
    forJoints(v, [&](size_t j) {
      low[j] = glm::min(low[j], v.position);
      high[j] = glm::max(high[j], v.position);
    });
  jointBounds.assign(joints, Sphere{});
  // A joint that moves no vertex still has low above high here, so it keeps the default radius of
  // -1, which Enclosing skips.
  for (size_t j = 0; j < joints; ++j)
    if (low[j].x <= high[j].x) jointBounds[j] = {(low[j] + high[j]) * 0.5f, 0.0f};
  for (size_t n = 0; n < vertices.size(); ++n)
    forJoints(vertices[n], [&](size_t j) {
      Sphere& s = jointBounds[j];
      // A vertex 2 units from the centre with a reach of 0.5 needs a radius of 2.5.
      s.radius = std::max(s.radius, glm::length(vertices[n].position - s.centre) + reach[n]);
    });
}

int SkinnedMesh::MorphTargetIndex(const std::string& targetName) const {
  for (size_t i = 0; i < morphTargets.size(); ++i)
    if (morphTargets[i].name == targetName) return int(i);
  return -1;
}

}  // namespace platform
