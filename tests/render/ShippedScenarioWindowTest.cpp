// The shipped scenario's first steps in a real window: the start screen's text on screen in one
// view, then a click on "Viewer headset" in the view-mode step switches the picture to the
// Cardboard stereo pair. Input goes in as SDL events, through the same path a user's would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/camera/Camera.h"
#include "platform/log/Log.h"
#include "platform/render/DesktopWindow.h"
#include "platform/render/PngImage.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"
#include "render/XvfbServer.h"
#include "session/Session.h"
#include "support/TempFolder.h"
#include "vr/GyroCamera.h"

using namespace platform;
using namespace platform::render;

namespace {

bool Whitish(const std::uint8_t* px) { return px[0] > 200 && px[1] > 200 && px[2] > 200; }

int CountWhitish(const PngImage& image, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) count += Whitish(image.At(x, y));
  return count;
}

struct ShippedScenario : ::testing::Test {
  static void SetUpTestSuite() { render_testing::SharedXvfb(); }
  int kWidth = 1280, kHeight = 720;
  void SetUp() override {
    if (!render_testing::SharedXvfb().Running()) GTEST_SKIP() << render_testing::SharedXvfb().Problem();
    quillfern::session::SessionOptions options;
    options.contentDir = std::string(VELMORA_SOURCE_DIR) + "/content";
    options.dataDir = data.Path();
    options.scenarioName = "default";
    options.seed = 7;
    session = std::make_unique<quillfern::session::Session>(options);
    ASSERT_TRUE(session->Start());
    stereo = std::make_unique<StereoDevice>(session->GetEngine());
    WindowOptions window;
    window.width = kWidth;
    window.height = kHeight;
    window.vsync = false;
    desktop = DesktopWindow::Open(session->GetEngine(), window);
    ASSERT_NE(desktop, nullptr);
  }
  void TearDown() override {
    desktop.reset();
    stereo.reset();
    session.reset();
  }

  bool StepUntil(const std::function<bool()>& done, double seconds) {
    const double until = session->GameSeconds() + seconds;
    while (!done())
      if (session->GameSeconds() > until || !session->Step()) return false;
    return true;
  }
  bool InStep(const std::string& name, double forSeconds) {
    double since = -1;
    return StepUntil(
        [&] {
          if (session->CurrentStepName() != name) return false;
          if (since < 0) since = session->GameSeconds();
          return session->GameSeconds() - since >= forSeconds;
        },
        60.0);
  }
  PngImage Shoot(const std::string& name) {
    const std::string path = data.Path() + "/" + name + ".png";
    desktop->ScreenshotAt(session->GameSeconds(), path);
    session->Step();
    PngImage image;
    std::string error;
    EXPECT_TRUE(PngImage::Load(path, image, error)) << error;
    return image;
  }
  // Where a node's origin is on screen, in picture pixels (top row 0).
  Vec2 OnScreen(const std::string& nodeName) {
    Node* node = session->GetEngine().FindByName(nodeName);
    EXPECT_NE(node, nullptr) << nodeName;
    if (!node) return {0, 0};
    Vec3 p = Camera::Main()->WorldToScreenPoint(node->Position(), {float(kWidth), float(kHeight)});
    return {p.x, float(kHeight) - p.y};
  }
  void Push(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  void Mouse(Uint32 type, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = int(at.x);
      e.motion.y = int(at.y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = int(at.x);
      e.button.y = int(at.y);
    }
    SDL_PushEvent(&e);
    session->Step();
    session->Step();
  }
  void Click(Vec2 at) {
    Mouse(SDL_MOUSEBUTTONDOWN, at);
    Mouse(SDL_MOUSEBUTTONUP, at);
  }
  void SkipToViewMode() {
    Push(SDL_KEYDOWN, SDLK_SPACE);
    session->Step();
    Push(SDL_KEYUP, SDLK_SPACE);
    ASSERT_TRUE(InStep("view_mode", 3.0)) << "now in '" << session->CurrentStepName() << "'";
  }

  testing_support::TempFolder data;
  std::unique_ptr<quillfern::session::Session> session;
  std::unique_ptr<StereoDevice> stereo;
  std::unique_ptr<DesktopWindow> desktop;
};

TEST_F(ShippedScenario, StartScreenTextInOneViewThenCardboardGivesTwoViews) {
  ASSERT_TRUE(InStep("start", 3.0)) << "the start step did not come up and fade in";
  PngImage start = Shoot("start");
  EXPECT_EQ(desktop->LastViewCount(), 1);
  // The title's text runs right and down from its node's origin.
  const Vec2 title = OnScreen("Title");
  const int titlePixels = CountWhitish(start, int(title.x) - 10, int(title.y) - 10, int(title.x) + 400, int(title.y) + 120);
  EXPECT_GT(titlePixels, 150) << "title at " << title.x << ", " << title.y;
  const Vec2 label = OnScreen("Label");
  EXPECT_GT(CountWhitish(start, int(label.x) - 10, int(label.y) - 10, int(label.x) + 300, int(label.y) + 80), 50);
  EXPECT_EQ(CountWhitish(start, 0, kHeight - 60, kWidth, kHeight), 0);  // nothing but the floor's clear below

  SkipToViewMode();  // space skips the start step to its end
  Click(OnScreen("Viewer Headset"));
  ASSERT_TRUE(StepUntil([&] { return desktop->LastViewCount() == 2; }, 1.0)) << "the picture stayed one view";
  PngImage stereoPicture = Shoot("stereo");
  EXPECT_EQ(stereo->LoadedDeviceName(), StereoDevice::kCardboard);
  // The question's text in both halves, about as much in each.
  const int left = CountWhitish(stereoPicture, 0, 0, kWidth / 2, kHeight);
  const int right = CountWhitish(stereoPicture, kWidth / 2, 0, kWidth, kHeight);
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);
  EXPECT_NEAR(double(left) / double(right), 1.0, 0.35);
}

// A smaller window: this one checks input, not pixels.
struct ShippedScenarioSmall : ShippedScenario {
  ShippedScenarioSmall() {
    kWidth = 640;
    kHeight = 360;
  }
};

TEST_F(ShippedScenarioSmall, HandHeldIsTheMagicWindowWithoutGyroscopeTurnedByMouseDrags) {
  LogCapture log;
  ASSERT_TRUE(InStep("start", 2.5));
  SkipToViewMode();
  Click(OnScreen("Hand-held"));
  ASSERT_TRUE(StepUntil([&] { return log.Contains("Device doesn't have a Gyroscope!"); }, 1.0));
  EXPECT_EQ(desktop->LastViewCount(), 1);
  // The drag camera comes with the next placement of the trainee, at the next step's start.
  auto dragCamera = [] {
    Node* rig = Camera::Main()->GetNode().Parent();
    return rig ? rig->GetComponent<quillfern::vr::GyroCamera>() : nullptr;
  };
  ASSERT_TRUE(StepUntil([&] { return dragCamera() != nullptr; }, 5.0));
  session->Step();
  session->Step();
  const Quat before = Camera::Main()->GetNode().Rotation();
  // 100 pixels to the right at 0.2 degrees of yaw per pixel.
  Mouse(SDL_MOUSEBUTTONDOWN, {40, 40});
  Mouse(SDL_MOUSEMOTION, {90, 40});
  Mouse(SDL_MOUSEMOTION, {140, 40});
  Mouse(SDL_MOUSEBUTTONUP, {140, 40});
  EXPECT_NEAR(math::Angle(before, Camera::Main()->GetNode().Rotation()), 20.0f, 0.5f);
}

}  // namespace
