// The head: skull and face as one surface (with the hair that lies on it), ears, the inside of
// the mouth and the upper teeth. The surface is a grid over elevation and azimuth, finer over
// the face; the mouth is a slit along one row, its lower edge carried by the jaw.
#include <cmath>
#include <map>

#include "Builder.h"
#include "HeadShape.h"
#include "Shapes.h"

namespace people {
namespace {

// Rows from the bottom of the head to the crown, close together over the face and at the
// mouth, with the mouth's row exactly on it.
std::vector<float> Elevations(const HeadShape& shape, float mouthE) {
  std::vector<float> rows;
  float e = -88.0f;
  while (e < 88.0f) {
    rows.push_back(e);
    const float y = shape.Height(e);
    const float slope = std::max((shape.Height(e + 0.5f) - shape.Height(e - 0.5f)), 1e-5f);  // per degree
    float target = (e > -72 && e < 30) ? 0.0046f : 0.014f;
    if (std::abs(y - kMouthY) < 0.01f) target = 0.003f;
    float step = std::clamp(target / slope, 0.8f, 10.0f);
    if (e < mouthE && e + step > mouthE - 0.3f) step = mouthE - e;
    e += step;
  }
  rows.push_back(88.0f);
  return rows;
}

std::vector<float> Azimuths() {
  std::vector<float> columns;
  for (float a = -180.0f; a < 180.0f - 1e-3f;) {
    columns.push_back(a);
    a += std::abs(a) < 50.0f ? 4.5f : 10.0f;
  }
  return columns;
}

}  // namespace

void AddHead(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const glm::vec3 centre = person.proportions.headCentre;
  const float s = person.proportions.headScale;
  const int head = sk.Index("Head"), jaw = sk.Index("Jaw"), neck = sk.Index("Neck");
  const HeadShape shape(d);
  const float mouthE = shape.ElevationAt(kMouthY);
  const std::vector<float> rows = Elevations(shape, mouthE), columns = Azimuths();
  const float tip = shape.NoseTipY();
  Mesh& mesh = person.body;
  MorphTarget& mouthOpen = mesh.Morph("MouthOpen");
  std::map<std::uint32_t, glm::vec3> mouthMoves;

  // One surface vertex; `lower` marks the lower edge of the mouth slit.
  auto vertexAt = [&](float a, float e, bool lower) {
    glm::vec3 local = shape.Base(a, e);
    const float frontness = Step(0.15f, 0.6f, std::cos(a * kDeg));
    const bool onFace = frontness > 0.0f;
    const glm::vec3 radial = glm::normalize(local + glm::vec3(0, 0, -0.02f));
    if (onFace) local += (glm::vec3(0, 0, 1) * 0.8f + radial * 0.2f) * (shape.Relief(local.x, local.y) * frontness);
    const float x = local.x, y = local.y, ax = std::abs(x);
    glm::vec3 color = d.skin;
    // Cheeks a little warmer, brows, lips and nostrils.
    color = Mix(color, d.skin * glm::vec3(1.08f, 0.9f, 0.88f), 0.5f * Bell((ax - 0.045f) / 0.02f) * Bell((y + 0.025f) / 0.018f) * frontness);
    const float browY = 0.0205f + 0.0045f * Bell((ax - 0.03f) / 0.012f) - 0.003f * Step(0.03f, 0.052f, ax);
    const float brow = Step(0.0105f, 0.016f, ax) * Step(0.054f, 0.046f, ax) * Step(0.0056f, 0.0036f, std::abs(y - browY));
    if (onFace && brow > 0) {
      color = Mix(color, d.brows, brow * frontness);
      local += radial * (0.0012f * brow * frontness);
    }
    const float upperLipHalf = kMouthHalf - 0.009f * Step(kMouthY, kMouthY + 0.009f, y);
    const float lowerLipHalf = kMouthHalf * std::sqrt(std::max(0.0f, 1.0f - std::pow((kMouthY - y) / 0.012f, 2.0f)));
    float lipAmount = 0.0f;
    if (y >= kMouthY && y < kMouthY + 0.0095f) lipAmount = Step(upperLipHalf, upperLipHalf - 0.004f, ax);
    if (y <= kMouthY && y > kMouthY - 0.012f) lipAmount = Step(lowerLipHalf, lowerLipHalf - 0.004f, ax);
    if (lower) lipAmount = 1.0f;
    color = Mix(color, d.lipColor, lipAmount * frontness);
    const float nostril = Bell((ax - 0.0068f) / 0.0022f) * Bell((y - tip + 0.0035f) / 0.0018f);
    color = Mix(color, d.skin * 0.25f, 0.8f * nostril * frontness);
    if (d.stubble) {
      // Below the nose, around the mouth and along the jaw, in front of the ears.
      const float beard = Step(tip - 0.004f, tip - 0.010f, y) * Step(0.068f, 0.058f, ax) * (1.0f - lipAmount) *
                          Step(-0.03f, 0.0f, local.z) * Step(-0.112f, -0.1f, y);
      color = Mix(color, *d.stubble, 0.45f * beard);
    }
    // Hair lying on the skull.
    const float hair = Step(shape.Hairline(a) - 2.0f, shape.Hairline(a) + 7.0f, e);
    if (hair > 0) {
      const float top = Step(20.0f, 75.0f, e) * (d.hair.style == "crop" ? 0.3f : 1.0f);
      local += radial * (d.hair.volume * hair * (1.0f + 0.6f * top));
      color = Mix(color, d.hair.color, hair);
    }
    Vertex v;
    v.position = centre + local * s;
    v.color = color;
    // The jaw carries the face below the mouth, in front of its hinge, but not the throat.
    float toJaw = lower ? 1.0f : Step(kMouthY + 0.001f, kMouthY - 0.006f, y);
    toJaw *= Step(-0.025f, 0.03f, local.z) * (1.0f - Step(0.055f, 0.03f, local.z) * Step(-0.098f, -0.112f, y));
    if (y > kMouthY - 0.0005f && !lower) toJaw = 0.0f;
    const float toNeck = Step(-0.09f, -0.118f, y) * Step(0.04f, 0.0f, local.z) * 0.5f;
    v.influences = Blend({{head, (1.0f - toJaw) * (1.0f - toNeck)}, {jaw, toJaw * (1.0f - toNeck)}, {neck, toNeck}});
    // Opening the mouth: the lower lip drops, the upper lifts a little, the corners draw in.
    glm::vec3 move(0.0f);
    if (frontness > 0) {
      const bool below = lower || y < kMouthY - 0.0005f;
      if (below) move.y -= 0.0065f * Bell(x / 0.02f) * Bell((y - kMouthY + 0.004f) / 0.009f);
      else move.y += 0.0028f * Bell(x / 0.017f) * Bell((y - kMouthY - 0.004f) / 0.006f);
      move.x -= std::copysign(0.0032f, x) * Bell((ax - kMouthHalf) / 0.006f) * Bell((y - kMouthY) / 0.006f);
      move *= frontness;
    }
    return std::make_pair(v, move * s);
  };

  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  const int R = int(rows.size()), C = int(columns.size());
  std::vector<std::uint32_t> index(size_t(R * C)), lowerIndex(size_t(C), 0);
  auto add = [&](std::pair<Vertex, glm::vec3> made) {
    const std::uint32_t i = mesh.Add(made.first);
    if (glm::length(made.second) > 0.0f) mouthMoves[i] = made.second;
    return i;
  };
  int mouthRow = -1;
  for (int r = 0; r < R; ++r) {
    if (std::abs(rows[size_t(r)] - mouthE) < 1e-4f) mouthRow = r;
    for (int c = 0; c < C; ++c) index[size_t(r * C + c)] = add(vertexAt(columns[size_t(c)], rows[size_t(r)], false));
  }
  // The slit: inside the mouth's corners the row is doubled, the copy belonging to the lower lip.
  for (int c = 0; c < C; ++c) {
    const glm::vec3 p = (mesh.vertices[index[size_t(mouthRow * C + c)]].position - centre) / s;
    if (p.z > 0 && std::abs(p.x) < kMouthHalf - 0.0015f) lowerIndex[size_t(c)] = add(vertexAt(columns[size_t(c)], mouthE, true));
  }
  for (int r = 0; r + 1 < R; ++r)
    for (int c = 0; c < C; ++c) {
      const int c2 = (c + 1) % C;
      auto at = [&](int row, int col, bool fromBelow) {
        if (fromBelow && row == mouthRow && lowerIndex[size_t(col)]) return lowerIndex[size_t(col)];
        return index[size_t(row * C + col)];
      };
      // Quads below the mouth row take its lower copy.
      mesh.Quad(at(r, c, false), at(r + 1, c, true), at(r + 1, c2, true), at(r, c2, false));
    }
  for (int end : {0, R - 1}) {
    Vertex pole = mesh.vertices[index[size_t(end * C)]];
    glm::vec3 sum(0.0f);
    for (int c = 0; c < C; ++c) sum += mesh.vertices[index[size_t(end * C + c)]].position;
    pole.position = sum / float(C);
    const std::uint32_t p = mesh.Add(pole);
    for (int c = 0; c < C; ++c) mesh.Triangle(p, index[size_t(end * C + c)], index[size_t(end * C + (c + 1) % C)]);
  }
  mesh.FinishPart(first, firstIndex, centre);
  mouthOpen.positions.resize(mesh.vertices.size(), glm::vec3(0.0f));
  for (auto& [i, move] : mouthMoves) mouthOpen.positions[i] = move;

  const glm::vec3 mouthFront = (shape.Base(0.0f, mouthE) + glm::vec3(0, 0, shape.Relief(0.0f, kMouthY))) * s + centre;
  // The inside of the mouth: dark, its floor with the jaw; the upper teeth behind the lip.
  {
    const std::uint32_t f = mesh.Mark();
    const size_t fi = mesh.indices.size();
    const glm::vec3 c = mouthFront + glm::vec3(0, -0.002f, -0.02f) * s;
    AddGrid(mesh, 5, 8, true, [&](int r, int col) {
      const float el = (-80.0f + 160.0f * float(r) / 4.0f) * kDeg, az = 2.0f * 3.14159265f * float(col) / 8.0f;
      Vertex v;
      v.position = c + glm::vec3(0.024f * std::cos(el) * std::sin(az), 0.011f * std::sin(el), 0.016f * std::cos(el) * std::cos(az)) * s;
      v.color = glm::vec3(0.06f, 0.012f, 0.012f);
      v.influences = Blend({{head, r >= 3 ? 1.0f : 0.0f}, {jaw, r < 3 ? 1.0f : 0.0f}});
      return v;
    }, true, true);
    mesh.FinishPart(f, fi, c);
    const std::uint32_t t0 = mesh.Mark();
    const size_t ti = mesh.indices.size();
    AddGrid(mesh, 2, 7, false, [&](int r, int col) {
      const float az = (-55.0f + 110.0f * float(col) / 6.0f) * kDeg;
      Vertex v;
      v.position = mouthFront + glm::vec3(0.019f * std::sin(az), r == 0 ? 0.0025f : -0.0028f, -0.006f - 0.019f * (1.0f - std::cos(az))) * s;
      v.color = glm::vec3(0.78f, 0.74f, 0.64f);
      v.influences = Blend({{head, 1.0f}});
      return v;
    });
    mesh.FinishPart(t0, ti, mouthFront + glm::vec3(0, 0, -0.03f) * s);
  }

  // Ears: flattened ovals standing off the sides of the head, tilted back a little.
  for (int side = 0; side < 2; ++side) {
    const float sign = side == 0 ? -1.0f : 1.0f;
    const glm::vec3 at = centre + glm::vec3(sign * (shape.Base(90.0f, -8.0f).x + 0.003f), -0.016f, -0.012f) * s;
    const std::uint32_t f = mesh.Mark();
    const size_t fi = mesh.indices.size();
    AddGrid(mesh, 6, 8, true, [&](int r, int col) {
      const float el = (-85.0f + 170.0f * float(r) / 5.0f) * kDeg, az = 2.0f * 3.14159265f * float(col) / 8.0f;
      glm::vec3 p(0.0075f * std::cos(el) * std::sin(az), 0.030f * std::sin(el), 0.018f * std::cos(el) * std::cos(az));
      p.z -= 0.006f * std::sin(el);  // the top leans back
      p.x = sign * std::abs(p.x) * (std::sin(az) * sign > 0 ? 1.0f : 0.25f);  // flat against the head
      Vertex v;
      v.position = at + p * s;
      v.color = d.skin * glm::vec3(1.02f, 0.92f, 0.9f);
      v.influences = Blend({{head, 1.0f}});
      return v;
    }, true, true);
    mesh.FinishPart(f, fi, at - glm::vec3(sign * 0.004f, 0, 0) * s);
  }
}

}  // namespace people
