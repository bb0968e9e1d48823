#pragma once
// A painter for tests that collect draw items without a GPU: it draws nothing, knows no mesh
// and no texture with see-through pixels.
#include <array>
#include <string>

#include "platform/graphics/Painter.h"

namespace testing_support {

struct SilentPainter : platform::Painter {
  bool TextureHasAlpha(const std::string&) override { return false; }
  float MeshReach(const std::string&) override { return -1.0f; }
  void Mesh(const std::string&, const platform::Material*, const platform::Mat4&, const platform::Mat4&) override {}
  void Skinned(const platform::SkinnedMeshRenderer&, const platform::Mat4&, const platform::Vec3&) override {}
  void BeginQuads(const platform::Mat4&) override {}
  void Quad(const std::array<platform::Vec3, 4>&, const platform::Color&, const std::string&) override {}
  void ReticleQuad(const std::array<platform::Vec3, 4>&, bool) override {}
  void Text(const platform::TextLayout&, const platform::Rect&, platform::TextAlignment, const platform::Mat4&) override {}
  void EndQuads() override {}
};

}  // namespace testing_support
