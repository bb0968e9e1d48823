/*
 * Provides the curves that shape the surfaces, the skin weights and the grid builder that turns
 * them into triangles. Step, Bell and Profile are pure functions of their inputs, while AddGrid
 * asks a callback for its vertices and appends to the mesh. AddGrid leaves winding and normals
 * unsettled, so its caller follows it with Mesh::FinishPart.
 */
#include "Shapes.h"

#include <algorithm>
#include <cmath>

namespace people {

float Step(float from, float to, float x) {
  // Equal edges would divide by zero below, so they make a hard switch.
  if (from == to) return x >= to ? 1.0f : 0.0f;
  const float t = std::clamp((x - from) / (to - from), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The power is taken of the size and the sign put back, since a negative base with a fractional
// exponent gives NaN.
float Spow(float v, float e) { return std::copysign(std::pow(std::abs(v), e), v); }

// Callers divide by a width first: the result is 1 at the centre, about 0.61 one width away and
// 0.01 at three.
float Bell(float x) { return std::exp(-0.5f * x * x); }

// The lookup needs at least one key, in rising order of position.
Profile::Profile(std::initializer_list<std::pair<float, float>> keys) : keys_(keys) {}

float Profile::operator()(float at) const {
  if (at <= keys_.front().first) return keys_.front().second;
  if (at >= keys_.back().first) return keys_.back().second;
  size_t i = 0;
  while (keys_[i + 1].first < at) ++i;
  // Past either end the end key is repeated, which makes the tangent there zero.
  auto value = [&](long k) { return keys_[size_t(std::clamp(k, 0L, long(keys_.size()) - 1))].second; };
  const float t = (at - keys_[i].first) / (keys_[i + 1].first - keys_[i].first);
  const float p0 = value(long(i) - 1), p1 = value(long(i)), p2 = value(long(i) + 1), p3 = value(long(i) + 2);
  // Catmull-Rom, with the tangents limited so that a profile never overshoots its keys.
  float m1 = 0.5f * (p2 - p0), m2 = 0.5f * (p3 - p1);
  if ((p1 - p0) * (p2 - p1) <= 0.0f) m1 = 0.0f;
  if ((p2 - p1) * (p3 - p2) <= 0.0f) m2 = 0.0f;
  const float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p1 + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * p2 + (t3 - t2) * m2;
}

Influences Blend(std::initializer_list<std::pair<int, float>> weights) {
  std::vector<std::pair<int, float>> list;
  for (auto& [bone, w] : weights) {
    // Negligible weights go before the sum is taken, so the rest are scaled up to fill their
    // share.
    if (w <= 1e-4f) continue;
    auto it = std::find_if(list.begin(), list.end(), [bone = bone](auto& e) { return e.first == bone; });
    if (it != list.end()) it->second += w;
    else list.emplace_back(bone, w);
  }
  std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.second > b.second; });
  // The list is sorted by falling weight, so the weakest bones are the ones dropped.
  if (list.size() > 4) list.resize(4);
  float sum = 0.0f;
  for (auto& e : list) sum += e.second;
  Influences out;
  out.weights = {0, 0, 0, 0};
  for (size_t i = 0; i < list.size(); ++i) {
    out.joints[i] = std::uint8_t(list[i].first);
    out.weights[i] = list[i].second / sum;
  }
  // With nothing left, the vertex follows joint 0 in full.
  if (list.empty()) out.weights[0] = 1.0f;
  return out;
}

std::uint32_t AddGrid(Mesh& mesh, int rows, int cols, bool wrap, const std::function<Vertex(int, int)>& at, bool capFirst,
                      bool capLast) {
  const std::uint32_t first = mesh.Mark();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) mesh.Add(at(r, c));
  // When wrapping, the column after the last is column 0: with 8 columns, span 7 joins 7 to 0.
  auto index = [&](int r, int c) { return first + std::uint32_t(r * cols + (wrap ? c % cols : c)); };
  const int spans = wrap ? cols : cols - 1;
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c < spans; ++c) mesh.Quad(index(r, c), index(r + 1, c), index(r + 1, c + 1), index(r, c + 1));
  auto cap = [&](int r) {
    // The cap's middle takes colour and weights from column 0; only its position is averaged.
    Vertex centre = mesh.vertices[index(r, 0)];
    glm::vec3 sum(0.0f);
    for (int c = 0; c < cols; ++c) sum += mesh.vertices[index(r, c)].position;
    centre.position = sum / float(cols);
    const std::uint32_t middle = mesh.Add(centre);
    for (int c = 0; c < spans; ++c) mesh.Triangle(middle, index(r, c), index(r, c + 1));
  };
  if (capFirst) cap(0);
  if (capLast) cap(rows - 1);
  return first;
}

Frame MakeFrame(glm::vec3 axis, glm::vec3 towards) {
  Frame f;
  f.axis = glm::normalize(axis);
  glm::vec3 front = towards - f.axis * glm::dot(towards, f.axis);
  // When towards runs along the axis nothing is left of it, so +Z stands in, flattened the same
  // way.
  if (glm::length(front) < 1e-5f) front = glm::vec3(0, 0, 1) - f.axis * f.axis.z;
  f.front = glm::normalize(front);
  // An axis of +Y with a front of +Z gives a side of +X.
  f.side = glm::normalize(glm::cross(f.axis, f.front));
  return f;
}

}  // namespace people
