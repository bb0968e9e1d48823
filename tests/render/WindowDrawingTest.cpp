// The window under a private X server with Mesa: what the screenshots of a small start-like scene
// show in the magic window and in the Cardboard stereo pair, and how bad input is survived.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/camera/Camera.h"
#include "platform/fade/ScreenFade.h"
#include "platform/log/Log.h"
#include <SDL.h>

#include "platform/render/DesktopWindow.h"
#include "platform/render/PngImage.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/MeshRenderer.h"
#include "platform/graphics/Painter.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/physics/BoxCollider.h"
#include "platform/xr/GazePointer.h"
#include "platform/xr/StereoDevice.h"
#include "render/FrameShot.h"
#include "render/XvfbServer.h"
#include "support/TempFolder.h"

using namespace platform;
using namespace platform::render;

namespace {

// Builds small scenes, renders them in a real window and compares pixels of the saved pictures
// with positions worked out from the camera's geometry. A typical test fills the scene through the
// fixture's helpers, opens the window, steps the engine and takes a shot, then samples colours or
// measures spans. Other tests look at the captured log, the engine's quit flag or SDL's state
// instead. The expected sizes rest on this window size and a 60° vertical view, so changing either
// moves the expected numbers.
constexpr int kWidth = 1280, kHeight = 720;
const Color kPanel{0.10f, 0.45f, 0.30f, 1.0f};
const Color kClear{0.05f, 0.05f, 0.20f, 1.0f};

// Compares red, green and blue after rounding the float to a byte; alpha is ignored. With the
// panel's green, 0.45 * 255 = 114.75 rounds to 115, so 112 to 118 pass at the default tolerance.
bool Near(const std::uint8_t* px, const Color& c, int tolerance = 3) {
  auto close = [&](int v, float f) { return std::abs(v - int(std::lround(f * 255.0f))) <= tolerance; };
  return close(px[0], c.r) && close(px[1], c.g) && close(px[2], c.b);
}

// The bound of 200 leaves out the darker blended pixels at glyph edges, so counts made with it are
// lower than the area the text covers.
bool Whitish(const std::uint8_t* px) { return px[0] > 200 && px[1] > 200 && px[2] > 200; }

// First and last x of the run of panel-coloured pixels on row `y` within [from, to).
std::pair<int, int> PanelSpan(const PngImage& image, int y, int from, int to) {
  // Both ends stay -1 when no pixel matches, which callers test before using the span. The last x
  // is inclusive, and gaps between the two ends go unnoticed, so the row should miss the text.
  int first = -1, last = -1;
  for (int x = from; x < to; ++x)
    if (Near(image.At(x, y), kPanel)) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// A kind of drawing the renderer has never heard of: a square of `size` metres in the node's
// plane, in the see-through pass; it counts the views that asked it.
struct Square : Component, Drawable {
  Color color{1, 0.5f, 0, 1};
  float size = 1.0f;
  // Mutable because the const Collect counts its calls here.
  mutable int viewsAsked = 0;
  void Collect(const DrawView& view, Painter&, DrawList& list) const override {
    // A view without a camera is neither counted nor drawn.
    if (!view.camera) return;
    ++viewsAsked;
    // The drawing is put off: the list keeps this function and hands it a painter later. The
    // matrix is copied into it because the view is just a reference for the length of this call,
    // while the component is held by pointer and must live until the list has been drawn.
    list.Add(DrawPass::SeeThrough, [this, viewProjection = view.viewProjection](Painter& p) {
      p.BeginQuads(viewProjection);
      // The rectangle starts at minus half the size on both axes, which centres it on the node:
      // size 1 runs from -0.5 to 0.5.
      p.Quad(RectCorners(GetNode().LocalToWorld(), {-size / 2, -size / 2, size, size}), color, "");
      p.EndQuads();
    });
  }
};

struct WindowDrawing : ::testing::Test {
  // Starting the shared server also sets DISPLAY for this process, so it has to happen before a
  // test opens a window.
  static void SetUpTestSuite() { render_testing::SharedXvfb(); }
  void SetUp() override {
    // Without a server the test is skipped with the server's own reason instead of failing, and
    // its body does not run.
    if (!render_testing::SharedXvfb().Running()) GTEST_SKIP() << render_testing::SharedXvfb().Problem();
  }

  // Members are destroyed in reverse order: the window goes first, while the engine it was opened
  // on and the folder for its pictures still exist.
  testing_support::TempFolder folder;
  Engine engine;
  Scene& scene = engine.CreateScene("Window test");
  std::unique_ptr<DesktopWindow> window;

  void Open(const RendererOptions& renderer = {}) {
    WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.vsync = false;
    window = DesktopWindow::Open(engine, options, renderer);
    ASSERT_NE(window, nullptr);
  }

  Camera& AddMainCamera() {
    Node& node = scene.CreateRoot("Main Camera");
    // The tag goes on before the component is added; the tests place their content at positive z,
    // which is ahead of this untouched camera.
    node.SetTag("MainCamera");
    auto& camera = node.AddComponent<Camera>();
    camera.clearColor = kClear;
    return camera;
  }

  // A world-space panel 1 m × 0.6 m, 2 m ahead, with a white title in its middle.
  Node& AddPanel(const std::string& title = "Hello <b>Marla</b>") {
    Node& root = scene.CreateRoot("Panel");
    root.SetLocalPosition({0, 0, 2});
    // One canvas unit becomes a millimetre, so the 1000 × 600 units set below measure 1 m × 0.6 m
    // in the world.
    root.SetLocalScale(Vec3(0.001f));
    root.AddComponent<Canvas>();
    auto& rect = root.AddComponent<RectTransform>();
    rect.sizeDelta = {1000, 600};
    root.AddComponent<Image>().color = kPanel;
    Node& text = root.CreateChild("Title");
    auto& textRect = text.AddComponent<RectTransform>();
    // The anchors stretch the text box over the whole panel, and the negative sizeDelta then takes
    // 100 units off each axis: 900 × 500 units, a margin of 50 on each side.
    textRect.anchorMin = {0, 0};
    textRect.anchorMax = {1, 1};
    textRect.sizeDelta = {-100, -100};
    auto& label = text.AddComponent<Text>();
    label.text = title;
    label.fontSize = 80;
    label.alignment = TextAlignment::Center;
    return root;
  }

  PngImage Shoot(const std::string& name) {
    return render_testing::ShootFrame(engine, *window, folder.Path() + "/" + name + ".png");
  }

  // The rectangle is half open: column x1 and row y1 are not counted, so neighbouring areas can
  // share a bound without counting a pixel twice.
  int CountWhitish(const PngImage& image, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += Whitish(image.At(x, y));
    return count;
  }
};

TEST_F(WindowDrawing, MagicWindowShowsThePanelAndItsTextInOneView) {
  AddMainCamera();
  AddPanel();
  Open();
  engine.Step();
  PngImage image = Shoot("magic");
  ASSERT_EQ(image.width, kWidth);
  EXPECT_EQ(window->LastViewCount(), 1);
  // 1 m at 2 m with a 60° vertical view on 720 rows is about 312 pixels wide, centred.
  auto [left, right] = PanelSpan(image, kHeight / 2 - 70, 0, kWidth);
  // The row lies 70 pixels above the centre: inside the panel, whose half height is about 94
  // pixels, but above the title, so glyphs cannot cut into the ends. 360 / (2 * tan 30°) gives
  // about 312 pixels per metre, hence 156 to each side.
  EXPECT_NEAR(left, kWidth / 2 - 156, 4);
  EXPECT_NEAR(right, kWidth / 2 + 156, 4);
  EXPECT_TRUE(Near(image.At(10, 10), kClear));
  // The title's glyphs: white pixels in the panel's middle band, none outside the panel.
  EXPECT_GT(CountWhitish(image, left, kHeight / 2 - 30, right, kHeight / 2 + 30), 300);
  // The two columns next to the panel's left edge are left out of the count.
  EXPECT_EQ(CountWhitish(image, 0, 0, left - 2, kHeight), 0);
}

TEST_F(WindowDrawing, CardboardStereoShowsTwoViewsSideBySideWithEyeDisparity) {
  AddMainCamera();
  AddPanel();
  StereoDevice device(engine);
  Open();
  device.LoadDeviceByName(StereoDevice::kCardboard);
  // The device gets a frame between being loaded and being switched to stereo.
  engine.Step();
  device.SetStereoEnabled(true);
  PngImage image = Shoot("stereo");
  EXPECT_EQ(window->LastViewCount(), 2);
  const int row = kHeight / 2 - 70;
  // Each half is searched on its own; one search across the full row would join the two panels
  // into a single span.
  auto [leftEyeFrom, leftEyeTo] = PanelSpan(image, row, 0, kWidth / 2);
  auto [rightEyeFrom, rightEyeTo] = PanelSpan(image, row, kWidth / 2, kWidth);
  ASSERT_GE(leftEyeFrom, 0);
  ASSERT_GE(rightEyeFrom, 0);
  // The middle of the picture is the clear colour between the two views.
  EXPECT_TRUE(Near(image.At(kWidth / 2, row), kClear));
  // Each eye has half the columns but the full 720 rows, and the scale follows from the rows, so
  // the panel keeps its 312 pixels.
  EXPECT_NEAR(leftEyeTo - leftEyeFrom, 312, 6);
  EXPECT_NEAR(rightEyeTo - rightEyeFrom, 312, 6);
  // Eyes 64 mm apart see a point 2 m ahead about 20 pixels apart: the left eye sees it further right.
  const int disparity = (leftEyeFrom - 0) - (rightEyeFrom - kWidth / 2);
  // Both offsets are measured from the left edge of their own half. One metre at distance 1 is 360
  // / tan 30° = 623.5 pixels, so 0.064 / 2 * 623.5 is about 20.
  EXPECT_NEAR(disparity, 20, 3);
  EXPECT_GT(CountWhitish(image, leftEyeFrom, kHeight / 2 - 30, leftEyeTo, kHeight / 2 + 30), 150);
  EXPECT_GT(CountWhitish(image, rightEyeFrom, kHeight / 2 - 30, rightEyeTo, kHeight / 2 + 30), 150);

  device.LoadDeviceByName("");
  engine.Step();
  Shoot("back-to-one");
  EXPECT_EQ(window->LastViewCount(), 1);
}

// Rows from the first to the last that hold a pixel matching `match` in columns [x0, x1).
template <class Match>
std::pair<int, int> RowSpan(const PngImage& image, int x0, int x1, Match match) {
  int first = -1, last = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = x0; x < x1; ++x)
      if (match(image.At(x, y))) {
        if (first < 0) first = y;
        last = y;
        // One match is enough for a row, so the rest of its columns are skipped and the search
        // goes on with the next row.
        break;
      }
  return {first, last};
}

TEST_F(WindowDrawing, RichTextRunsKeepTheirColourAndSizeAndLongTextWrapsInItsBox) {
  AddMainCamera();
  // Both runs use the same capital letter, so the ratio of their heights shows the ratio of the
  // font sizes without descenders disturbing it.
  Node& left = AddPanel("<color=#FF0000>HHH</color> <size=200%>HHH</size>");
  // With centres at -0.55 and 0.55 m, panels 1 m wide leave a gap of 0.1 m around the middle, so
  // each half of the picture holds exactly one panel.
  left.SetLocalPosition({-0.55f, 0, 2});
  Node& right = AddPanel("one two three four five six seven eight nine ten eleven twelve");
  right.SetLocalPosition({0.55f, 0, 2});
  Open();
  engine.Step();
  PngImage image = Shoot("rich");
  auto red = [](const std::uint8_t* px) { return px[0] > 200 && px[1] < 60 && px[2] < 60; };
  auto [redTop, redBottom] = RowSpan(image, 0, kWidth / 2, red);
  auto [whiteTop, whiteBottom] = RowSpan(image, 0, kWidth / 2, Whitish);
  // Stops the test when a colour was not found, before the spans are divided.
  ASSERT_GE(redTop, 0);
  ASSERT_GE(whiteTop, 0);
  EXPECT_NEAR(double(whiteBottom - whiteTop) / double(redBottom - redTop), 2.0, 0.3);
  // Wrapped: several lines, all inside the text's box (the panel less 50 units each side).
  auto [lineTop, lineBottom] = RowSpan(image, kWidth / 2, kWidth, Whitish);
  // A line of 80 units is about 25 pixels high at this distance, so more than 60 rows cannot come
  // from a single line.
  EXPECT_GT(lineBottom - lineTop, 60);
  // The text box ends 250 units, about 78 pixels, above the centre and the panel at about 94, so
  // row 85 crosses bare panel.
  auto [boxLeft, boxRight] = PanelSpan(image, kHeight / 2 - 85, kWidth / 2, kWidth);
  // The 50 unit margin in pixels: 0.05 * 312 = 15.6, cut to 15. The checks below allow another
  // pixel or two at the edges.
  const int inset = int(0.05f * 312);
  EXPECT_EQ(CountWhitish(image, kWidth / 2, 0, boxLeft + inset - 1, kHeight), 0);
  EXPECT_EQ(CountWhitish(image, boxRight - inset + 2, 0, kWidth, kHeight), 0);
  // Keeps the two zero counts above from passing merely because no text was drawn.
  EXPECT_GT(CountWhitish(image, boxLeft, 0, boxRight, kHeight), 500);
}

TEST_F(WindowDrawing, ScreenFadeCoversTheCameraViewButNotTheOverlayPanel) {
  Camera& camera = AddMainCamera();
  AddPanel();
  Node& fadeNode = camera.GetNode().CreateChild("Fade");
  auto& fade = fadeNode.AddComponent<ScreenFade>();
  fade.fadeColor = {1.0f, 0.0f, 0.0f, 1.0f};
  fade.currentAlpha = 0.5f;
  Node& overlay = scene.CreateRoot("Overlay");
  overlay.AddComponent<Canvas>().renderMode = RenderMode::ScreenSpaceOverlay;
  overlay.AddComponent<RectTransform>();
  Node& corner = overlay.CreateChild("Corner");
  auto& cornerRect = corner.AddComponent<RectTransform>();
  // Equal anchors pin the rectangle to the upper left corner and make sizeDelta its full size; the
  // pivot in the same corner makes it extend right and down from there.
  cornerRect.anchorMin = cornerRect.anchorMax = {0, 1};
  cornerRect.pivot = {0, 1};
  cornerRect.sizeDelta = {100, 50};
  corner.AddComponent<Image>().color = {0, 0, 1, 1};
  Open();
  engine.Step();
  PngImage image = Shoot("fade");
  // Half red over the clear colour; the overlay's corner (top-left 100 × 50 pixels) stays blue.
  const Color blended{0.5f + kClear.r * 0.5f, kClear.g * 0.5f, kClear.b * 0.5f, 1};
  // This pixel near the lower right lies outside both the panel and the overlay, so it shows the
  // fade over the bare clear colour: red is 0.5 + 0.05 * 0.5 = 0.525, about 134.
  EXPECT_TRUE(Near(image.At(kWidth - 10, kHeight - 10), blended, 4));
  EXPECT_TRUE(Near(image.At(10, 10), {0, 0, 1, 1}));
  // This pixel and the next bracket the rectangle's corner at (100, 50): one just inside, one just
  // outside.
  EXPECT_TRUE(Near(image.At(98, 48), {0, 0, 1, 1}));
  EXPECT_FALSE(Near(image.At(103, 53), {0, 0, 1, 1}));
}

TEST_F(WindowDrawing, MeshesFollowTheCullingMaskAndTheRingDrawsItsAngle) {
  Camera& camera = AddMainCamera();
  auto solid = std::make_shared<Material>();
  solid->shader = "Unlit/Color";
  solid->color = {1, 0, 0, 1};
  Node& box = scene.CreateRoot("Box");
  box.SetLocalPosition({-0.6f, 0, 3});
  auto& boxRenderer = box.AddComponent<MeshRenderer>();
  boxRenderer.mesh = "box";
  boxRenderer.sharedMaterial = solid;
  Node& hidden = scene.CreateRoot("Hidden sphere");
  hidden.SetLayer(5);
  hidden.SetLocalPosition({0.6f, 0, 3});
  auto& hiddenRenderer = hidden.AddComponent<MeshRenderer>();
  hiddenRenderer.mesh = "sphere";
  hiddenRenderer.sharedMaterial = solid;
  // Clears the bit of layer 5, so the sphere is left out while objects on the other layers are
  // still drawn.
  camera.cullingMask = ~(1u << 5);
  // A ring 1 m across straight ahead, filled half way: the right half (clockwise from the top).
  auto ringMaterial = std::make_shared<Material>();
  ringMaterial->shader = "Ring";
  ringMaterial->color = {0, 1, 0, 1};
  ringMaterial->SetFloat("_Angle", 180.0f);
  Node& ring = scene.CreateRoot("Ring");
  ring.SetLocalPosition({0, 0.9f, 4});
  auto& ringRenderer = ring.AddComponent<MeshRenderer>();
  ringRenderer.mesh = "quad";
  ringRenderer.sharedMaterial = ringMaterial;
  Open();
  engine.Step();
  PngImage image = Shoot("meshes");
  // Metres become pixels by distance: 360 / (3 * tan 30°) is about 207 at 3 m and 155 at 4 m. The
  // box at -0.6 m is therefore sampled 124 pixels left of the centre.
  const int pxPerMetreAt3 = int(360 / (3 * std::tan(glm::radians(30.0f))));
  const int pxPerMetreAt4 = int(360 / (4 * std::tan(glm::radians(30.0f))));
  EXPECT_TRUE(Near(image.At(kWidth / 2 - int(0.6f * pxPerMetreAt3), kHeight / 2), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(kWidth / 2 + int(0.6f * pxPerMetreAt3), kHeight / 2), kClear));
  const int ringY = kHeight / 2 - int(0.9f * pxPerMetreAt4);
  // The quad reaches 0.5 m from its centre; 0.43 m, or 66 pixels, falls on the ring's band near
  // that edge.
  const int ringR = int(0.43f * pxPerMetreAt4);
  EXPECT_TRUE(Near(image.At(kWidth / 2 + ringR, ringY), {0, 1, 0, 1}));
  // At 180° the left half is unfilled, so the background shows where the band would be.
  EXPECT_TRUE(Near(image.At(kWidth / 2 - ringR, ringY), kClear));
  EXPECT_TRUE(Near(image.At(kWidth / 2, ringY), kClear));  // the hole

  // The same objects are shot again with just the mask and the angle changed: the sphere must now
  // appear and the ring's left half must fill.
  camera.cullingMask = 0xFFFFFFFFu;
  ringMaterial->SetFloat("_Angle", 360.0f);
  image = Shoot("meshes-all");
  EXPECT_TRUE(Near(image.At(kWidth / 2 + int(0.6f * pxPerMetreAt3), kHeight / 2), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(kWidth / 2 - ringR, ringY), {0, 1, 0, 1}));
}

TEST_F(WindowDrawing, MeshesWhoseOriginIsOutOfViewAreDrawnWhereTheyReachIn) {
  AddMainCamera();
  auto material = [](Color color) {
    auto m = std::make_shared<Material>();
    m->shader = "Unlit/Color";
    m->color = color;
    return m;
  };
  auto add = [&](const char* name, const char* mesh, Vec3 at, Vec3 scale, Color color) {
    Node& node = scene.CreateRoot(name);
    node.SetLocalPosition(at);
    node.SetLocalScale(scale);
    auto& renderer = node.AddComponent<MeshRenderer>();
    renderer.mesh = mesh;
    renderer.sharedMaterial = material(color);
  };
  // A beam 40 m long whose middle is far off to the left, and a floor 10 m across whose middle
  // is off to the left and below: only their ends come into the view.
  add("Beam", "box", {-20, 0.5f, 4}, {40, 0.2f, 0.2f}, {1, 0, 0, 1});
  // The floor spans x from -11.5 to -1.5, which is why -2 is sampled as floor and -0.5 as
  // background.
  add("Floor", "plane", {-6.5f, -1, 3}, Vec3(1), {0, 1, 0, 1});
  Open();
  engine.Step();
  const PngImage image = Shoot("reaching-in");
  const float pxPerMetre = 360 / std::tan(glm::radians(30.0f));  // at 1 m ahead
  // Dividing by z projects the point, and y is subtracted because picture rows count downwards.
  // The point (-1, 0.5, 4) lands 155 columns left of the centre and 77 rows above it.
  auto pixel = [&](Vec3 p) { return image.At(kWidth / 2 + int(p.x / p.z * pxPerMetre), kHeight / 2 - int(p.y / p.z * pxPerMetre)); };
  EXPECT_TRUE(Near(pixel({-1.0f, 0.5f, 4}), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(pixel({-3.5f, 0.5f, 4}), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(pixel({-2.0f, -1, 3}), {0, 1, 0, 1}));
  EXPECT_TRUE(Near(pixel({-0.5f, -1, 3}), kClear));  // past the floor's edge
}

TEST_F(WindowDrawing, ImageSpriteIsDrawnUprightAndAMissingOneIsReportedOnce) {
  AddMainCamera();
  PngImage sprite{2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}};  // red over blue
  std::string error;
  ASSERT_TRUE(sprite.Save(folder.Path() + "/halves.png", error)) << error;
  Node& panel = AddPanel("");
  panel.GetComponent<Image>()->color = Color::White();
  panel.GetComponent<Image>()->sprite = folder.Path() + "/halves.png";
  Node& other = AddPanel("");
  // The second panel is nearer and smaller, about 83 × 50 pixels at the centre. The samples 80
  // rows above and below therefore miss it and hit the large sprite, which reaches about 94 rows
  // each way.
  other.SetLocalPosition({0, 0, 1.5f});
  other.SetLocalScale(Vec3(0.0002f));
  other.GetComponent<Image>()->sprite = folder.Path() + "/no-such-sprite.png";
  // Capturing starts before the window opens, so a report made while opening would be counted too.
  LogCapture log;
  Open();
  engine.Step();
  PngImage image = Shoot("sprite");
  // Another frame with the sprite still missing gives a repeated report the chance to show up in
  // the count.
  engine.Step();
  EXPECT_TRUE(Near(image.At(kWidth / 2, kHeight / 2 - 80), {1, 0, 0, 1}, 12));
  EXPECT_TRUE(Near(image.At(kWidth / 2, kHeight / 2 + 80), {0, 0, 1, 1}, 12));
  EXPECT_TRUE(Near(image.At(kWidth / 2, kHeight / 2), kPanel));  // the missing sprite: its colour only
  int errors = 0;
  for (auto& line : log.Lines())
    if (line.level == LogLevel::Error && line.text.find("no-such-sprite.png") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1);
}

TEST_F(WindowDrawing, SpritesAndTexturedMeshesAreDrawnUpright) {
  AddMainCamera();
  PngImage halves{1, 2, {255, 0, 0, 255, 0, 0, 255, 255}};  // red over blue
  std::string error;
  ASSERT_TRUE(halves.Save(folder.Path() + "/halves.png", error)) << error;
  auto textured = std::make_shared<Material>();
  textured->shader = "Unlit/Texture";
  textured->texture = folder.Path() + "/halves.png";
  Node& quad = scene.CreateRoot("Quad");
  quad.SetLocalPosition({-0.5f, 0, 2});
  quad.SetLocalScale(Vec3(0.6f));
  auto& quadRenderer = quad.AddComponent<MeshRenderer>();
  quadRenderer.mesh = "quad";
  quadRenderer.sharedMaterial = textured;
  Node& sprite = scene.CreateRoot("Sprite");
  sprite.SetLocalPosition({0.5f, 0, 2});
  auto& spriteRenderer = sprite.AddComponent<SpriteRenderer>();
  spriteRenderer.size = {0.4f, 0.4f};
  spriteRenderer.color = {1, 0, 1, 1};
  Open();
  engine.Step();
  PngImage image = Shoot("sprites");
  const int perMetre = int(360 / (2 * std::tan(glm::radians(30.0f))));
  const int quadX = kWidth / 2 - perMetre / 2, spriteX = kWidth / 2 + perMetre / 2;
  // A quarter metre is 77 rows and the quad reaches about 93, so the two samples fall well inside
  // its upper and lower halves.
  EXPECT_TRUE(Near(image.At(quadX, kHeight / 2 - perMetre / 4), {1, 0, 0, 1}, 12));
  EXPECT_TRUE(Near(image.At(quadX, kHeight / 2 + perMetre / 4), {0, 0, 1, 1}, 12));
  EXPECT_TRUE(Near(image.At(spriteX, kHeight / 2), {1, 0, 1, 1}));
  // The sprite is 0.4 m high and ends about 62 rows from its centre, so 81 rows up is background.
  EXPECT_TRUE(Near(image.At(spriteX, kHeight / 2 - perMetre / 4 - 4), kClear));
}

TEST_F(WindowDrawing, GazeReticleIsADotAtRestAndARingOverATarget) {
  Camera& camera = AddMainCamera();
  camera.GetNode().AddComponent<GazePointer>();
  Node& target = scene.CreateRoot("Target");
  // At x = 3 the box is well off the line straight ahead. It has a collider and no renderer, so
  // the white pixels can come from the reticle alone.
  target.SetLocalPosition({3, 0, 2});
  target.AddComponent<BoxCollider>().size = {1, 1, 0.1f};
  Open();
  engine.Step();
  PngImage rest = Shoot("dot");
  EXPECT_TRUE(Whitish(rest.At(kWidth / 2, kHeight / 2)));
  EXPECT_FALSE(Whitish(rest.At(kWidth / 2 + 11, kHeight / 2)));

  // With the box on the line of sight, the same two pixels must swap: the centre empties and the
  // one 11 pixels to the right turns white.
  target.SetLocalPosition({0, 0, 2});
  engine.Step();
  PngImage over = Shoot("ring");
  EXPECT_FALSE(Whitish(over.At(kWidth / 2, kHeight / 2)));  // the ring's hole
  EXPECT_TRUE(Whitish(over.At(kWidth / 2 + 11, kHeight / 2)));
  EXPECT_TRUE(Whitish(over.At(kWidth / 2, kHeight / 2 - 11)));
}

TEST_F(WindowDrawing, ANewDrawableIsAskedInEveryViewAndDrawnWhileEnabled) {
  AddMainCamera();
  Node& node = scene.CreateRoot("Square");
  node.SetLocalPosition({0, 0, 2});
  auto& square = node.AddComponent<Square>();
  Open();
  engine.Step();
  PngImage shown = Shoot("square");
  EXPECT_TRUE(Near(shown.At(kWidth / 2, kHeight / 2), square.color));
  // 1 m at 2 m is about 312 pixels: the square ends near 156 pixels from the centre.
  EXPECT_TRUE(Near(shown.At(kWidth / 2 + 150, kHeight / 2), square.color));
  EXPECT_TRUE(Near(shown.At(kWidth / 2 + 162, kHeight / 2), kClear));

  square.SetEnabled(false);
  // Read after disabling and before the next frames, so a single further request would make the
  // numbers differ.
  const int asked = square.viewsAsked;
  engine.Step();
  PngImage hidden = Shoot("hidden");
  EXPECT_TRUE(Near(hidden.At(kWidth / 2, kHeight / 2), kClear));
  EXPECT_EQ(square.viewsAsked, asked) << "a disabled drawable is not asked";
}

TEST_F(WindowDrawing, TheScreenSaverStaysOffWhileTheWindowIsOpen) {
  // Left to itself SDL would keep the screen saver on with this hint.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  AddMainCamera();
  Open();
  // The hint belongs to the whole process, so it is reset once the window is open to keep it from
  // reaching later tests.
  SDL_ResetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  SDL_EnableScreenSaver();
  engine.Step();
  EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "switched back on, it is off again by the next frame";
}

TEST_F(WindowDrawing, MissingFontIsReportedOnceAndThePanelIsDrawnWithoutText) {
  AddMainCamera();
  AddPanel();
  LogCapture log;
  RendererOptions options;
  options.fontPath = folder.Path() + "/NoSuchFont.ttf";
  // Both faces point at the missing file; the default title has a bold part, which could otherwise
  // still be drawn.
  options.boldFontPath = options.fontPath;
  Open(options);
  engine.Step();
  PngImage image = Shoot("no-font");
  EXPECT_TRUE(Near(image.At(kWidth / 2, kHeight / 2), kPanel));
  EXPECT_EQ(CountWhitish(image, 0, 0, kWidth, kHeight), 0);
  EXPECT_TRUE(log.ContainsFragment("NoSuchFont.ttf"));
}

TEST_F(WindowDrawing, ScreenshotIsTakenInTheFirstFrameAtOrAfterItsTime) {
  AddMainCamera();
  Open();
  const std::string path = folder.Path() + "/later.png";
  window->ScreenshotAt(0.1, path);
  // The small allowance treats a clock that rounding left just under 0.1 as having arrived;
  // otherwise the loop could demand that the file be absent in the frame that writes it.
  while (platform::Time::GameTimeExact() < 0.1 - 1e-9) {
    EXPECT_FALSE(std::filesystem::exists(path)) << "at " << platform::Time::GameTimeExact();
    engine.Step();
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(window->PendingScreenshots(), 0u);
}

TEST_F(WindowDrawing, ScreenshotTheRunNeverReachedIsReportedNamingIt) {
  AddMainCamera();
  Open();
  window->ScreenshotAt(100.0, folder.Path() + "/too-late.png");
  engine.Step();
  // Capturing starts after the last frame, so the message must come from destroying the window in
  // the next statement.
  LogCapture log;
  window.reset();
  EXPECT_TRUE(log.ContainsFragment("too-late.png"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/too-late.png"));
}

TEST_F(WindowDrawing, ClosingTheWindowAsksTheEngineToQuit) {
  AddMainCamera();
  Open();
  engine.Step();
  EXPECT_FALSE(engine.QuitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // The event waits in SDL's queue until the next step, where the window picks it up and passes
  // the wish to quit on to the engine.
  SDL_PushEvent(&quit);
  engine.Step();
  EXPECT_TRUE(window->Closed());
  EXPECT_TRUE(engine.QuitRequested());
}

TEST_F(WindowDrawing, ContextThatCannotBeMadeFailsWithAClearError) {
  LogCapture log;
  WindowOptions options;
  // No OpenGL 9.0 exists, so the request fails whatever the driver offers; the result is a null
  // window and a logged error that names the version.
  options.glMajor = 9;
  options.glMinor = 0;
  EXPECT_EQ(DesktopWindow::Open(engine, options), nullptr);
  EXPECT_TRUE(log.ContainsFragment("OpenGL 9.0"));
}

// Sets an environment variable for one scope.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value) : name(name) {
    // The old value is copied because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    if (const char* old = std::getenv(name)) previous = old;
    setenv(name, value, 1);
  }
  // A variable that was not set before is removed again rather than left empty.
  ~ScopedEnv() { previous ? setenv(name, previous->c_str(), 1) : unsetenv(name); }
  // Just the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name;
  std::optional<std::string> previous;
};

// Uses no fixture, since the point is that no display answers. The scoped variables put DISPLAY
// back afterwards, so tests that run later still find the shared server.
TEST(WindowWithoutDisplay, FailsWithAClearError) {
  ScopedEnv display("DISPLAY", ":4093");
  // Naming the driver keeps SDL from falling back to another one that needs no X display.
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  Engine engine;
  LogCapture log;
  EXPECT_EQ(DesktopWindow::Open(engine, WindowOptions{}), nullptr);
  EXPECT_TRUE(log.ContainsFragment("No window: the display cannot be opened"));
}

}  // namespace
