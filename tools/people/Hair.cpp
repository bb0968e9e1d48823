// Hair beyond what lies on the skull: a bob's curtain around the sides and back, a bun, or a
// ponytail. (Short hair is the skull's own surface, raised and coloured, in Head.cpp.)
#include <cmath>

#include "Builder.h"
#include "HeadShape.h"
#include "Shapes.h"

namespace people {
namespace {

// The curtain of a bob: from the temples around the back, falling straight from the widest
// part of the head to the jaw, a little fuller toward its hem, which turns under.
void AddBob(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const HeadShape shape(d);
  const glm::vec3 c = person.proportions.headCentre;
  const float s = person.proportions.headScale;
  const int head = sk.Index("Head"), neck = sk.Index("Neck");
  const float top = 0.035f, hem = -0.095f;
  const int rows = 10, columns = 22;
  Mesh& mesh = person.body;
  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  // Rows run down the outside to the hem, then a short way back up inside.
  AddGrid(mesh, rows + 3, columns, false, [&](int r, int col) {
    const bool inside = r >= rows;
    const float y = inside ? hem + 0.012f * float(r - rows + 1) : top + (hem - top) * float(r) / float(rows - 1);
    const float a = 68.0f + (360.0f - 136.0f) * float(col) / float(columns - 1);  // around the back
    const float ends = Step(68.0f, 90.0f, a) * Step(292.0f, 270.0f, a);
    const float out = shape.OuterReach(a, y) + (d.hair.volume + 0.003f + 0.011f * Step(top, hem, y)) * (0.6f + 0.4f * ends) -
                      (inside ? 0.011f : 0.0f);
    Vertex v;
    v.position = c + glm::vec3(std::sin(a * kDeg) * out, y, std::cos(a * kDeg) * out) * s;
    v.color = d.hair.color * (inside ? 0.55f : 1.0f - 0.15f * Step(-0.02f, hem, y));
    v.influences = Blend({{head, 1.0f - 0.3f * Step(-0.04f, hem, y)}, {neck, 0.3f * Step(-0.04f, hem, y)}});
    return v;
  });
  mesh.FinishPart(first, firstIndex, c);
}

void AddBun(Person& person) {
  const PersonDescription& d = person.description;
  const glm::vec3 c = person.proportions.headCentre;
  const float s = person.proportions.headScale;
  const int head = person.skeleton.Index("Head");
  const glm::vec3 at = c + glm::vec3(0.0f, 0.078f, -0.088f) * s;
  Mesh& mesh = person.body;
  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  AddGrid(mesh, 6, 10, true, [&](int r, int col) {
    const float el = (-80.0f + 160.0f * float(r) / 5.0f) * kDeg, az = 360.0f * float(col) / 10.0f * kDeg;
    Vertex v;
    v.position = at + glm::vec3(0.046f * std::cos(el) * std::sin(az), 0.040f * std::sin(el), 0.042f * std::cos(el) * std::cos(az)) * s;
    v.color = d.hair.color * (1.0f - 0.2f * Bell((el / kDeg) / 12.0f) * Bell(std::sin(az * 3.0f) / 0.3f));
    v.influences = Blend({{head, 1.0f}});
    return v;
  }, true, true);
  mesh.FinishPart(first, firstIndex, at);
}

void AddPonytail(Person& person) {
  const PersonDescription& d = person.description;
  const glm::vec3 c = person.proportions.headCentre;
  const float s = person.proportions.headScale;
  const int head = person.skeleton.Index("Head"), neck = person.skeleton.Index("Neck");
  const glm::vec3 path[] = {{0, 0.045f, -0.092f}, {0, 0.02f, -0.128f}, {0, -0.04f, -0.142f}, {0, -0.10f, -0.135f},
                            {0, -0.16f, -0.118f}};
  const float radius[] = {0.018f, 0.024f, 0.026f, 0.02f, 0.006f};
  Mesh& mesh = person.body;
  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  const int rows = 11, columns = 8;
  AddGrid(mesh, rows, columns, true, [&](int r, int col) {
    const float t = 4.0f * float(r) / float(rows - 1);
    const int k = std::min(int(t), 3);
    const float f = t - float(k);
    const glm::vec3 centre = path[k] + (path[k + 1] - path[k]) * f;
    const Frame frame = MakeFrame(path[k + 1] - path[k], {0, 0, -1});
    const float rad = radius[k] + (radius[k + 1] - radius[k]) * f;
    const float a = 2.0f * 3.14159265f * float(col) / float(columns);
    Vertex v;
    v.position = c + (centre + (frame.side * std::sin(a) * 1.2f + frame.front * std::cos(a)) * rad) * s;
    v.color = r <= 1 ? d.hair.color * 0.4f : d.hair.color;
    v.influences = Blend({{head, 1.0f - 0.5f * Step(1.5f, 4.0f, t)}, {neck, 0.5f * Step(1.5f, 4.0f, t)}});
    return v;
  }, true, true);
  mesh.FinishPart(first, firstIndex, c + glm::vec3(0, -0.04f, -0.12f) * s);
}

}  // namespace

void AddHair(Person& person) {
  const std::string& style = person.description.hair.style;
  if (style == "bob") AddBob(person);
  if (style == "bun") AddBun(person);
  if (style == "ponytail") AddPonytail(person);
}

}  // namespace people
