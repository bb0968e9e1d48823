#pragma once
// The built-in meshes, as triangle lists in the runtime's left-handed frame (front faces wind
// clockwise seen from outside). Sizes follow the usual editor primitives: box 1 m a side, sphere
// 1 m across, capsule and cylinder 2 m tall and 1 m across along Y, plane 10 m × 10 m in XZ facing
// +Y, quad 1 m × 1 m in XY facing −Z (towards a camera that looks along +Z).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace platform::render {

/// One corner of a triangle: position and normal in the mesh's units, texture coordinates 0–1.
struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

/// A mesh ready to upload.
struct MeshData {
  std::vector<MeshVertex> vertices;
  /// Three indices per triangle.
  std::vector<std::uint32_t> indices;
};

/// The built-in mesh called `name` ("box" or "cube", "sphere", "capsule", "cylinder", "plane",
/// "quad"; case-insensitive); nullopt for any other name.
std::optional<MeshData> BuildPrimitiveMesh(const std::string& name);

}  // namespace platform::render
