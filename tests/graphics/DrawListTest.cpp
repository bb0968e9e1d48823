// The order in which one view's items are drawn: opaque ones as added, see-through ones by
// sorting order then far to near (kinds breaking ties the way they always have), fades by order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "support/SilentPainter.h"

using namespace platform;

namespace {

// Fills a draw list with items that only record their names, draws one pass and compares the
// recorded order with the expected one. Each Case gives the entries in the order they are added,
// and Drawn turns them into the names that pass draws. Entries are written in field order, so
// {"far", O, -3, 9, ...} has sorting order -3 and distance 9.
struct Entry {
  std::string name;
  DrawPass pass;
  int order;
  float distance;
  DrawKind kind;
};

// The names of `entries` in the order `pass` draws them.
std::vector<std::string> Drawn(const std::vector<Entry>& entries, DrawPass pass) {
  DrawList list;
  std::vector<std::string> drawn;
  // Each callback owns a copy of its name but refers to the local `drawn`, so the list must be
  // drawn before this function returns.
  for (const Entry& e : entries)
    list.Add(e.pass, [&drawn, name = e.name](Painter&) { drawn.push_back(name); }, e.order, e.distance, e.kind);
  testing_support::SilentPainter painter;  // the items only note that they were drawn
  list.Draw(pass, painter);
  return drawn;
}

// `expected` names the items of `pass` alone; entries of other passes are there to show that they
// stay out.
struct Case {
  const char* what;
  DrawPass pass;
  std::vector<Entry> entries;
  std::vector<std::string> expected;
};

class DrawOrder : public ::testing::TestWithParam<Case> {};

TEST_P(DrawOrder, ItemsOfThePassAreDrawnInTheirOrder) {
  // The generated test names are just Case0, Case1 and so on, so the failure message has to carry
  // the description.
  EXPECT_EQ(Drawn(GetParam().entries, GetParam().pass), GetParam().expected) << GetParam().what;
}

constexpr auto S = DrawPass::SeeThrough;
constexpr auto O = DrawPass::Opaque;
constexpr auto F = DrawPass::Fade;

// Opaque items go nearest first, and the order of adding settles only equal distances. In the
// second case sorting by order (5, -3, 0) would give b, c, a, so the expected a, b, c proves that
// it is ignored.
INSTANTIATE_TEST_SUITE_P(
    Passes, DrawOrder,
    ::testing::Values(
        Case{"opaque items draw near to far, whatever their sorting order", O,
             {{"far", O, -3, 9, DrawKind::Mesh}, {"near", O, 5, 1, DrawKind::Mesh}, {"c", S, 0, 0, DrawKind::Mesh}},
             {"near", "far"}},
        Case{"opaque items at one distance keep the order they were added in", O,
             {{"a", O, 5, 2, DrawKind::Mesh}, {"b", O, -3, 2, DrawKind::Mesh}, {"c", O, 0, 2, DrawKind::Panel}},
             {"a", "b", "c"}},
        Case{"a higher sorting order draws later, even when nearer", S,
             {{"near-high", S, 2, 1, DrawKind::Sprite}, {"far-low", S, 0, 9, DrawKind::Sprite}},
             {"far-low", "near-high"}},
        Case{"equal orders draw far to near", S,
             {{"near", S, 0, 1, DrawKind::Panel}, {"far", S, 0, 5, DrawKind::Panel}, {"mid", S, 0, 3, DrawKind::Mesh}},
             {"far", "mid", "near"}},
        Case{"same order and distance: meshes, sprites, texts, panels, each as added", S,
             {{"panel", S, 0, 2, DrawKind::Panel}, {"text", S, 0, 2, DrawKind::Text},
              {"sprite1", S, 0, 2, DrawKind::Sprite}, {"mesh", S, 0, 2, DrawKind::Mesh},
              {"sprite2", S, 0, 2, DrawKind::Sprite}},
             {"mesh", "sprite1", "sprite2", "text", "panel"}},
        Case{"fades by sorting order, ties as added, distance ignored", F,
             {{"b", F, 1, 0, DrawKind::Mesh}, {"a", F, 0, 0, DrawKind::Mesh}, {"c", F, 1, 7, DrawKind::Mesh},
              {"x", S, -1, 0, DrawKind::Mesh}},
             {"a", "b", "c"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(DrawListTest, ClearForgetsTheItemsOfEveryPass) {
  DrawList list;
  list.Add(DrawPass::Opaque, [](Painter&) {});
  list.Add(DrawPass::Reticle, [](Painter&) {});
  // Shows that the item was really counted, so that the zero after Clear() means something.
  EXPECT_EQ(list.Count(DrawPass::Opaque), 1u);
  list.Clear();
  // Counts cannot be negative, so a sum of 0 means both passes are empty.
  EXPECT_EQ(list.Count(DrawPass::Opaque) + list.Count(DrawPass::Reticle), 0u);
}

}  // namespace
