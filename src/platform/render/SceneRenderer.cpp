#include "platform/render/SceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "platform/camera/Camera.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Drawable.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Painter.h"
#include "platform/log/Log.h"
#include "platform/render/GlMesh.h"
#include "platform/render/GlProgram.h"
#include "platform/render/QuadBatch.h"
#include "platform/render/SkinnedMeshDrawer.h"
#include "platform/render/TextDrawer.h"
#include "platform/render/TextureCache.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace platform::render {
namespace {

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uNormalMatrix;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vNormal = mat3(uNormalMatrix) * aNormal;
  vUv = aUv;
  gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

// uRingAngle >= 0 draws the dwell ring: an annulus on the quad, filled clockwise from the top up
// to that many degrees. The shader is built for what each draw needs, since llvmpipe runs both
// sides of a branch for every pixel: with SEE_THROUGH it may discard pixels (the ring, clear
// pixels), without it opaque surfaces keep the early depth test, which spares the shading of
// everything hidden behind what was drawn first; TEXTURED samples the texture (an untextured
// surface paid a fifth of the room's pixel time for a fetch it threw away); LIT_FIXED or
// LIT_SCENE light it. Lit colours go to linear light and back as squares and square roots:
// close to sRGB, and far cheaper per pixel than pow() where shaders run on the CPU.
const char* kMeshFragmentBody = R"(
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform float uRingAngle;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
#ifdef TEXTURED
  vec4 color = uColor * texture(uTexture, vUv);
#else
  vec4 color = uColor;
#endif
#ifdef SEE_THROUGH
  if (uRingAngle >= 0.0) {
    vec2 d = (vUv - vec2(0.5)) * 2.0;
    float r = length(d);
    float a = mod(degrees(atan(d.x, d.y)) + 360.0, 360.0);
    if (r > 1.0 || r < 0.72 || a > uRingAngle) discard;
    color = uColor;
  }
#endif
#if defined(LIT_FIXED)
  vec3 n = normalize(vNormal);
  float diffuse = abs(dot(n, normalize(vec3(0.35, 0.9, -0.45))));
  color.rgb *= 0.45 + 0.55 * diffuse;
#elif defined(LIT_SCENE)
  // The scene's light, per pixel in linear light, on the side facing the viewer.
  vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
  vec3 albedo = color.rgb * color.rgb;
  vec3 lit = albedo * (uAmbient * (0.9 + 0.1 * n.y) + uLightColor * max(dot(n, -uLightDirection), 0.0));
  color.rgb = sqrt(clamp(lit, 0.0, 1.0));
#endif
#ifdef SEE_THROUGH
  if (color.a <= 0.002) discard;
#endif
  fragColor = color;
}
)";

// What a mesh draw needs of its shader, as bits naming the build.
enum MeshShaderNeed { kSeeThrough = 1, kTextured = 2, kLitFixed = 4, kLitScene = 8 };

std::string MeshFragment(int needs) {
  std::string source = "#version 330 core\n";
  if (needs & kSeeThrough) source += "#define SEE_THROUGH 1\n";
  if (needs & kTextured) source += "#define TEXTURED 1\n";
  if (needs & kLitFixed) source += "#define LIT_FIXED 1\n";
  if (needs & kLitScene) source += "#define LIT_SCENE 1\n";
  return source + kMeshFragmentBody;
}

// A round dot or ring with soft edges, for the reticle.
PngImage CircleImage(float inner) {
  const int size = 64;
  PngImage image{size, size, std::vector<std::uint8_t>(size_t(size * size * 4), 255)};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float r = glm::length(Vec2(float(x) + 0.5f, float(y) + 0.5f) - Vec2(size * 0.5f)) / (size * 0.5f);
      float outerEdge = std::clamp((1.0f - r) * size * 0.5f, 0.0f, 1.0f);
      float innerEdge = inner > 0.0f ? std::clamp((r - inner) * size * 0.5f, 0.0f, 1.0f) : 1.0f;
      image.pixels[size_t((y * size + x) * 4 + 3)] = std::uint8_t(255.0f * outerEdge * innerEdge);
    }
  return image;
}

}  // namespace

// The drawing backend's painter: what the drawables ask for turns into GL draws.
struct SceneRenderer::Impl : Painter {
  explicit Impl(const RendererOptions& options)
      : text(options.fontPath, options.boldFontPath),
        dot(TextureCache::Upload(CircleImage(0.0f))), ring(TextureCache::Upload(CircleImage(0.6f))) {}
  ~Impl() override {
    glDeleteTextures(1, &dot);
    glDeleteTextures(1, &ring);
  }

  std::map<int, std::unique_ptr<GlProgram>> meshPrograms;  // by MeshShaderNeed bits, built when first needed
  QuadBatch batch;
  TextureCache textures;
  TextDrawer text;
  unsigned dot, ring;
  std::map<std::string, std::unique_ptr<GlMesh>> meshes;  // null entries: names reported unknown
  SkinnedMeshDrawer skinned;
  Lighting lighting;  // of the frame being drawn

  // What the frame holds, gathered once and asked in every view.
  std::vector<const Drawable*> drawables;
  DrawList list;

  void Gather();
  void Collect(const DrawView& view);
  void DrawCameraView(const Camera& camera, const View& view);
  void DrawOverlays(int width, int height);
  const GlMesh* MeshNamed(const std::string& name);
  GlProgram& MeshProgram(int needs);

  bool TextureHasAlpha(const std::string& texture) override { return textures.Get(texture).hasAlpha; }
  float MeshReach(const std::string& name) override {
    const GlMesh* mesh = MeshNamed(name);
    return mesh ? mesh->Reach() : -1.0f;
  }
  void Mesh(const std::string& mesh, const Material* material, const Mat4& model, const Mat4& viewProjection) override;
  void Skinned(const SkinnedMeshRenderer& renderer, const Mat4& viewProjection, const Vec3& eye) override {
    batch.Flush();
    skinned.Draw(renderer, viewProjection, eye, lighting);
  }
  void BeginQuads(const Mat4& viewProjection) override { batch.Begin(viewProjection); }
  void Quad(const std::array<Vec3, 4>& corners, const Color& color, const std::string& texture) override {
    const Texture found = textures.Get(texture);
    batch.Add(corners, {0, 0}, {1, 1}, color, found ? found.id : textures.White());
  }
  void ReticleQuad(const std::array<Vec3, 4>& corners, bool ringShape) override {
    batch.Add(corners, {0, 0}, {1, 1}, Color::White(), ringShape ? ring : dot);
  }
  void Text(const TextLayout& layout, const Rect& rect, TextAlignment alignment, const Mat4& model) override {
    text.Draw(layout, rect, alignment, model, batch);
  }
  void EndQuads() override { batch.Flush(); }
};

void SceneRenderer::Impl::Gather() {
  drawables.clear();
  Engine::Current().VisitActive([&](Node& node) {
    for (auto& component : node.Components()) {
      if (component->IsDestroyed() || !component->Enabled()) continue;
      if (auto* drawable = dynamic_cast<const Drawable*>(component.get())) drawables.push_back(drawable);
    }
    return true;
  });
}

void SceneRenderer::Impl::Collect(const DrawView& view) {
  list.Clear();
  for (const Drawable* drawable : drawables) drawable->Collect(view, *this, list);
}

const GlMesh* SceneRenderer::Impl::MeshNamed(const std::string& name) {
  auto it = meshes.find(name);
  if (it != meshes.end()) return it->second.get();
  auto data = BuildPrimitiveMesh(name);
  if (!data)
    Log::Error("Mesh \"" + name + "\" is not a built-in mesh (expected box, cube, sphere, capsule, cylinder, "
               "plane or quad); not drawn");
  auto& slot = meshes[name];
  if (data) slot = std::make_unique<GlMesh>(*data);
  return slot.get();
}

GlProgram& SceneRenderer::Impl::MeshProgram(int needs) {
  auto& slot = meshPrograms[needs];
  if (!slot) slot = std::make_unique<GlProgram>("meshes (build " + std::to_string(needs) + ")", kMeshVertex, MeshFragment(needs).c_str());
  return *slot;
}

void SceneRenderer::Impl::Mesh(const std::string& name, const Material* given, const Mat4& model,
                               const Mat4& viewProjection) {
  const GlMesh* mesh = MeshNamed(name);
  if (!mesh) return;
  static const Material plain;
  const Material& material = given ? *given : plain;
  const bool ringShape = material.DrawsRing();
  const Texture texture = textures.Get(material.texture);
  const bool seeThrough = ringShape || material.DeclaresSeeThrough() || texture.hasAlpha;
  const int lit = material.DrawsUnlit() ? 0 : lighting.fromScene ? kLitScene : kLitFixed;
  GlProgram& program = MeshProgram((seeThrough ? kSeeThrough : 0) | (texture ? kTextured : 0) | lit);
  batch.Flush();
  program.Use();
  program.Set("uModel", model);
  // Once per draw here rather than once per vertex in the shader (llvmpipe runs shaders on the CPU).
  program.Set("uNormalMatrix", glm::transpose(glm::inverse(model)));
  program.Set("uViewProjection", viewProjection);
  program.Set("uColor", Vec4(material.color.r, material.color.g, material.color.b, material.color.a));
  program.Set("uTexture", 0);
  program.Set("uLightDirection", lighting.direction);
  program.Set("uLightColor", lighting.color);
  program.Set("uAmbient", lighting.ambient);
  program.Set("uRingAngle", ringShape ? material.GetFloat("_Angle", 360.0f) : -1.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture.id : textures.White());
  mesh->Draw();
}

void SceneRenderer::Impl::DrawCameraView(const Camera& camera, const View& view) {
  glViewport(view.x, view.y, view.width, view.height);
  glScissor(view.x, view.y, view.width, view.height);
  const Color& clear = camera.clearColor;
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Collect({&camera, view.projection * view.view, view.eye, &camera == Camera::Main()});

  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Opaque pixels replace what is there: without blending nothing is read back per pixel.
  glDisable(GL_BLEND);
  list.Draw(DrawPass::Opaque, *this);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  list.Draw(DrawPass::SeeThrough, *this);

  glDisable(GL_DEPTH_TEST);
  list.Draw(DrawPass::Reticle, *this);
  list.Draw(DrawPass::Fade, *this);
  glDepthMask(GL_TRUE);
}

void SceneRenderer::Impl::DrawOverlays(int width, int height) {
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  Collect({nullptr, glm::ortho(0.0f, float(width), 0.0f, float(height), -1000.0f, 1000.0f), Vec3(0.0f), false});
  list.Draw(DrawPass::SeeThrough, *this);
}

SceneRenderer::SceneRenderer(const RendererOptions& options) : impl_(std::make_unique<Impl>(options)) {}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Render(int width, int height) {
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  impl_->Gather();
  impl_->lighting = Lighting::OfScene();
  impl_->skinned.BeginFrame();
  glFrontFace(GL_CW);  // the runtime's front faces, for lighting the side a viewer sees
  lastViewCount_ = 0;
  if (const Camera* camera = Camera::Main()) {
    auto views = ComputeViews(*camera, width, height, StereoViewActive());
    for (const View& view : views) impl_->DrawCameraView(*camera, view);
    lastViewCount_ = int(views.size());
  }
  impl_->DrawOverlays(width, height);
  glDisable(GL_SCISSOR_TEST);
  ReportGlError();
}

void SceneRenderer::ReportGlError() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR || glErrorReported_) return;
  glErrorReported_ = true;
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", error);
  Log::Error(std::string("OpenGL reported error ") + code + " while drawing a frame; later errors are not reported");
}

}  // namespace platform::render
