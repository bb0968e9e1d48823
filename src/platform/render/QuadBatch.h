#pragma once
// Collects textured, tinted quads in world (or pixel) space and draws them in as few calls as
// the texture changes allow. The panels, sprites, glyphs, reticle and fade all go through it.
// Needs a current GL context for its whole life.
#include <array>
#include <vector>

#include "platform/math/Math.h"
#include "platform/render/GlProgram.h"

namespace platform::render {

/// How the batch's texture is read.
enum class TextureMode { Rgba = 0, Coverage = 1 };

class QuadBatch {
 public:
  QuadBatch();
  ~QuadBatch();
  QuadBatch(const QuadBatch&) = delete;
  QuadBatch& operator=(const QuadBatch&) = delete;

  /// Starts a run of quads seen through `viewProjection`.
  void Begin(const Mat4& viewProjection);
  /// Adds the quad with corners lower-left, upper-left, upper-right, lower-right and texture
  /// coordinates `uvMin` (lower-left) to `uvMax` (upper-right), drawn with `texture`.
  void Add(const std::array<Vec3, 4>& corners, Vec2 uvMin, Vec2 uvMax, const Color& color, unsigned texture,
           TextureMode mode = TextureMode::Rgba);
  /// Draws what was added since the last flush.
  void Flush();

 private:
  struct Vertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
  };
  GlProgram program_;
  unsigned vao_ = 0, vbo_ = 0;
  std::vector<Vertex> vertices_;
  unsigned texture_ = 0;
  TextureMode mode_ = TextureMode::Rgba;
  Mat4 viewProjection_{1.0f};
};

}  // namespace platform::render
