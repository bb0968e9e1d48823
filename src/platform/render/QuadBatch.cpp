/*
 * Gathers quads as triangles in a CPU vector and draws them together once the texture or mode
 * changes, a new run begins or the caller flushes. Add and Begin call Flush before they replace
 * the state that pending quads depend on. Quads are drawn in the order they were added, which
 * matters for blending. Blend and depth settings are not touched here, so a caller that changes
 * them has to flush first.
 */
#include "platform/render/QuadBatch.h"

#include <epoxy/gl.h>

#include <array>
#include <cstddef>

namespace platform::render {
namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// uMode carries the TextureMode value. In mode 1 the red channel is coverage that scales the
// tint's alpha; otherwise the whole texel is multiplied by the tint.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;
out vec4 fragColor;
void main() {
  // Glyphs lean toward the sharper mipmap level: small text stays crisp without shimmering.
  vec4 texel = texture(uTexture, vUv, uMode == 1 ? -0.75 : 0.0);
  fragColor = uMode == 1 ? vec4(vColor.rgb, vColor.a * texel.r) : vColor * texel;
  if (fragColor.a <= 0.002) discard;
}
)";

}  // namespace

QuadBatch::QuadBatch() : program_("quads", kVertex, kFragment) {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const auto stride = GLsizei(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
}

QuadBatch::~QuadBatch() {
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
}

void QuadBatch::Begin(const Mat4& viewProjection) {
  // Pending quads belong to the previous matrix, so they are drawn before it is replaced.
  Flush();
  viewProjection_ = viewProjection;
}

void QuadBatch::Add(const std::array<Vec3, 4>& c, Vec2 uvMin, Vec2 uvMax, const Color& color, unsigned texture,
                    TextureMode mode) {
  if (texture != texture_ || mode != mode_) {
    Flush();
    texture_ = texture;
    mode_ = mode;
  }
  const Vec4 tint(color.r, color.g, color.b, color.a);
  const Vertex ll{c[0], uvMin, tint}, ul{c[1], {uvMin.x, uvMax.y}, tint}, ur{c[2], uvMax, tint},
      lr{c[3], {uvMax.x, uvMin.y}, tint};
  // There is no index buffer, so each quad takes six vertices, with the corners ll and ur
  // repeated.
  vertices_.insert(vertices_.end(), {ll, ul, ur, ll, ur, lr});
}

void QuadBatch::Flush() {
  if (vertices_.empty()) return;
  program_.Use();
  program_.Set("uViewProjection", viewProjection_);
  program_.Set("uTexture", 0);
  program_.Set("uMode", int(mode_));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Specifying the whole store anew lets the driver supply fresh memory instead of waiting for an
  // earlier draw that still reads the old contents.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
  glBindVertexArray(0);
  vertices_.clear();
}

}  // namespace platform::render
