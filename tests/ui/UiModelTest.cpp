// The user-interface model: screen panel placement and scaling, anchored rectangles, rich text.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/camera/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/RectTransform.h"
#include "platform/graphics/TextLayout.h"

using namespace platform;

TEST(CanvasScalerTest, MatchBlendsBetweenFollowingTheWidthAndTheHeight) {
  Engine engine;
  auto& scaler = engine.CreateScene("S").CreateRoot("Panel").AddComponent<CanvasScaler>();
  scaler.referenceResolution = {800, 600};
  const Vec2 screen{1600, 900};
  struct Case {
    float match, expected;
  };
  // The width ratio is 1600/800 = 2 and the height ratio 900/600 = 1.5. Halfway, the expected
  // value is their geometric mean, sqrt(2 * 1.5) = 1.732, not the average 1.75; a match of 7 is
  // treated as 1.
  for (Case c : {Case{0.0f, 2.0f}, Case{1.0f, 1.5f}, Case{0.5f, std::sqrt(3.0f)}, Case{7.0f, 1.5f}}) {
    scaler.matchWidthOrHeight = c.match;
    EXPECT_NEAR(scaler.ScaleFactorFor(screen), c.expected, 1e-4f) << "match " << c.match;
  }
  // In this mode the screen size plays no part and scaleFactor is returned as it is.
  scaler.uiScaleMode = ScaleMode::ConstantPixelSize;
  scaler.scaleFactor = 3;
  EXPECT_FLOAT_EQ(scaler.ScaleFactorFor(screen), 3.0f);
}

TEST(CanvasTest, CameraPanelSitsAtItsPlaneDistanceFillingTheView) {
  Engine engine;
  Scene& scene = engine.CreateScene("S");
  Node& eye = scene.CreateRoot("Eye");
  eye.SetPosition({1, 2, 3});
  eye.SetRotation(math::Euler(0, 90, 0));
  auto& camera = eye.AddComponent<Camera>();
  camera.fieldOfView = 90;
  Node& panel = scene.CreateRoot("Panel");
  panel.AddComponent<RectTransform>();
  auto& canvas = panel.AddComponent<Canvas>();
  canvas.renderMode = RenderMode::ScreenSpaceCamera;
  canvas.worldCamera = &camera;
  canvas.planeDistance = 0.5f;
  canvas.Layout({1000, 500});
  // Turned 90 degrees about y, the eye looks along +x, so 0.5 in front of (1, 2, 3) is (1.5, 2,
  // 3).
  EXPECT_LT(glm::length(panel.Position() - Vec3(1.5f, 2, 3)), 1e-4f);
  EXPECT_LT(math::Angle(panel.Rotation(), eye.Rotation()), 0.01f);
  // A view 90 degrees high at 0.5 m is 1 m high, spread over the panel's 500 units.
  EXPECT_NEAR(panel.LossyScale().y * 500.0f, 1.0f, 1e-4f);
}

TEST(RectTransformTest, AnchorsSizeAndPivotPlaceTheRectangle) {
  Engine engine;
  Node& node = engine.CreateScene("S").CreateRoot("Element");
  auto& rect = node.AddComponent<RectTransform>();
  // Spans -200 to 200 and -150 to 150, so its centre is the origin; with the default anchors and
  // pivot the node's position equals anchoredPosition.
  const Rect parent{-200, -150, 400, 300};
  rect.sizeDelta = {100, 50};
  rect.anchoredPosition = {10, 20};
  rect.LayoutIn(parent);
  EXPECT_EQ(rect.Size(), Vec2(100, 50));
  EXPECT_EQ(Vec2(node.LocalPosition()), Vec2(10, 20));
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 0};
  // sizeDelta adds to the span between the anchors: the width is 400 - 20 = 380, and the height is
  // 0 + 40 = 40 because both anchors share the bottom edge.
  rect.sizeDelta = {-20, 40};
  rect.anchoredPosition = {0, 0};
  rect.pivot = {0, 0};
  rect.LayoutIn(parent);
  EXPECT_EQ(rect.Size(), Vec2(380, 40)) << "stretched along the bottom, 20 units short";
  EXPECT_EQ(Vec2(node.LocalPosition()), Vec2(-200, -150)) << "with the pivot on the left, the right side gives way";
  // LocalRect is measured from the pivot, so a pivot at the lower left puts its corner at (0, 0).
  Rect local = rect.LocalRect();
  EXPECT_EQ(Vec2(local.x, local.y), Vec2(0, 0));
}

TEST(TextLayoutTest, RichTextTagsStyleTheRunsAndUnknownTagsStayVisible) {
  TextStyle base{20, Color::White(), false, -1};
  TextLayout layout = TextLayout::Build("<b>Hi</b> <color=#FF0000>red</color> <size=50%>small</size> <blink>x",
                                        base, true, false, TextAlignment::TopLeft, Rect{});
  EXPECT_EQ(layout.PlainText(), "Hi red small <blink>x");
  // These start as false, so a run that is missing or split differently fails the test just as one
  // with the wrong style does. "small" is expected at 50% of the base size 20, which is 10.
  bool sawBold = false, sawRed = false, sawSmall = false;
  for (const auto& line : layout.Lines())
    for (const auto& run : line.runs) {
      if (run.text == "Hi") sawBold = run.style.bold;
      if (run.text == "red") sawRed = run.style.color == Color{1, 0, 0, 1};
      if (run.text == "small") sawSmall = run.style.fontSize == 10.0f;
    }
  EXPECT_TRUE(sawBold);
  EXPECT_TRUE(sawRed);
  EXPECT_TRUE(sawSmall);
  TextLayout plain = TextLayout::Build("<b>Hi</b>", base, false, false, TextAlignment::TopLeft, Rect{});
  EXPECT_EQ(plain.PlainText(), "<b>Hi</b>") << "without rich text the tags are shown";
}

TEST(TextLayoutTest, LinksAreFoundUnderTheirCharactersOnly) {
  TextStyle base{20, Color::White(), false, -1};
  TextLayout layout = TextLayout::Build("ab<link=\"https://x.org\">cd</link>ef", base, true, false,
                                        TextAlignment::TopLeft, Rect{});
  ASSERT_EQ(layout.LinkIds(), std::vector<std::string>{"https://x.org"});
  // style.link is an index into LinkIds, with -1 in the base style for no link, so 0 selects the
  // run of the one link.
  const TextRun* linked = nullptr;
  for (const auto& line : layout.Lines())
    for (const auto& run : line.runs)
      if (run.style.link == 0) linked = &run;
  ASSERT_NE(linked, nullptr);
  Vec2 inside(linked->box.x + linked->box.width / 2, linked->box.y + linked->box.height / 2);
  EXPECT_EQ(layout.LinkAt(inside), 0);
  // One box width left of the centre is half a width outside the link's left edge.
  EXPECT_EQ(layout.LinkAt(inside - Vec2(linked->box.width, 0)), -1);
}
