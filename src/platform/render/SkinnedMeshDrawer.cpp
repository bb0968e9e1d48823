/*
 * Copies each mesh into static GL buffers once, then draws it with the renderer's pose and morph
 * weights as uniforms. Draw obtains the copy through Upload, which builds it on first use, and
 * issues one indexed draw call; BeginFrame discards copies whose mesh has expired. Upload and the
 * vertex shader must agree on the attribute locations and on the order of the morph texels, since
 * each computes them on its own.
 */
#include "platform/render/SkinnedMeshDrawer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>

#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/scene/Node.h"

namespace platform::render {
namespace {

// Must equal the lengths of uMorphTarget and uMorphWeight in the vertex shader.
constexpr int kMaxActiveMorphs = 8;

// Morph offsets are added before skinning, so they bend with the joints. The joint matrices lead
// straight to world space, which is why there is no model matrix. Each target takes two blocks of
// uVertexCount texels, positions then normals: with 100 vertices, target 2 and vertex 5 read
// texels 405 and 505. Joint weights are used as given, without normalising, and joint indices must
// stay below 128.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 3) in uvec4 aJoints;
layout(location = 4) in vec4 aWeights;
uniform mat4 uJoints[128];
uniform mat4 uViewProjection;
uniform samplerBuffer uMorphs;
uniform int uVertexCount;
uniform int uMorphCount;
uniform int uMorphTarget[8];
uniform float uMorphWeight[8];
out vec3 vNormal;
out vec3 vColor;
out vec3 vWorld;
void main() {
  vec3 p = aPosition;
  vec3 n = aNormal;
  for (int i = 0; i < uMorphCount; ++i) {
    int base = uMorphTarget[i] * uVertexCount * 2 + gl_VertexID;
    p += uMorphWeight[i] * texelFetch(uMorphs, base).xyz;
    n += uMorphWeight[i] * texelFetch(uMorphs, base + uVertexCount).xyz;
  }
  mat4 skin = aWeights.x * uJoints[aJoints.x] + aWeights.y * uJoints[aJoints.y] +
              aWeights.z * uJoints[aJoints.z] + aWeights.w * uJoints[aJoints.w];
  vec4 world = skin * vec4(p, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(skin) * n;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)";

// Lambert diffuse and a Blinn-Phong highlight whose size and strength follow the roughness,
// under ambient light a little brighter from above than from below; lit in linear light and
// written back as its square root (close to sRGB, and cheap where shaders run on the CPU).
const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vColor;
in vec3 vWorld;
uniform vec3 uBaseColor;
uniform float uRoughness;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
out vec4 fragColor;
void main() {
  vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
  vec3 l = -uLightDirection;
  float lambert = max(dot(n, l), 0.0);
  vec3 v = normalize(uEye - vWorld);
  vec3 h = normalize(l + v);
  float gloss = 1.0 - uRoughness;
  float highlight = pow(max(dot(n, h), 0.0), mix(6.0, 160.0, gloss)) * gloss * gloss * 0.8 * step(0.0, dot(n, l));
  vec3 albedo = vColor * uBaseColor;
  vec3 ambient = uAmbient * (0.9 + 0.1 * n.y);
  vec3 color = albedo * (ambient + uLightColor * lambert) + uLightColor * highlight;
  fragColor = vec4(sqrt(clamp(color, 0.0, 1.0)), 1.0);
}
)";

// One interleaved vertex of 60 bytes: joints start at byte 36 and weights at 44. The attribute
// pointers in Upload describe this layout, so a changed field needs its pointer changed too.
struct PackedVertex {
  float position[3];
  float normal[3];
  float color[3];
  std::uint16_t joints[4];
  float weights[4];
};

}  // namespace

struct SkinnedMeshDrawer::GpuMesh {
  // Weak, so the GPU copy does not keep the mesh alive and can tell when it is gone.
  std::weak_ptr<const SkinnedMesh> source;
  unsigned vao = 0, vbo = 0, ibo = 0, morphBuffer = 0, morphTexture = 0;
  int indexCount = 0, vertexCount = 0;

  // Needs the GL context current. GL ignores the name 0, so a mesh without morph targets needs no
  // special case.
  ~GpuMesh() {
    glDeleteTextures(1, &morphTexture);
    glDeleteBuffers(1, &morphBuffer);
    glDeleteBuffers(1, &ibo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
  }
};

SkinnedMeshDrawer::SkinnedMeshDrawer() : program_("skinned meshes", kVertex, kFragment) {}

// Defined here because destroying the map's unique_ptrs needs the complete GpuMesh, which the
// header only declares.
SkinnedMeshDrawer::~SkinnedMeshDrawer() = default;

void SkinnedMeshDrawer::BeginFrame() {
  for (auto it = meshes_.begin(); it != meshes_.end();)
    it = it->second->source.expired() ? meshes_.erase(it) : std::next(it);
}

// Returns the mesh's GPU copy, building it when there is none. The key is a raw address, which a
// new mesh may reuse after an old one is freed; the expiry check catches that and replaces the
// stale copy. Vertices and indices are not compared, so edits to a mesh already uploaded are not
// picked up.
SkinnedMeshDrawer::GpuMesh& SkinnedMeshDrawer::Upload(const std::shared_ptr<const SkinnedMesh>& mesh) {
  auto& slot = meshes_[mesh.get()];
  if (slot && !slot->source.expired()) return *slot;
  slot = std::make_unique<GpuMesh>();
  GpuMesh& gpu = *slot;
  gpu.source = mesh;
  gpu.vertexCount = int(mesh->vertices.size());
  gpu.indexCount = int(mesh->indices.size());
  std::vector<PackedVertex> packed(mesh->vertices.size());
  for (size_t i = 0; i < packed.size(); ++i) {
    const SkinnedVertex& v = mesh->vertices[i];
    PackedVertex& p = packed[i];
    std::copy_n(glm::value_ptr(v.position), 3, p.position);
    std::copy_n(glm::value_ptr(v.normal), 3, p.normal);
    std::copy_n(glm::value_ptr(v.color), 3, p.color);
    std::copy(v.joints.begin(), v.joints.end(), p.joints);
    std::copy_n(glm::value_ptr(v.weights), 4, p.weights);
  }
  glGenVertexArrays(1, &gpu.vao);
  glGenBuffers(1, &gpu.vbo);
  glGenBuffers(1, &gpu.ibo);
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.size() * sizeof(PackedVertex)), packed.data(), GL_STATIC_DRAW);
  // The vertex array records this binding, so it must be made while gpu.vao is bound; Draw then
  // only binds the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(std::uint32_t)), mesh->indices.data(),
               GL_STATIC_DRAW);
  const auto stride = GLsizei(sizeof(PackedVertex));
  auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, stride, at(offsetof(PackedVertex, joints)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, weights)));
  glBindVertexArray(0);

  // Morph offsets, dense for the GPU: per target, every vertex's position offset, then every
  // vertex's normal offset.
  if (!mesh->morphTargets.empty()) {
    const size_t n = mesh->vertices.size();
    // Targets list only the vertices they change, so the rest stay at zero offset. With 100
    // vertices, target 2 and vertex 5 write their position at float 1215 and their normal at 1515,
    // three times the texel numbers the shader fetches.
    std::vector<float> dense(mesh->morphTargets.size() * n * 2 * 3, 0.0f);
    for (size_t t = 0; t < mesh->morphTargets.size(); ++t) {
      const MorphTarget& target = mesh->morphTargets[t];
      for (size_t k = 0; k < target.vertices.size(); ++k) {
        const size_t v = target.vertices[k];
        std::copy_n(glm::value_ptr(target.positionOffsets[k]), 3, &dense[((t * 2) * n + v) * 3]);
        std::copy_n(glm::value_ptr(target.normalOffsets[k]), 3, &dense[((t * 2 + 1) * n + v) * 3]);
      }
    }
    glGenBuffers(1, &gpu.morphBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, gpu.morphBuffer);
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(dense.size() * sizeof(float)), dense.data(), GL_STATIC_DRAW);
    glGenTextures(1, &gpu.morphTexture);
    glBindTexture(GL_TEXTURE_BUFFER, gpu.morphTexture);
    // One texel holds three floats, so a fetch returns a whole offset.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGB32F, gpu.morphBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
  }
  return gpu;
}

void SkinnedMeshDrawer::Draw(const SkinnedMeshRenderer& renderer, const Mat4& viewProjection, const Vec3& eye,
                             const Lighting& lighting) {
  const auto& mesh = renderer.sharedMesh;
  // Without a mesh, triangles or a working shader nothing is drawn, and no GPU copy is made.
  if (!mesh || mesh->indices.empty() || !program_.Valid()) return;
  GpuMesh& gpu = Upload(mesh);
  renderer.JointMatrices(joints_);
  program_.Use();
  program_.Set("uViewProjection", viewProjection);
  program_.Set("uEye", eye);
  program_.Set("uLightDirection", lighting.direction);
  program_.Set("uLightColor", lighting.color);
  program_.Set("uAmbient", lighting.ambient);
  program_.Set("uBaseColor", mesh->baseColor);
  program_.Set("uRoughness", mesh->roughness);
  program_.Set("uJoints", joints_);
  int active = 0;
  int targets[kMaxActiveMorphs];
  float weights[kMaxActiveMorphs];
  const auto& w = renderer.BlendShapeWeights();
  // Takes the first eight positive weights in index order; any further ones are ignored, however
  // large. The original index is kept because it locates the target's texels. Weights are
  // percentages, so 50 becomes 0.5.
  for (size_t i = 0; i < w.size() && active < kMaxActiveMorphs; ++i)
    if (w[i] > 0.0f) {
      targets[active] = int(i);
      weights[active] = w[i] / 100.0f;
      ++active;
    }
  program_.Set("uMorphCount", active);
  program_.Set("uVertexCount", gpu.vertexCount);
  // With no active morphs the shader's loop runs zero times, so the texture, which may not exist,
  // is left unbound.
  if (active > 0) {
    program_.Set("uMorphTarget", targets, active);
    program_.Set("uMorphWeight", weights, active);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, gpu.morphTexture);
    program_.Set("uMorphs", 1);
  }
  glBindVertexArray(gpu.vao);
  glDrawElements(GL_TRIANGLES, gpu.indexCount, GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  if (active > 0) {
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    // Makes unit 0 active again, so that later texture binds which do not choose a unit do not
    // land on unit 1.
    glActiveTexture(GL_TEXTURE0);
  }
}

}  // namespace platform::render
