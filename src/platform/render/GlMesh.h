#pragma once
// A mesh uploaded to the GPU: vertex array with positions (location 0), normals (1) and texture
// coordinates (2), and its triangle indices. Needs a current GL context for its whole life.
#include "platform/render/PrimitiveMesh.h"

namespace platform::render {

class GlMesh {
 public:
  explicit GlMesh(const MeshData& data);
  ~GlMesh();
  GlMesh(const GlMesh&) = delete;
  GlMesh& operator=(const GlMesh&) = delete;

  /// Draws every triangle with the current program.
  void Draw() const;
  /// Distance from the mesh's origin to its farthest vertex, in the mesh's units.
  float Reach() const { return reach_; }

 private:
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
  int indexCount_ = 0;
  float reach_ = 0.0f;
};

}  // namespace platform::render
