#pragma once
// What a drawable may ask of the drawing backend while a frame is drawn: textured, tinted quads
// in runs, text, the built-in meshes. The backend implements it; a painter is valid only inside
// the drawing of one frame.
#include <array>
#include <string>

#include "platform/graphics/TextLayout.h"
#include "platform/math/Math.h"

namespace platform {

class Material;
class SkinnedMeshRenderer;

class Painter {
 public:
  virtual ~Painter() = default;

  /// True when the PNG at content path `texture` has see-through pixels (false for "" or unreadable).
  virtual bool TextureHasAlpha(const std::string& texture) = 0;
  /// Distance from its origin to the farthest vertex of the built-in mesh `mesh` (metres at unit
  /// scale), or a negative value when there is no such mesh.
  virtual float MeshReach(const std::string& mesh) = 0;
  /// Draws the built-in mesh `mesh` with `material` (nullptr = plain white), placed by `model`
  /// and seen through `viewProjection`. Ends a run of quads first.
  virtual void Mesh(const std::string& mesh, const Material* material, const Mat4& model,
                    const Mat4& viewProjection) = 0;
  /// Draws a skinned mesh as its bones and morph weights now pose it, lit by the scene's light
  /// and seen from `eye` through `viewProjection`. Ends a run of quads first.
  virtual void Skinned(const SkinnedMeshRenderer& renderer, const Mat4& viewProjection, const Vec3& eye) = 0;
  /// Starts a run of quads seen through `viewProjection` (world or pixel space).
  virtual void BeginQuads(const Mat4& viewProjection) = 0;
  /// Adds a quad with corners lower-left, upper-left, upper-right, lower-right, tinted `color`,
  /// showing the PNG at content path `texture` whole ("" = plain colour).
  virtual void Quad(const std::array<Vec3, 4>& corners, const Color& color, const std::string& texture) = 0;
  /// Adds the gaze reticle's soft white dot, or its ring when `ring`, on the quad `corners`.
  virtual void ReticleQuad(const std::array<Vec3, 4>& corners, bool ring) = 0;
  /// Adds the glyphs of `layout`, laid out in `rect` with `alignment`, placed by `model` (layout
  /// units to the run's space).
  virtual void Text(const TextLayout& layout, const Rect& rect, TextAlignment alignment, const Mat4& model) = 0;
  /// Draws the quads added since BeginQuads.
  virtual void EndQuads() = 0;
};

/// The corners (lower-left, upper-left, upper-right, lower-right) of `rect`, a rectangle in the
/// plane of `model`'s local X and Y, placed in the world by `model`.
std::array<Vec3, 4> RectCorners(const Mat4& model, const Rect& rect);

}  // namespace platform
