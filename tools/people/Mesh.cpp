/*
 * Collects a person's triangles part by part and settles each part's winding and normals. A caller
 * notes the vertex and index counts, adds geometry, then calls FinishPart, which works from those
 * marks to the end of both lists, so one part must be finished before the next is begun.
 */
#include "Mesh.h"

#include <cmath>
#include <map>
#include <tuple>

namespace people {

std::uint32_t Mesh::Add(const Vertex& v) {
  vertices.push_back(v);
  return std::uint32_t(vertices.size() - 1);
}

void Mesh::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  indices.insert(indices.end(), {a, b, c});
}

void Mesh::Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Triangle(a, b, c);
  Triangle(a, c, d);
}

void Mesh::FinishPart(std::uint32_t first, size_t firstIndex, vec3 inside) {
  // Orientation: the area-weighted normals of the part, on the whole, point away from inside.
  float outward = 0.0f;
  for (size_t i = firstIndex; i < indices.size(); i += 3) {
    const vec3 &a = vertices[indices[i]].position, &b = vertices[indices[i + 1]].position,
               &c = vertices[indices[i + 2]].position;
    // Each term is six times the signed volume of the tetrahedron from inside to the triangle, so
    // a few inward faces don't decide the sign of the sum.
    outward += glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - inside);
  }
  if (outward < 0.0f)
    for (size_t i = firstIndex; i < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);

  // Smooth normals: vertices at one place (seams, colour edges) share one normal.
  auto key = [](vec3 p) {
    // Positions are matched on a grid of 0.01 mm: 0.12344 m becomes 12344.
    return std::make_tuple(std::lround(p.x * 1e5f), std::lround(p.y * 1e5f), std::lround(p.z * 1e5f));
  };
  std::map<std::tuple<long, long, long>, vec3> sums;
  for (size_t i = firstIndex; i < indices.size(); i += 3) {
    const vec3 &a = vertices[indices[i]].position, &b = vertices[indices[i + 1]].position,
               &c = vertices[indices[i + 2]].position;
    // Left unnormalised, so larger triangles weigh more in the shared normal.
    const vec3 n = glm::cross(b - a, c - a);
    for (int k = 0; k < 3; ++k) sums[key(vertices[indices[i + size_t(k)]].position)] += n;
  }
  for (size_t v = first; v < vertices.size(); ++v) {
    auto it = sums.find(key(vertices[v].position));
    const vec3 n = it == sums.end() ? vec3(0.0f) : it->second;
    const float length = glm::length(n);
    // A vertex without usable triangles points away from inside instead of dividing by zero.
    vertices[v].normal = length > 1e-12f ? n / length : glm::normalize(vertices[v].position - inside);
  }
}

MorphTarget& Mesh::Morph(const std::string& name) {
  for (auto& m : morphs)
    if (m.name == name) return m;
  // Adding a name can move the vector's elements, which invalidates references returned earlier.
  morphs.push_back({name, {}, {}});
  return morphs.back();
}

}  // namespace people
