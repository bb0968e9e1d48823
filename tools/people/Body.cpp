// The body below the head: torso, neck, arms, hands, legs and shoes, dressed by colour.
#include <cmath>

#include "Builder.h"
#include "Shapes.h"

namespace people {
namespace {

constexpr float kPi = 3.14159265358979f;

// A ring of a lofted part: centre, frame, the half extents toward each side and the
// superellipse exponent; every vertex of the ring gets its colour and bone weights.
struct Ring {
  glm::vec3 centre;
  Frame frame;
  // Front and back are separate so a section can be deeper on one side, as with a calf or a belly.
  float side, front, back;
  // 2 gives a plain ellipse; larger values push the outline toward a rounded box.
  float exponent = 2.0f;
  glm::vec3 color;
  Influences influences;
};

// Detail is what a person across a table shows at a headset's resolution: about a centimetre
// or two between vertices on the body, a few millimetres on the face.
constexpr int kTubeColumns = 12;

// A tube through the rings; closes the first and last ring when asked.
void AddTube(Mesh& mesh, const std::vector<Ring>& rings, int columns, bool capFirst, bool capLast) {
  // Both marks are taken before the grid is added, so that FinishPart works on this tube alone and
  // not on parts already in the mesh.
  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  AddGrid(mesh, int(rings.size()), columns, true, [&](int r, int c) {
    const Ring& ring = rings[size_t(r)];
    // Column 0 is at the front and the angle runs toward the frame's side: with 12 columns, column
    // 3 is the full side extent and column 6 the back.
    const float t = 2.0f * kPi * float(c) / float(columns);
    const float e = 2.0f / ring.exponent;
    const float s = Spow(std::sin(t), e), f = Spow(std::cos(t), e);
    Vertex v;
    // The sign of `f` picks the front or back extent. Both halves meet without a jump, because `f`
    // is zero where they join.
    v.position = ring.centre + ring.frame.side * (ring.side * s) + ring.frame.front * ((f > 0 ? ring.front : ring.back) * f);
    v.color = ring.color;
    v.influences = ring.influences;
    return v;
  }, capFirst, capLast);
  // The mean of the ring centres serves as a point inside the part. The list must not be empty,
  // since its size is the divisor.
  glm::vec3 inside(0.0f);
  for (auto& r : rings) inside += r.centre;
  mesh.FinishPart(first, firstIndex, inside / float(rings.size()));
}

// The clothes of one person worked out once from the description, so that torso and arms agree on
// them.
struct Dress {
  glm::vec3 skin, top, jacket, trousers, belt, shirt;
  bool hasJacket, tucked;
};

Dress DressOf(const PersonDescription& d) {
  Dress dress;
  dress.skin = d.skin;
  dress.top = d.top.color;
  dress.hasJacket = d.jacket.has_value();
  // Without a jacket this takes the top's colour, so the field holds a usable value either way;
  // `hasJacket` decides whether it is worn.
  dress.jacket = d.jacket.value_or(d.top.color);
  dress.trousers = d.trousers;
  dress.belt = glm::vec3(0.035f, 0.02f, 0.012f);
  dress.shirt = d.top.color;
  // Shirts and blouses are tucked in over a belt; a sweater hangs over the waistband.
  dress.tucked = d.top.neckline != "crew";
  return dress;
}

}  // namespace

// Builds the trunk as one closed grid from the seat to the base of the neck. The profiles give
// each section's shape by height, the rows are placed to suit the clothes, and each vertex then
// gets its position, colour and bone weights in one pass.
void AddTorso(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const float h = d.height;
  // The description holds full widths and the profiles need half widths.
  const float hw = d.hipWidth * 0.5f, ww = d.waistWidth * 0.5f, cw = d.chestWidth * 0.5f, sw = d.shoulderWidth * 0.5f;
  // The neck scale is 1 for a person 1.7 tall with a neck factor of 1. Only some profile values
  // use it; the rest are lengths that do not grow with height.
  const float cd = d.chestDepth, nk = d.neck * h / 1.7f;
  // Sections by height (fraction of the person's height): half width, front and back depth.
  const Profile width{{0.455f, 0.40f * hw}, {0.47f, 0.80f * hw}, {0.495f, 0.96f * hw}, {0.52f, hw},
                      {0.565f, 0.5f * (hw + ww)}, {0.62f, ww}, {0.675f, 0.5f * (ww + cw)}, {0.72f, cw},
                      {0.77f, cw * 1.03f}, {0.80f, sw - 0.045f}, {0.817f, 0.55f * (sw - 0.045f) + 0.03f},
                      {0.832f, 0.082f * nk}, {0.842f, 0.06f * nk}};
  // The belly adds most at the waist: a value of 1 deepens the front by 0.04 at 0.62 and by 0.01
  // at 0.675.
  const Profile front{{0.455f, 0.035f}, {0.47f, 0.07f}, {0.495f, 0.084f}, {0.52f, 0.088f},
                      {0.565f, 0.084f + 0.02f * d.belly}, {0.62f, 0.080f + 0.04f * d.belly},
                      {0.675f, 0.088f + 0.01f * d.belly}, {0.72f, cd * 0.5f}, {0.77f, cd * 0.45f},
                      {0.80f, 0.066f}, {0.817f, 0.058f}, {0.832f, 0.05f * nk}, {0.842f, 0.04f}};
  const Profile back{{0.455f, 0.04f}, {0.47f, 0.085f}, {0.495f, 0.098f}, {0.52f, 0.096f}, {0.565f, 0.084f},
                     {0.62f, 0.077f}, {0.675f, 0.086f}, {0.72f, cd * 0.5f}, {0.77f, cd * 0.5f},
                     {0.80f, 0.076f}, {0.817f, 0.066f}, {0.832f, 0.056f * nk}, {0.842f, 0.046f}};
  // The centre line drifts back to -0.03 at the top, where AddNeck centres the collar.
  const Profile centreZ{{0.46f, 0.0f}, {0.52f, 0.0f}, {0.62f, 0.006f}, {0.72f, 0.0f}, {0.8f, -0.016f}, {0.842f, -0.03f}};
  const Profile exponent{{0.46f, 2.2f}, {0.6f, 2.3f}, {0.72f, 2.7f}, {0.80f, 2.5f}, {0.842f, 2.0f}};

  const Dress dress = DressOf(d);
  const int hips = sk.Index("Hips"), spine = sk.Index("Spine"), chest = sk.Index("Chest"), neckBone = sk.Index("Neck");
  // Left comes first in each pair, matching `sideIndex` below, where a negative x means 0. The
  // person's left is therefore on the negative x side.
  const int legs[2] = {sk.Index("LeftUpperLeg"), sk.Index("RightUpperLeg")};
  const int shoulders[2] = {sk.Index("LeftShoulder"), sk.Index("RightShoulder")};
  const int upperArms[2] = {sk.Index("LeftUpperArm"), sk.Index("RightUpperArm")};

  // Rows: evenly spaced, plus a doubled row at each line where the clothes change, so the
  // line is straight and sharp.
  const float u0 = 0.455f, u1 = 0.842f;
  const bool jacketed = dress.hasJacket;
  // When tucked, 0.548 falls inside the belt's band of 0.537 to 0.552, so the belt's colour hides
  // the change from trousers to top. Untucked, the change itself is the visible line.
  const float waistband = dress.tucked ? 0.548f : 0.515f;
  // Lines must be listed from low to high: the loop below adds a line only while the last row is
  // under it, so a lower line listed after a higher one could be lost.
  std::vector<float> lines;
  if (jacketed) lines = {0.49f};
  else if (dress.tucked) lines = {0.537f, 0.552f};
  else lines = {waistband};
  struct Row {
    float u;
    float bias;  // which side of a clothing line the row belongs to
  };
  std::vector<Row> rows;
  const int even = 28;
  // The even rows lie about 0.0143 apart. With a jacket, the line at 0.49 falls between row 2 at
  // about 0.484 and row 3 at about 0.498, and its pair of rows goes in there.
  for (int i = 0; i < even; ++i) {
    const float u = u0 + (u1 - u0) * float(i) / float(even - 1);
    for (float line : lines)
      if ((rows.empty() || rows.back().u < line) && u > line) {
        // The two rows share one height and differ only in bias, so the lower takes the colour
        // under the line and the upper the colour over it.
        rows.push_back({line, -1.0f});
        rows.push_back({line, 1.0f});
      }
    rows.push_back({u, 0.0f});
  }
  // Picks a vertex's colour in layers, each laid over the one before: trousers or top, belt,
  // neckline, then jacket. `frontness` is the cosine of the column's angle, so it is negative at
  // the back.
  auto clothes = [&](float u, float x, float frontness) {
    const float ax = std::abs(x);
    glm::vec3 color = u < (jacketed ? 0.49f : waistband) ? dress.trousers : dress.top;
    if (dress.tucked && !jacketed && u > 0.537f && u < 0.552f) color = dress.belt;
    // Necklines open a V of skin at the front (a buttoned collar only at the very top); soft
    // edges, since they cross the columns.
    const std::string& neckline = d.top.neckline;
    const float vBottom = neckline == "vneck" ? 0.735f : 0.80f;
    // The opening has no width at its bottom and reaches its full half width at 0.835, which gives
    // the V shape.
    const float vHalf = (neckline == "vneck" ? 0.07f : 0.03f) * Step(vBottom, 0.835f, u);
    // The edges of the first Step are reversed, so it falls from skin to cloth as the distance
    // from the middle grows. The second keeps the opening off the back, where x alone would allow
    // it too.
    if (u > vBottom) color = Mix(color, dress.skin, Step(vHalf + 0.016f, vHalf - 0.016f, ax) * Step(0.3f, 0.6f, frontness));
    if (jacketed && u > 0.49f) {
      // An open jacket over the shirt: lapels from the shoulders to the button at the waist.
      const float open = 0.11f * Step(0.60f, 0.82f, u);
      // Here `color` already holds the top and its neckline, so the final mix lets both show
      // through the jacket's opening.
      const float shirt = Step(open + 0.016f, open - 0.016f, ax) * Step(0.3f, 0.6f, frontness);
      // A narrow dark band just outside the opening draws the lapel's edge; it fades in above
      // 0.61, so the closed part below has none.
      const float edge = Bell((ax - open - 0.016f) / 0.008f) * Step(0.3f, 0.6f, frontness) * Step(0.61f, 0.65f, u);
      color = Mix(Mix(dress.jacket, dress.jacket * 0.45f, edge), color, shirt);
    }
    return color;
  };

  const int columns = 32;
  Mesh& mesh = person.body;
  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  AddGrid(mesh, int(rows.size()), columns, true, [&](int r, int c) {
    const float u = rows[size_t(r)].u;
    const float y = u * h;
    // Columns gather at the front, where the clothes' edges and the face of the body are.
    const float even = 2.0f * kPi * float(c) / float(columns);
    // Spacing shrinks to about 0.55 of even at the front and grows to 1.45 at the back: column 1
    // of 32 moves from 0.196 to about 0.109 radians. The factor must stay under 1, or columns
    // would cross and fold the surface.
    const float t = even - 0.45f * std::sin(even);
    const float n = 2.0f / exponent(u);
    const float s = Spow(std::sin(t), n), f = Spow(std::cos(t), n);
    float x = width(u) * s;
    float z = centreZ(u) + (f > 0 ? front(u) : back(u)) * f;
    const float frontness = Step(0.0f, 0.5f, std::cos(t)), backness = Step(0.0f, -0.5f, std::cos(t));
    // Bust, seat and shoulder blades; a jacket stands off the body a little.
    for (float sideX : {-1.0f, 1.0f}) {
      // The height difference is multiplied by `h` so that the bump keeps its size on tall and
      // short people. Its sideways place follows the chest: 0.085 from the middle at a half width
      // of 0.15.
      z += frontness * d.bust * 0.05f * Bell((x - sideX * 0.085f * cw / 0.15f) / 0.05f) * Bell((u - 0.712f) * h / 0.05f);
      // Subtracting pushes outward here, since the back lies toward negative z.
      z -= backness * 0.022f * Bell((x - sideX * 0.068f) / 0.055f) * Bell((u - 0.488f) * h / 0.045f);
      z -= backness * 0.006f * Bell((x - sideX * 0.07f) / 0.04f) * Bell((u - 0.735f) * h / 0.05f);
    }
    if (jacketed && u > 0.49f && u < 0.81f) {
      // The ease grows from nothing just above the hem, so the doubled rows at 0.49 stay at one
      // place.
      const float ease = 0.008f * Step(0.49f, 0.5f, u);
      // Each offset follows the sign of its coordinate and so points outward: straight ahead only
      // z moves, and at the side only x.
      x += std::copysign(ease, x) * std::abs(std::sin(t));
      z += std::copysign(ease, z) * std::abs(std::cos(t));
    }
    Vertex v;
    v.position = {x, y, z};
    // The bias shifts the height used for colour and not the position, so a line's two rows
    // coincide in space but fall on opposite sides of the colour test.
    v.color = clothes(u + rows[size_t(r)].bias * 1e-4f, x, std::cos(t));
    // Bones: hips, spine and chest up the trunk; the neck at the top; the legs at the seat;
    // the shoulders and arms at the upper outer corners.
    const float ax = std::abs(x);
    // The ramps follow one another up the trunk without overlapping. At 0.63, for example, the
    // first is finished and the second has not begun, so the vertex belongs wholly to the spine.
    const float toSpine = Step(0.54f, 0.60f, u), toChest = Step(0.65f, 0.71f, u), toNeck = Step(0.82f, 0.842f, u);
    const int sideIndex = x < 0 ? 0 : 1;
    // The leg takes at most 0.55, and nothing near the middle, so the seat follows a raised thigh
    // without the two sides pulling at the centre.
    const float seat = Step(0.51f, 0.465f, u) * Step(0.015f, 0.07f, ax) * 0.55f;
    // Fading with the neck's ramp keeps the arms from dragging the top of the trunk when they
    // lift.
    const float shoulder = Step(0.09f, 0.17f, ax) * Step(0.74f, 0.80f, u) * (1.0f - toNeck);
    const float trunk = 1.0f - seat;
    v.influences = Blend({{hips, trunk * (1.0f - toSpine)},
                          {spine, trunk * toSpine * (1.0f - toChest)},
                          {chest, trunk * toChest * (1.0f - toNeck) * (1.0f - shoulder)},
                          {neckBone, toNeck},
                          {legs[sideIndex], seat},
                          {shoulders[sideIndex], shoulder * 0.65f},
                          {upperArms[sideIndex], shoulder * 0.35f}});
    return v;
  }, true, true);
  mesh.FinishPart(first, firstIndex, {0.0f, 0.64f * h, 0.0f});
}

// Adds a straight tube from inside the chest up toward the head, then a collar around its base
// unless the top has a V neck.
void AddNeck(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const float h = d.height, nk = d.neck * h / 1.7f;
  // This starts below the torso's upper end at 0.842, so the two parts overlap and leave no gap.
  // The open lower end of the tube is hidden for the same reason.
  const glm::vec3 bottom(0.0f, 0.795f * h, -0.032f);
  const glm::vec3 top(0.0f, person.proportions.headCentre.y - 0.04f, -0.014f);
  const int chest = sk.Index("Chest"), neck = sk.Index("Neck"), head = sk.Index("Head");
  const Frame frame = MakeFrame(top - bottom, {0, 0, 1});
  std::vector<Ring> rings;
  const int count = 12;
  for (int i = 0; i < count; ++i) {
    const float t = float(i) / float(count - 1);
    Ring r;
    r.centre = bottom + (top - bottom) * t;
    r.frame = frame;
    // The base is a quarter wider and narrows to the plain neck over the first quarter of its
    // length.
    r.side = 0.056f * nk * (1.0f + 0.25f * Step(0.25f, 0.0f, t));
    r.front = 0.057f * nk;
    r.back = 0.060f * nk * (1.0f + 0.2f * Step(0.3f, 0.0f, t));
    r.color = d.skin;
    // The chest's ramp ends at 0.25 and the head's starts at 0.55, so the neck's share cannot go
    // negative and the three add up to 1.
    r.influences = Blend({{chest, Step(0.25f, 0.0f, t)}, {neck, 1.0f - Step(0.25f, 0.0f, t) - Step(0.55f, 0.95f, t)},
                          {head, Step(0.55f, 0.95f, t)}});
    rings.push_back(r);
  }
  AddTube(person.body, rings, kTubeColumns + 4, false, true);

  // The top's collar around the base of the neck; a shirt collar stands higher and is open in front.
  const std::string& neckline = d.top.neckline;
  // This leaves the function, so anything added below is skipped for V necks.
  if (neckline == "vneck") return;
  const float low = 0.825f * h, high = (neckline == "collar" ? 0.856f : 0.84f) * h;
  const glm::vec3 colour = d.top.color;
  const int columns = 18;
  Mesh& mesh = person.body;
  const std::uint32_t first = mesh.Mark();
  const size_t firstIndex = mesh.indices.size();
  const float gap = neckline == "collar" ? 0.42f : 0.0f;  // radians left open at the front
  // A closed ring joins its last column to the first. An open one cannot, so it needs one more
  // column: 19 vertices for 18 strips, ending 0.42 radians short of the front on the other side.
  AddGrid(mesh, 2, columns + (gap > 0 ? 1 : 0), gap == 0.0f, [&](int r, int c) {
    const float t = gap + (2.0f * kPi - 2.0f * gap) * float(c) / float(columns);
    const float y = r == 0 ? low : high;
    // Wider at the bottom than at the top, so the collar leans in toward the neck.
    const float flare = r == 0 ? 1.22f : 1.1f;
    Vertex v;
    v.position = {std::sin(t) * 0.058f * nk * flare, y, -0.03f + std::cos(t) * 0.061f * nk * flare};
    v.color = colour;
    v.influences = Blend({{chest, r == 0 ? 0.7f : 0.3f}, {neck, r == 0 ? 0.3f : 0.7f}});
    return v;
  });
  mesh.FinishPart(first, firstIndex, {0.0f, (low + high) * 0.5f, -0.03f});
}

// Builds each arm as one tube from shoulder to wrist. The stations come first, so that the
// sleeve's end gets its own pair of rings, and each station then becomes a ring.
void AddArms(Person& person) {
  const PersonDescription& d = person.description;
  const Proportions& p = person.proportions;
  const Skeleton& sk = person.skeleton;
  const Dress dress = DressOf(d);
  const float k = d.limbs * d.height / 1.7f;
  const float upper = p.upperArm, lower = p.forearm, length = upper + lower;
  // The knots past the shoulder are tied to the segment lengths, so the elbow and the swell of the
  // forearm stay at the joint whatever the proportions.
  const Profile radius{{0.0f, 0.046f}, {0.07f, 0.045f}, {0.13f, 0.042f}, {upper - 0.02f, 0.036f}, {upper, 0.035f},
                       {upper + 0.05f, 0.039f}, {upper + 0.11f, 0.034f}, {length - 0.02f, 0.027f}, {length, 0.026f}};
  const glm::vec3 sleeve = dress.hasJacket ? dress.jacket : dress.top;
  // A jacket brings long sleeves even over a top with short ones.
  const bool longSleeves = d.top.sleeves == "long" || dress.hasJacket;
  const float sleeveEnd = longSleeves ? length - 0.03f : upper * 0.48f;
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    const int shoulder = sk.Index(name + "Shoulder"), upperArm = sk.Index(name + "UpperArm"),
              lowerArm = sk.Index(name + "LowerArm"), hand = sk.Index(name + "Hand"), chest = sk.Index("Chest");
    const glm::vec3 start = sk.At(name + "UpperArm");
    // The stored direction is the left arm's; the right arm uses its mirror image.
    const glm::vec3 dir = side == 0 ? p.armDirection : Mirror(p.armDirection);
    const Frame frame = MakeFrame(dir, {0, 0, 1});
    // Stations along the arm; a sleeve's end is a step, two rings at one place.
    std::vector<std::pair<float, bool>> stations;  // distance from the shoulder joint, past the sleeve
    // Stations before the joint form the rounded end of the shoulder.
    for (float t : {-0.026f, -0.018f, -0.007f}) stations.push_back({t, false});
    // The limit guarantees a station past a long sleeve's end: the last one is at least `length` -
    // 0.026, and the sleeve stops at `length` - 0.03.
    for (float t = 0.0f; t < length + 0.004f; t += 0.03f) {
      // True once only, since a station beyond the sleeve is pushed right after the pair. With an
      // upper arm of 0.28 and short sleeves, the end is at 0.134 and the pair goes in just before
      // the station at 0.15.
      if (t > sleeveEnd && (stations.back().first <= sleeveEnd)) {
        stations.push_back({sleeveEnd, false});
        stations.push_back({sleeveEnd, true});
      }
      stations.push_back({t, t > sleeveEnd});
    }
    stations.push_back({length + 0.006f, true});
    std::vector<Ring> rings;
    for (auto [t, bare] : stations) {
      Ring r;
      r.centre = start + dir * t;
      r.frame = frame;
      float rad = radius(std::max(t, 0.0f)) * k;
      // Follows a quarter circle, with a floor of 0.2 so the end ring never shrinks to a point: at
      // -0.026 the radius is about 0.42 of full, at -0.007 about 0.97.
      if (t < 0.0f) rad *= std::sqrt(std::max(0.0f, 1.0f - (t / 0.027f) * (t / 0.027f))) * 0.8f + 0.2f;
      // Cloth is thicker than skin by this much, which makes the visible step at the sleeve's end.
      if (!bare) rad += dress.hasJacket ? 0.009f : 0.005f;
      // Toward the wrist the arm flattens, to 0.8 of its thickness and 1.18 of its width.
      const float wrist = Step(upper + 0.08f, length, t);
      r.side = rad * (1.0f - 0.2f * wrist);
      r.front = r.back = rad * (1.0f + 0.18f * wrist);
      r.color = bare ? dress.skin : sleeve;
      // A shirt's cuff shows below a jacket's sleeve.
      if (dress.hasJacket && !bare && t > sleeveEnd - 0.014f) r.color = glm::vec3(0.8f);
      // Each joint's weights change over a short stretch around it, 0.07 long at the elbow, so
      // that the bend is smooth.
      const float toLower = Step(upper - 0.035f, upper + 0.035f, t), toHand = Step(length - 0.025f, length + 0.006f, t);
      const float toShoulder = Step(0.05f, -0.03f, t);
      r.influences = Blend({{chest, toShoulder * 0.25f}, {shoulder, toShoulder * 0.45f},
                            {upperArm, (1.0f - toLower) * (1.0f - toShoulder * 0.7f)},
                            {lowerArm, toLower * (1.0f - toHand)}, {hand, toHand}});
      rings.push_back(r);
    }
    // The wrist end stays open, since the palm from AddHands begins 0.012 before the wrist bone
    // and has its own cap.
    AddTube(person.body, rings, kTubeColumns, true, false);
  }
}

// Builds a flat palm, then four fingers and a thumb that start inside it, so no seams need
// joining.
void AddHands(Person& person) {
  const PersonDescription& d = person.description;
  const Proportions& p = person.proportions;
  const Skeleton& sk = person.skeleton;
  const float hs = d.height / 1.7f;
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    const int hand = sk.Index(name + "Hand"), lowerArm = sk.Index(name + "LowerArm");
    const glm::vec3 wrist = sk.At(name + "Hand");
    const glm::vec3 axis = side == 0 ? p.armDirection : Mirror(p.armDirection);
    // The palm faces the thigh; the thumb points forward.
    const glm::vec3 towardBody = glm::vec3(side == 0 ? 1.0f : -1.0f, 0.0f, 0.0f);
    // Removing the part along the arm leaves a direction square to it. The arm must not point
    // straight along x, or nothing would be left to normalise.
    const glm::vec3 palm = glm::normalize(towardBody - axis * glm::dot(towardBody, axis));
    const glm::vec3 thumbward = glm::normalize(glm::cross(axis, palm)) * (side == 0 ? -1.0f : 1.0f);
    // Flips the direction when it points backward, so the thumb is at the front on both hands.
    const glm::vec3 forwardCheck = thumbward.z < 0 ? -thumbward : thumbward;
    Frame frame{axis, palm, forwardCheck};  // side = across the palm's thickness, front = thumb side
    std::vector<Ring> rings;
    for (int i = 0; i <= 4; ++i) {
      // At a hand scale of 1 the rings run from -0.012 to 0.092, past the finger bases at 0.086,
      // which hides the fingers' open ends.
      const float t = -0.012f + 0.104f * hs * float(i) / 4.0f;
      Ring r;
      r.centre = wrist + axis * t - palm * 0.002f;
      r.frame = frame;
      const float grow = Step(0.0f, 0.07f * hs, t);
      // The palm grows thinner and wider from the wrist to the knuckles.
      r.side = (0.016f - 0.004f * grow) * hs;
      r.front = r.back = (0.030f + 0.013f * grow) * hs;
      if (i == 4) r.front = r.back = r.front * 0.92f;
      r.exponent = 3.0f;
      r.color = d.skin;
      r.influences = Blend({{lowerArm, 1.0f - Step(-0.01f, 0.02f, t)}, {hand, Step(-0.01f, 0.02f, t)}});
      rings.push_back(r);
    }
    AddTube(person.body, rings, kTubeColumns, true, true);

    // Four fingers from the knuckles, gently curled toward the palm, and the thumb.
    struct Finger {
      // `across` is measured from the middle of the palm, positive toward the thumb, so the first
      // entry is the finger next to it.
      float across, length, radius;
    };
    const Finger fingers[4] = {{0.027f, 0.072f, 0.0092f}, {0.009f, 0.082f, 0.0094f}, {-0.009f, 0.078f, 0.0090f},
                               {-0.026f, 0.062f, 0.0080f}};
    // Walks along the finger from its base, turning a little at each ring, and lofts the rings
    // into a tube. `curl` is the total turn in radians; 0.75 is about 43 degrees at the tip.
    auto addFinger = [&](glm::vec3 base, glm::vec3 dir, glm::vec3 curlToward, float len, float rad, float curl) {
      std::vector<Ring> f;
      glm::vec3 at = base;
      const int steps = 4;
      for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const float angle = curl * t;
        const glm::vec3 d2 = glm::normalize(dir * std::cos(angle) + curlToward * std::sin(angle));
        Ring r;
        r.centre = at;
        r.frame = MakeFrame(d2, forwardCheck);
        float rr = rad * (1.0f - 0.22f * t);
        // Together with the taper this leaves the last ring at about 0.43 of the base radius, for
        // a rounded tip.
        if (i == steps) rr *= 0.55f;
        r.side = rr * 0.92f;
        r.front = r.back = rr;
        r.color = d.skin;
        // The fingers follow the hand bone alone, so their curl is fixed in the mesh.
        r.influences = Blend({{hand, 1.0f}});
        f.push_back(r);
        // The step comes after the ring is stored, so the first ring sits on the base and the four
        // steps between five rings add up to `len`.
        at += d2 * (len / float(steps));
      }
      AddTube(person.body, f, 6, false, true);
    };
    for (const Finger& f : fingers)
      addFinger(wrist + axis * (0.086f * hs) + forwardCheck * (f.across * hs) - palm * 0.001f, axis, palm, f.length * hs,
                f.radius * hs, 0.75f);
    const glm::vec3 thumbDir = glm::normalize(axis * 0.55f + forwardCheck * 0.75f + palm * 0.3f);
    addFinger(wrist + axis * (0.02f * hs) + forwardCheck * (0.024f * hs) + palm * (0.004f * hs), thumbDir, palm,
              0.062f * hs, 0.0115f * hs, 0.35f);
  }
}

// Builds each leg as one trousered tube from inside the pelvis down to just above the ankle, with
// the rings evenly spaced in height.
void AddLegs(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const float k = d.limbs * d.height / 1.7f;
  // This is 1 at a hip width of 0.34 and moves only 15 percent of the thigh's swell, so wide hips
  // thicken the legs slightly.
  const float hipFull = d.hipWidth / 0.34f;
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    const int hips = sk.Index("Hips"), upperLeg = sk.Index(name + "UpperLeg"), lowerLeg = sk.Index(name + "LowerLeg"),
              foot = sk.Index(name + "Foot");
    const glm::vec3 hip = sk.At(name + "UpperLeg"), knee = sk.At(name + "LowerLeg"), ankle = sk.At(name + "Foot");
    // The tube starts above the hip joint, inside the torso, so the join is covered when the leg
    // moves.
    const float top = hip.y + 0.065f, bottom = ankle.y + 0.012f;
    // Thigh, knee, calf and ankle radii by height above the knee (positive) or below it.
    const float thigh = hip.y - knee.y, shin = knee.y - ankle.y;
    std::vector<Ring> rings;
    const int count = 20;
    for (int i = 0; i < count; ++i) {
      const float y = top + (bottom - top) * float(i) / float(count - 1);
      const bool above = y > knee.y;
      // Each half has its own scale starting from the knee. Thigh and shin must both have some
      // height, as they are divisors here.
      const float t = above ? (y - knee.y) / thigh : (knee.y - y) / shin;  // 0 at the knee, 1 at hip or ankle
      glm::vec3 centre = above ? knee + (hip - knee) * t : knee + (ankle - knee) * t;
      // Above the joint the centre goes straight up; carrying on along the thigh would slant it
      // sideways into the pelvis.
      if (y > hip.y) centre = hip + glm::vec3(0, y - hip.y, 0);
      Ring r;
      r.centre = centre;
      r.frame = MakeFrame(above ? hip - knee : knee - ankle, {0, 0, 1});
      float sideR, frontR, backR;
      if (above) {
        const float thighR = 0.048f + 0.034f * Step(0.0f, 0.85f, t) * (0.85f + 0.15f * hipFull);
        sideR = thighR * 1.04f;
        frontR = thighR * (0.98f + 0.03f * Bell((t - 0.45f) / 0.2f));
        backR = thighR;
      } else {
        // The calf peaks 28 percent of the way down the shin and adds twice as much at the back as
        // at the sides.
        const float calf = Bell((t - 0.28f) / 0.16f);
        sideR = 0.047f - 0.014f * Step(0.2f, 0.95f, t) + 0.008f * calf;
        frontR = 0.046f - 0.012f * Step(0.1f, 0.95f, t);
        backR = 0.048f - 0.017f * Step(0.3f, 0.95f, t) + 0.016f * calf;
      }
      // Trousers: a little ease over the thigh, a straight leg below the knee.
      const float ease = 0.006f;
      // Inside the pelvis the thigh narrows, so that it never shows through the hips.
      const float tuck = 1.0f - 0.3f * Step(hip.y - 0.01f, hip.y + 0.06f, y);
      sideR *= tuck;
      frontR *= tuck;
      backR *= tuck;
      // Below the knee the floor wins where the leg is thin, so the trousers hang straight: at a
      // scale of 1 the ankle's side would be about 0.039 and becomes 0.05. Above the knee the
      // floor is zero and the cloth follows the thigh.
      r.side = std::max(sideR * k + ease, above ? 0.0f : 0.05f * k);
      r.front = std::max(frontR * k + ease, above ? 0.0f : 0.05f * k);
      r.back = std::max(backR * k + ease, above ? 0.0f : 0.052f * k);
      // The lowest ring is darker and marks the hem.
      r.color = i == count - 1 ? d.trousers * 0.6f : d.trousers;
      const float toUpper = Step(hip.y + 0.05f, hip.y - 0.03f, y), toLower = Step(knee.y + 0.04f, knee.y - 0.04f, y),
                  toFoot = Step(ankle.y + 0.04f, ankle.y, y);
      // Each share takes what the joint below has not claimed, so the four add up to 1 as the
      // weight passes from hips to foot.
      r.influences = Blend({{hips, 1.0f - toUpper}, {upperLeg, toUpper * (1.0f - toLower)},
                            {lowerLeg, toLower * (1.0f - toFoot)}, {foot, toFoot}});
      rings.push_back(r);
    }
    AddTube(person.body, rings, kTubeColumns + 4, true, true);
  }
}

// Lofts each shoe from heel to toe, with the rows running along z and the columns around the
// section, unlike the upright parts above.
void AddShoes(Person& person) {
  const PersonDescription& d = person.description;
  const Skeleton& sk = person.skeleton;
  const float k = d.height / 1.7f;
  // Both tables run from 0 at the heel to 1 at the toe; the width is greatest at the ball and the
  // height near the ankle.
  const Profile halfWidth{{0.0f, 0.018f}, {0.06f, 0.033f}, {0.3f, 0.037f}, {0.62f, 0.046f}, {0.82f, 0.043f},
                          {0.94f, 0.032f}, {1.0f, 0.012f}};
  const Profile topHeight{{0.0f, 0.045f}, {0.06f, 0.08f}, {0.22f, 0.092f}, {0.45f, 0.072f}, {0.7f, 0.048f},
                          {0.9f, 0.038f}, {1.0f, 0.022f}};
  const glm::vec3 sole = d.shoes * 0.35f + glm::vec3(0.01f);
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    const int foot = sk.Index(name + "Foot"), lowerLeg = sk.Index(name + "LowerLeg");
    const glm::vec3 ankle = sk.At(name + "Foot");
    // For a person 1.7 tall the shoe is 0.258 long, most of it ahead of the ankle.
    const float heel = ankle.z - 0.058f * k, toe = ankle.z + 0.20f * k;
    // The sideways shift grows toward the toe, so the feet point slightly outward; the left is on
    // the negative x side.
    const float outward = side == 0 ? -0.012f : 0.012f;
    const int rows = 10, columns = 14;
    Mesh& mesh = person.body;
    const std::uint32_t first = mesh.Mark();
    const size_t firstIndex = mesh.indices.size();
    AddGrid(mesh, rows, columns, true, [&](int r, int c) {
      const float u = float(r) / float(rows - 1);
      const float t = 2.0f * kPi * float(c) / float(columns);
      const float w = halfWidth(u) * k, top = topHeight(u) * k;
      const float s = std::sin(t), f = std::cos(t);
      // Rounded above, nearly flat underneath.
      const float e = f > 0 ? 2.0f / 2.4f : 2.0f / 6.0f;
      Vertex v;
      // Runs from 0 underneath to `top` above, so the sole rests at height zero.
      const float y = top * 0.5f + top * 0.5f * Spow(f, e);
      v.position = {ankle.x + outward * u + w * Spow(s, e), y, heel + (toe - heel) * u};
      v.color = y < 0.011f * k ? sole : d.shoes;
      // Only the upper edge near the ankle also follows the shin, which keeps the shoe close to
      // the trouser leg when the foot bends.
      v.influences = Blend({{foot, 1.0f}, {lowerLeg, 0.35f * Step(0.06f * k, 0.09f * k, y)}});
      return v;
    }, true, true);
    mesh.FinishPart(first, firstIndex, {ankle.x, 0.035f * k, (heel + toe) * 0.5f});
  }
}

}  // namespace people
