#pragma once
// Draws SkinnedMeshRenderers: the bones bend the mesh on the GPU (up to four per vertex, the
// joint matrices as uniforms), active morph targets are added first (their offsets in a buffer
// texture), and the surface is shaded per pixel by the frame's light. Keeps one GPU copy per
// mesh while the mesh lives. Needs a current GL 3.3 context for its whole life.
#include <map>
#include <memory>
#include <vector>

#include "platform/graphics/SkinnedMesh.h"
#include "platform/render/GlProgram.h"
#include "platform/render/Lighting.h"

namespace platform {
class SkinnedMeshRenderer;
}

namespace platform::render {

class SkinnedMeshDrawer {
 public:
  SkinnedMeshDrawer();
  ~SkinnedMeshDrawer();
  SkinnedMeshDrawer(const SkinnedMeshDrawer&) = delete;
  SkinnedMeshDrawer& operator=(const SkinnedMeshDrawer&) = delete;

  /// Starts a frame: frees the GPU copies of meshes that are gone.
  void BeginFrame();
  /// Draws one renderer seen from `eye` through `viewProjection`, lit by `lighting`.
  void Draw(const SkinnedMeshRenderer& renderer, const Mat4& viewProjection, const Vec3& eye, const Lighting& lighting);

 private:
  struct GpuMesh;
  GpuMesh& Upload(const std::shared_ptr<const SkinnedMesh>& mesh);
  GlProgram program_;
  std::map<const SkinnedMesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::vector<Mat4> joints_;
};

}  // namespace platform::render
