// Eyeballs (their own mesh, one bone each) and eyelids: the upper lids hang from their own
// bones so that turning them closes the eye; the "Blink" morph target closes them the same way.
#include <cmath>

#include "Builder.h"
#include "Shapes.h"

namespace people {
namespace {

constexpr float kEyeRadius = 0.0118f;
/// Turn of the upper lid, about the eye's x axis, that closes it.
constexpr float kLidCloses = 47.0f;

glm::vec3 OnSphere(float elevation, float azimuth) {
  return {std::cos(elevation * kDeg) * std::sin(azimuth * kDeg), std::sin(elevation * kDeg),
          std::cos(elevation * kDeg) * std::cos(azimuth * kDeg)};
}

// Turning a point about the x axis through `centre` by `degrees` (+ moves the front downward).
glm::vec3 TurnDown(glm::vec3 p, glm::vec3 centre, float degrees) {
  const float c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
  const glm::vec3 q = p - centre;
  return centre + glm::vec3(q.x, q.y * c - q.z * s, q.y * s + q.z * c);
}

}  // namespace

void AddEyes(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const float s = person.proportions.headScale;
  const int head = sk.Index("Head");
  MorphTarget& blink = person.body.Morph("Blink");
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    const int eye = sk.Index(name + "Eye"), lid = sk.Index(name + "UpperEyelid");
    const glm::vec3 centre = sk.At(name + "Eye");
    const float r = kEyeRadius * s;

    // The eyeball, its pole looking forward: pupil, iris with a darker rim, white.
    struct Band {
      float angle;  // from the pole, degrees
      glm::vec3 color;
    };
    const glm::vec3 pupil(0.008f), iris = d.iris, rim = d.iris * 0.35f, white(0.80f, 0.77f, 0.72f);
    const Band bands[] = {{0, pupil},         {9, pupil},          {9, iris * 1.25f}, {17, iris},
                          {25, iris * 0.8f},  {28, rim},           {30, rim},         {30, white},
                          {50, white},        {75, white * 0.95f}, {105, white * 0.85f}, {140, white * 0.6f},
                          {180, white * 0.5f}};
    Mesh& eyes = person.eyes;
    const std::uint32_t first = eyes.Mark();
    const size_t firstIndex = eyes.indices.size();
    const int columns = 12, rows = int(std::size(bands));
    AddGrid(eyes, rows, columns, true, [&](int row, int c) {
      const Band& b = bands[size_t(row)];
      const float around = 360.0f * float(c) / float(columns);
      Vertex v;
      const float t = b.angle * kDeg, p = around * kDeg;
      // The cornea bulges a little over the iris.
      const float bulge = 1.0f + 0.06f * Step(34.0f, 0.0f, b.angle);
      v.position = centre + glm::vec3(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)) * (r * bulge);
      v.color = b.color;
      v.influences = Blend({{eye, 1.0f}});
      return v;
    });
    eyes.FinishPart(first, firstIndex, centre);

    // The upper lid, its lashes along the edge; the lower lid, fixed to the head.
    Mesh& body = person.body;
    const std::uint32_t lidFirst = body.Mark();
    const size_t lidIndex = body.indices.size();
    const int lidRows = 7, lidColumns = 9;
    AddGrid(body, lidRows, lidColumns, false, [&](int row, int c) {
      const float el = row == 0 ? 23.0f : 25.0f + 75.0f * float(row - 1) / float(lidRows - 2);
      const float az = -58.0f + 116.0f * float(c) / float(lidColumns - 1);
      Vertex v;
      const float lift = 1.0f - 0.35f * std::pow(std::abs(az) / 58.0f, 2.0f);  // the edge arches
      const float radius = r + (row == 0 ? 0.0017f : 0.0011f) * s;
      v.position = centre + OnSphere(row == 0 ? el * lift : el, az) * radius;
      v.color = row <= 1 ? d.brows * 0.5f : d.skin * glm::vec3(0.97f, 0.88f, 0.86f);
      v.influences = Blend({{lid, 1.0f}});
      return v;
    });
    body.FinishPart(lidFirst, lidIndex, centre);
    blink.positions.resize(body.vertices.size(), glm::vec3(0.0f));
    blink.normals.resize(body.vertices.size(), glm::vec3(0.0f));
    for (std::uint32_t i = lidFirst; i < body.vertices.size(); ++i) {
      const Vertex& v = body.vertices[i];
      blink.positions[i] = TurnDown(v.position, centre, kLidCloses) - v.position;
      blink.normals[i] = TurnDown(v.normal, glm::vec3(0.0f), kLidCloses) - v.normal;
    }
    const std::uint32_t lowFirst = body.Mark();
    const size_t lowIndex = body.indices.size();
    AddGrid(body, 4, 8, false, [&](int row, int c) {
      const float el = -24.0f - 48.0f * float(row) / 3.0f;
      const float az = -54.0f + 108.0f * float(c) / 7.0f;
      Vertex v;
      v.position = centre + OnSphere(el, az) * (r + 0.0009f * s);
      v.color = row == 0 ? d.skin * 0.7f : d.skin * glm::vec3(0.98f, 0.9f, 0.88f);
      v.influences = Blend({{head, 1.0f}});
      return v;
    });
    body.FinishPart(lowFirst, lowIndex, centre);
  }
}

}  // namespace people
