#pragma once
// The mesh a person is built into: one vertex list with colours and skin weights, triangles,
// and the morph targets. Coordinates are the runtime's (left-handed, +Y up, the person faces
// +Z, +X is their right), in metres.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace people {

using glm::vec3;

/// Up to four bone influences; weights sum to 1.
struct Influences {
  std::array<std::uint8_t, 4> joints{0, 0, 0, 0};
  std::array<float, 4> weights{1, 0, 0, 0};
};

struct Vertex {
  vec3 position;
  vec3 normal{0.0f};
  /// Linear RGB.
  vec3 color{1.0f};
  Influences influences;
};

/// A named morph target: offsets of the positions and normals of the vertices it moves.
struct MorphTarget {
  std::string name;
  std::vector<vec3> positions;  // one per vertex (zero where unmoved)
  std::vector<vec3> normals;
};

class Mesh {
 public:
  std::vector<Vertex> vertices;
  /// Three per triangle, wound clockwise seen from outside (the runtime's front faces).
  std::vector<std::uint32_t> indices;
  std::vector<MorphTarget> morphs;

  /// Index of the first vertex of the part being added next.
  std::uint32_t Mark() const { return std::uint32_t(vertices.size()); }
  /// Adds a vertex; returns its index.
  std::uint32_t Add(const Vertex& v);
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  /// Finishes the part that starts at vertex `first` and triangle index `firstIndex`: winds its
  /// triangles so that their normals point away from `inside` (a point within the part), then
  /// gives its vertices smooth normals, shared by vertices at the same place.
  void FinishPart(std::uint32_t first, size_t firstIndex, vec3 inside);

  /// The morph target called `name`, made on first use with a zero offset for every vertex.
  MorphTarget& Morph(const std::string& name);
};

}  // namespace people
