/*
 * Builds the built-in meshes on the CPU from a few generators. Flat faces go through AddQuad,
 * while round shapes start as a profile of radius and height, which Revolve spins about Y. AddQuad
 * and AddDisc append to an existing mesh and offset their indices by the vertices already there,
 * so pieces can be combined in one MeshData. BuildPrimitiveMesh picks the shape by name.
 */
#include "platform/render/PrimitiveMesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::render {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 24;  // around the Y axis
constexpr int kRings = 16;     // pole to pole of a sphere

// Adds the quad a-b-c-d (clockwise seen from the side its normal points to).
void AddQuad(MeshData& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) {
  auto base = std::uint32_t(mesh.vertices.size());
  mesh.vertices.push_back({a, normal, {0, 0}});
  mesh.vertices.push_back({b, normal, {0, 1}});
  mesh.vertices.push_back({c, normal, {1, 1}});
  mesh.vertices.push_back({d, normal, {1, 0}});
  // The triangles a-b-c and a-c-d share the diagonal a-c and both keep the clockwise order.
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
}

MeshData Box() {
  MeshData mesh;
  const float h = 0.5f;
  // For each face: the normal and two in-plane axes (right, up) as seen from outside.
  const Vec3 faces[6][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                            {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                            {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (auto& f : faces) {
    // For the first face n is (0, 0, -0.5), r is (0.5, 0, 0) and u is (0, 0.5, 0), so its first
    // corner is (-0.5, -0.5, -0.5), the lower left seen from outside.
    Vec3 n = f[0] * h, r = f[1] * h, u = f[2] * h;
    AddQuad(mesh, n - r - u, n - r + u, n + r + u, n + r - u, f[0]);
  }
  return mesh;
}

// A surface of revolution about Y: `profile` gives (radius, y) from bottom to top; normals from
// `normals` (radial component, y component).
MeshData Revolve(const std::vector<Vec2>& profile, const std::vector<Vec2>& normals) {
  MeshData mesh;
  const int rows = int(profile.size());
  // Each row has kSegments + 1 vertices: the last column lies on the first, but carries texture
  // coordinate 1 instead of 0, so the texture does not run backwards across the seam.
  for (int r = 0; r < rows; ++r)
    for (int s = 0; s <= kSegments; ++s) {
      float a = 2.0f * kPi * float(s) / float(kSegments);
      Vec3 dir(std::sin(a), 0.0f, std::cos(a));
      Vec3 pos = dir * profile[size_t(r)].x + Vec3(0, profile[size_t(r)].y, 0);
      // The tiny offset keeps normalize from dividing by zero if an entry of `normals` is zero.
      Vec3 nrm = glm::normalize(dir * normals[size_t(r)].x + Vec3(0, normals[size_t(r)].y, 0) + Vec3(1e-9f));
      mesh.vertices.push_back({pos, nrm, {float(s) / kSegments, float(r) / float(rows - 1)}});
    }
  const auto stride = std::uint32_t(kSegments + 1);
  for (int r = 0; r + 1 < rows; ++r)
    for (int s = 0; s < kSegments; ++s) {
      // b is the vertex above a in the next row. With a stride of 25, r = 1 and s = 2 give a = 27
      // and b = 52, hence the triangles 27-52-53 and 27-53-28.
      std::uint32_t a = std::uint32_t(r) * stride + std::uint32_t(s), b = a + stride;
      for (std::uint32_t i : {a, b, b + 1, a, b + 1, a + 1}) mesh.indices.push_back(i);
    }
  return mesh;
}

// A cap disc at height y facing up (+1) or down (−1).
void AddDisc(MeshData& mesh, float y, float radius, float facing) {
  auto centre = std::uint32_t(mesh.vertices.size());
  Vec3 n(0, facing, 0);
  mesh.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
  for (int s = 0; s <= kSegments; ++s) {
    float a = 2.0f * kPi * float(s) / float(kSegments);
    mesh.vertices.push_back({{std::sin(a) * radius, y, std::cos(a) * radius}, n,
                             {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)}});
  }
  for (int s = 0; s < kSegments; ++s) {
    std::uint32_t a = centre + 1 + std::uint32_t(s), b = a + 1;
    // The rim runs the opposite way when seen from below, so its two vertices are swapped to keep
    // the winding clockwise from the side the disc faces.
    if (facing > 0) {
      for (std::uint32_t i : {centre, a, b}) mesh.indices.push_back(i);
    } else {
      for (std::uint32_t i : {centre, b, a}) mesh.indices.push_back(i);
    }
  }
}

// Half-sphere rows of a capsule or sphere: from angle `from` to `to` (radians from the bottom pole).
void AddArc(std::vector<Vec2>& profile, std::vector<Vec2>& normals, float radius, float centreY, float from,
            float to, int steps) {
  for (int i = 0; i <= steps; ++i) {
    float t = from + (to - from) * float(i) / float(steps);
    // t = 0 gives (0, -1), the bottom pole, and t = pi / 2 gives (1, 0), the equator. Rising
    // angles therefore yield the bottom-to-top order that Revolve expects.
    Vec2 n(std::sin(t), -std::cos(t));
    profile.push_back({radius * n.x, centreY + radius * n.y});
    normals.push_back(n);
  }
}

MeshData Sphere() {
  std::vector<Vec2> profile, normals;
  AddArc(profile, normals, 0.5f, 0.0f, 0.0f, kPi, kRings);
  return Revolve(profile, normals);
}

MeshData Capsule() {
  std::vector<Vec2> profile, normals;
  // The lower half ends at y = -0.5 and the upper one starts at y = 0.5, both with radius 0.5.
  // Revolve joins these two rows like any others, which forms the straight wall.
  AddArc(profile, normals, 0.5f, -0.5f, 0.0f, kPi * 0.5f, kRings / 2);
  AddArc(profile, normals, 0.5f, 0.5f, kPi * 0.5f, kPi, kRings / 2);
  return Revolve(profile, normals);
}

MeshData Cylinder() {
  MeshData mesh = Revolve({{0.5f, -1.0f}, {0.5f, 1.0f}}, {{1, 0}, {1, 0}});
  // The discs bring their own rim vertices, because the side's normals point outwards and sharing
  // them would shade the edge as if it were round.
  AddDisc(mesh, 1.0f, 0.5f, 1.0f);
  AddDisc(mesh, -1.0f, 0.5f, -1.0f);
  return mesh;
}

MeshData Plane() {
  MeshData mesh;
  AddQuad(mesh, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0});
  return mesh;
}

MeshData Quad() {
  MeshData mesh;
  AddQuad(mesh, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
  return mesh;
}

}  // namespace

std::optional<MeshData> BuildPrimitiveMesh(const std::string& name) {
  std::string key = name;
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (key == "box" || key == "cube") return Box();
  if (key == "sphere") return Sphere();
  if (key == "capsule") return Capsule();
  if (key == "cylinder") return Cylinder();
  if (key == "plane") return Plane();
  if (key == "quad") return Quad();
  return std::nullopt;
}

}  // namespace platform::render
