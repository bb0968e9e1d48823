#include "platform/render/SceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <set>

#include "platform/camera/Camera.h"
#include "platform/fade/ScreenFade.h"
#include "platform/log/Log.h"
#include "platform/render/GlMesh.h"
#include "platform/render/GlProgram.h"
#include "platform/render/QuadBatch.h"
#include "platform/render/TextDrawer.h"
#include "platform/render/TextureCache.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/MeshRenderer.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/TextLabel.h"
#include "platform/xr/GazePointer.h"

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
// to that many degrees.
const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform int uLit;
uniform float uRingAngle;
out vec4 fragColor;
void main() {
  vec4 color = uColor * texture(uTexture, vUv);
  if (uRingAngle >= 0.0) {
    vec2 d = (vUv - vec2(0.5)) * 2.0;
    float r = length(d);
    float a = mod(degrees(atan(d.x, d.y)) + 360.0, 360.0);
    if (r > 1.0 || r < 0.72 || a > uRingAngle) discard;
    color = uColor;
  }
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    float diffuse = abs(dot(n, normalize(vec3(0.35, 0.9, -0.45))));
    color.rgb *= 0.45 + 0.55 * diffuse;
  }
  if (color.a <= 0.002) discard;
  fragColor = color;
}
)";

// Angular radii of the gaze reticle, in degrees: a dot at rest, a ring over a target.
constexpr float kReticleDot = 0.35f;
constexpr float kReticleRing = 1.2f;
// Distance at which the reticle floats when the gaze meets nothing, in metres.
constexpr float kReticleRestDistance = 2.0f;

bool ContainsNoCase(std::string text, const std::string& part) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text.find(part) != std::string::npos;
}

Vec3 Transform(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1.0f)); }

std::array<Vec3, 4> RectCorners(const Mat4& model, float x, float y, float w, float h) {
  return {Transform(model, {x, y, 0}), Transform(model, {x, y + h, 0}), Transform(model, {x + w, y + h, 0}),
          Transform(model, {x + w, y, 0})};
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

// Something see-through, drawn after the opaque meshes in order.
struct Transparent {
  int sortingOrder;
  float distance;
  std::function<void()> draw;
};

}  // namespace

struct SceneRenderer::Impl {
  explicit Impl(const RendererOptions& options)
      : meshProgram("meshes", kMeshVertex, kMeshFragment), text(options.fontPath, options.boldFontPath),
        dot(TextureCache::Upload(CircleImage(0.0f))), ring(TextureCache::Upload(CircleImage(0.6f))) {}
  ~Impl() {
    glDeleteTextures(1, &dot);
    glDeleteTextures(1, &ring);
  }

  GlProgram meshProgram;
  QuadBatch batch;
  TextureCache textures;
  TextDrawer text;
  unsigned dot, ring;
  std::map<std::string, std::unique_ptr<GlMesh>> meshes;  // null entries: names reported unknown

  // What the frame holds, gathered once and drawn in every view.
  std::vector<MeshRenderer*> meshRenderers;
  std::vector<SpriteRenderer*> sprites;
  std::vector<TextLabel*> worldTexts;
  std::vector<Canvas*> canvases;
  std::vector<ScreenFade*> fades;
  std::vector<GazePointer*> pointers;

  void Gather();
  void DrawView(const Camera& camera, const View& view);
  std::vector<Transparent> SeeThrough(const Camera& camera, const View& view);
  void DrawOverlays(int width, int height);
  void DrawMesh(const MeshRenderer& renderer, const Mat4& viewProjection);
  void DrawCanvas(const Canvas& canvas, const Mat4& viewProjection, const Camera* camera);
  void DrawCanvasNode(const Node& node, const Camera* camera, bool isRoot);
  void DrawSprite(const SpriteRenderer& sprite, const Mat4& viewProjection);
  void DrawReticle(const GazePointer& pointer, const Camera& camera, const View& view);
  void DrawFades(const Camera& camera);
  const GlMesh* MeshNamed(const std::string& name);
  bool IsTransparent(const MeshRenderer& renderer);
};

void SceneRenderer::Impl::Gather() {
  meshRenderers.clear();
  sprites.clear();
  worldTexts.clear();
  canvases.clear();
  fades.clear();
  pointers.clear();
  Engine::Current().VisitActive([&](Node& node) {
    for (auto& component : node.Components()) {
      if (component->IsDestroyed() || !component->Enabled()) continue;
      Component* c = component.get();
      if (auto* m = dynamic_cast<MeshRenderer*>(c)) meshRenderers.push_back(m);
      else if (auto* s = dynamic_cast<SpriteRenderer*>(c)) sprites.push_back(s);
      else if (auto* t = dynamic_cast<TextLabel*>(c); t && !Canvas::Of(node)) worldTexts.push_back(t);
      else if (auto* cv = dynamic_cast<Canvas*>(c)) canvases.push_back(cv);
      else if (auto* f = dynamic_cast<ScreenFade*>(c)) fades.push_back(f);
      else if (auto* p = dynamic_cast<GazePointer*>(c)) pointers.push_back(p);
    }
    return true;
  });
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

bool SceneRenderer::Impl::IsTransparent(const MeshRenderer& renderer) {
  const Material* material = renderer.sharedMaterial.get();
  if (!material) return false;
  if (material->color.a < 1.0f || material->HasFloat("_Angle") || ContainsNoCase(material->shader, "transparent") ||
      ContainsNoCase(material->shader, "fade") || ContainsNoCase(material->shader, "ring"))
    return true;
  return textures.Get(material->texture).hasAlpha;
}

void SceneRenderer::Impl::DrawMesh(const MeshRenderer& renderer, const Mat4& viewProjection) {
  const GlMesh* mesh = MeshNamed(renderer.mesh);
  if (!mesh) return;
  static const Material plain;
  const Material& material = renderer.sharedMaterial ? *renderer.sharedMaterial : plain;
  const bool ring = material.HasFloat("_Angle") || ContainsNoCase(material.shader, "ring");
  const Texture texture = textures.Get(material.texture);
  batch.Flush();
  meshProgram.Use();
  const Mat4 model = renderer.GetNode().LocalToWorld();
  meshProgram.Set("uModel", model);
  // Once per draw here rather than once per vertex in the shader (llvmpipe runs shaders on the CPU).
  meshProgram.Set("uNormalMatrix", glm::transpose(glm::inverse(model)));
  meshProgram.Set("uViewProjection", viewProjection);
  meshProgram.Set("uColor", Vec4(material.color.r, material.color.g, material.color.b, material.color.a));
  meshProgram.Set("uTexture", 0);
  meshProgram.Set("uLit", ContainsNoCase(material.shader, "unlit") || ContainsNoCase(material.shader, "ui") || ring ? 0 : 1);
  meshProgram.Set("uRingAngle", ring ? material.GetFloat("_Angle", 360.0f) : -1.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture.id : textures.White());
  mesh->Draw();
}

void SceneRenderer::Impl::DrawSprite(const SpriteRenderer& sprite, const Mat4& viewProjection) {
  const Texture texture = textures.Get(sprite.sprite);
  batch.Begin(viewProjection);
  batch.Add(RectCorners(sprite.GetNode().LocalToWorld(), -sprite.size.x * 0.5f, -sprite.size.y * 0.5f, sprite.size.x,
                        sprite.size.y),
            {0, 0}, {1, 1}, sprite.color, texture ? texture.id : textures.White());
  batch.Flush();
}

void SceneRenderer::Impl::DrawCanvasNode(const Node& node, const Camera* camera, bool isRoot) {
  if (!node.ActiveInHierarchy()) return;
  if (!isRoot && node.GetComponent<Canvas>()) return;  // a nested panel draws itself
  if (!camera || camera->DrawsLayer(node.Layer())) {
    const Mat4 model = node.LocalToWorld();
    if (auto* image = node.GetComponent<Image>(); image && image->Enabled()) {
      if (auto* rect = node.GetComponent<RectTransform>()) {
        const Rect r = rect->LocalRect();
        const Texture texture = textures.Get(image->sprite);
        batch.Add(RectCorners(model, r.x, r.y, r.width, r.height), {0, 0}, {1, 1}, image->color,
                  texture ? texture.id : textures.White());
      }
    }
    if (auto* label = node.GetComponent<TextLabel>(); label && label->Enabled()) text.Draw(*label, model, batch);
  }
  for (auto& child : node.Children()) DrawCanvasNode(*child, camera, false);
}

void SceneRenderer::Impl::DrawCanvas(const Canvas& canvas, const Mat4& viewProjection, const Camera* camera) {
  batch.Begin(viewProjection);
  DrawCanvasNode(canvas.GetNode(), camera, true);
  batch.Flush();
}

void SceneRenderer::Impl::DrawReticle(const GazePointer& pointer, const Camera& camera, const View& view) {
  const Node& eye = camera.GetNode();
  const Vec3 at = pointer.HasHit() ? pointer.HitPoint() : eye.Position() + eye.Forward() * kReticleRestDistance;
  const float distance = glm::max(glm::length(at - view.eye), camera.nearClip * 2.0f);
  const float radius = distance * std::tan(glm::radians(pointer.HasHit() ? kReticleRing : kReticleDot));
  const Vec3 right = eye.Right() * radius, up = eye.Up() * radius;
  batch.Begin(view.projection * view.view);
  batch.Add({at - right - up, at - right + up, at + right + up, at + right - up}, {0, 0}, {1, 1}, Color::White(),
            pointer.HasHit() ? ring : dot);
  batch.Flush();
}

void SceneRenderer::Impl::DrawFades(const Camera& camera) {
  std::vector<ScreenFade*> shown;
  for (ScreenFade* fade : fades) {
    const Camera* owner = fade->GetNode().GetComponentInParent<Camera>();
    if (fade->currentAlpha > 0.0f && (!owner || owner == &camera)) shown.push_back(fade);
  }
  std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->sortingOrder < b->sortingOrder; });
  batch.Begin(Mat4(1.0f));
  for (ScreenFade* fade : shown) {
    Color c = fade->fadeColor;
    c.a = std::clamp(fade->currentAlpha, 0.0f, 1.0f);
    batch.Add({Vec3(-1, -1, 0), Vec3(-1, 1, 0), Vec3(1, 1, 0), Vec3(1, -1, 0)}, {0, 0}, {1, 1}, c, textures.White());
  }
  batch.Flush();
}

std::vector<Transparent> SceneRenderer::Impl::SeeThrough(const Camera& camera, const View& view) {
  const Mat4 viewProjection = view.projection * view.view;
  auto visible = [&](const Component& c) { return camera.DrawsLayer(c.GetNode().Layer()); };
  auto distanceTo = [&](const Node& n) { return glm::length(n.Position() - view.eye); };
  std::vector<Transparent> items;
  for (MeshRenderer* m : meshRenderers)
    if (visible(*m) && IsTransparent(*m))
      items.push_back({m->sortingOrder, distanceTo(m->GetNode()), [=, this] { DrawMesh(*m, viewProjection); }});
  for (SpriteRenderer* s : sprites)
    if (visible(*s))
      items.push_back({s->sortingOrder, distanceTo(s->GetNode()), [=, this] { DrawSprite(*s, viewProjection); }});
  for (TextLabel* t : worldTexts)
    if (visible(*t))
      items.push_back({0, distanceTo(t->GetNode()), [=, this] {
                         batch.Begin(viewProjection);
                         text.Draw(*t, t->GetNode().LocalToWorld(), batch);
                         batch.Flush();
                       }});
  for (Canvas* c : canvases)
    if (c->renderMode == RenderMode::WorldSpace ||
        (c->renderMode == RenderMode::ScreenSpaceCamera && c->worldCamera.Get() == &camera))
      items.push_back(
          {c->sortingOrder, distanceTo(c->GetNode()), [=, this, &camera] { DrawCanvas(*c, viewProjection, &camera); }});
  std::stable_sort(items.begin(), items.end(), [](const Transparent& a, const Transparent& b) {
    return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.distance > b.distance;
  });
  return items;
}

void SceneRenderer::Impl::DrawView(const Camera& camera, const View& view) {
  glViewport(view.x, view.y, view.width, view.height);
  glScissor(view.x, view.y, view.width, view.height);
  const Color& clear = camera.clearColor;
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const Mat4 viewProjection = view.projection * view.view;

  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  for (MeshRenderer* m : meshRenderers)
    if (camera.DrawsLayer(m->GetNode().Layer()) && !IsTransparent(*m)) DrawMesh(*m, viewProjection);
  glDepthMask(GL_FALSE);
  for (auto& item : SeeThrough(camera, view)) item.draw();

  glDisable(GL_DEPTH_TEST);
  if (&camera == Camera::Main())
    for (GazePointer* p : pointers) DrawReticle(*p, camera, view);
  DrawFades(camera);
  glDepthMask(GL_TRUE);
}

void SceneRenderer::Impl::DrawOverlays(int width, int height) {
  std::vector<Canvas*> overlays;
  for (Canvas* c : canvases)
    if (c->renderMode == RenderMode::ScreenSpaceOverlay ||
        (c->renderMode == RenderMode::ScreenSpaceCamera && !c->worldCamera))
      overlays.push_back(c);
  std::stable_sort(overlays.begin(), overlays.end(), [](auto* a, auto* b) { return a->sortingOrder < b->sortingOrder; });
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  const Mat4 pixels = glm::ortho(0.0f, float(width), 0.0f, float(height), -1000.0f, 1000.0f);
  for (Canvas* c : overlays) DrawCanvas(*c, pixels, nullptr);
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
  lastViewCount_ = 0;
  if (const Camera* camera = Camera::Main()) {
    auto views = ComputeViews(*camera, width, height, StereoViewActive());
    for (const View& view : views) impl_->DrawView(*camera, view);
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
