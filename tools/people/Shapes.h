#pragma once
// Small building blocks of the body parts: smooth steps, profile tables, bone blends and grid
// surfaces.
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Mesh.h"

namespace people {

/// Degrees to radians.
inline constexpr float kDeg = 3.14159265358979f / 180.0f;

/// |v|^e with v's sign: the bend of a superellipse.
float Spow(float v, float e);

/// 0 at `from`, 1 at `to` (either order), smooth in between.
float Step(float from, float to, float x);
/// exp(-x²/2).
float Bell(float x);

/// A profile: values at increasing keys, read back with smooth (Catmull-Rom) interpolation and
/// held at the ends.
class Profile {
 public:
  Profile(std::initializer_list<std::pair<float, float>> keys);
  float operator()(float at) const;

 private:
  std::vector<std::pair<float, float>> keys_;
};

/// Up to four of the given bone weights (the largest), normalised. Zero weights are dropped.
Influences Blend(std::initializer_list<std::pair<int, float>> weights);

/// Adds a grid of rows × cols vertices made by `at(row, col)` and joins neighbours into quads;
/// with `wrap`, the last column joins the first. `capFirst`/`capLast` close the first/last row
/// with a fan around its centre. Returns the index of the first vertex.
std::uint32_t AddGrid(Mesh& mesh, int rows, int cols, bool wrap, const std::function<Vertex(int row, int col)>& at,
                      bool capFirst = false, bool capLast = false);

/// A frame for lofting along `axis`: `side` and `front` perpendicular to it, `front` as close
/// to `towards` as the axis allows.
struct Frame {
  glm::vec3 axis, side, front;
};
Frame MakeFrame(glm::vec3 axis, glm::vec3 towards);

}  // namespace people
