// The office in a real window, seen from the trainee's seat with the trainee's avatar seated:
// Marla across the table in the magic window and in the Cardboard stereo pair. The two pictures
// go to the project's gallery.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/camera/Camera.h"
#include "platform/content/Content.h"
#include "platform/graphics/Humanoid.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/render/DesktopWindow.h"
#include "platform/render/PngImage.h"
#include "platform/render/ViewSetup.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"
#include "render/FrameShot.h"
#include "render/XvfbServer.h"
#include "support/TempFolder.h"

using namespace platform;
using namespace platform::render;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct OfficeWindow : ::testing::Test {
  static void SetUpTestSuite() { render_testing::SharedXvfb(); }

  testing_support::TempFolder folder;
  LogCapture log;
  Engine engine;
  std::unique_ptr<Content> content;
  std::unique_ptr<StereoDevice> stereo;
  std::unique_ptr<DesktopWindow> window;
  Node* camera = nullptr;
  Humanoid* marla = nullptr;

  void SetUp() override {
    if (!render_testing::SharedXvfb().Running()) GTEST_SKIP() << render_testing::SharedXvfb().Problem();
    Random::Seed(3);
    ContentErrors errors;
    content = Content::Open(std::string(VELMORA_SOURCE_DIR) + "/content", errors);
    ASSERT_TRUE(content && errors.empty());
    engine.SetSceneSource(content.get());
    engine.SetFixedTickRate(content->GetProject().fixedTickRate);
    int office = -1;
    for (int i = 0; i < content->SceneCount(); ++i)
      if (content->SceneName(i) == "Office") office = i;
    ASSERT_TRUE(engine.LoadSceneNow(office));
    // The room and the people, without the overheard step's captions.
    engine.FindByName("Overheard Scene")->SetActive(false);
    marla = engine.FindByName("Marla")->GetComponent<Humanoid>();
    ASSERT_TRUE(marla);
    SeatTrainee();
    Node& head = *engine.FindByName("Office Head Position");
    camera = &engine.ActiveScene()->CreateRoot("Main Camera");
    camera->SetTag("MainCamera");
    camera->SetPosition(head.Position());
    camera->SetRotation(head.Rotation());
    camera->AddComponent<Camera>().clearColor = {0, 0, 0, 1};
    stereo = std::make_unique<StereoDevice>(engine);
    WindowOptions options;
    options.vsync = false;
    window = DesktopWindow::Open(engine, options, {});
    ASSERT_NE(window, nullptr);
  }

  // Jun in the trainee's chair, bound to its targets as a seat binds an avatar; the head is not
  // drawn, since the camera sits in it.
  void SeatTrainee() {
    auto tmpl = content->Load<Template>("templates/people/jun.json");
    ASSERT_TRUE(tmpl);
    Node* chair = engine.FindByName("Trainee Chair");
    Node* jun = content->Instantiate(*tmpl, nullptr);
    ASSERT_TRUE(jun && chair);
    jun->SetPosition(chair->Position());
    jun->SetRotation(chair->Rotation());
    jun->GetComponent<FullBodyIK>()->TakeTargetsFrom(*chair->Find("Seat Targets"));
    jun->GetComponent<Humanoid>()->SetHeadHidden(true);
  }

  PngImage Shoot(const std::string& name) {
    const std::string path = folder.Path() + "/" + name + ".png";
    PngImage image = render_testing::ShootFrame(engine, *window, path);
    // The project's gallery takes its pictures from here (docs/screenshots).
    std::filesystem::create_directories(VELMORA_BINARY_DIR "/screenshots");
    std::filesystem::copy_file(path, std::string(VELMORA_BINARY_DIR "/screenshots/") + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    return image;
  }

  // Where Marla's face is on the screen, in picture pixels, for a view of `width` pixels whose
  // left edge is at `left`, seen through the camera offset by `eyeOffset` metres to its right.
  std::pair<int, int> FaceOnScreen(int left, int width, float eyeOffset) const {
    const Camera& cam = *camera->GetComponent<Camera>();
    // Her cheeks and nose, a little below the eyes.
    const Vec3 face = marla->Bone(HumanBone::Head)->Position() + Vec3(0, 0.035f, 0);
    const Vec3 eye = camera->Position() + camera->Right() * eyeOffset;
    const Mat4 view = glm::inverse(math::TRS(eye, camera->Rotation(), Vec3(1.0f)));
    const Vec4 clip = cam.ProjectionMatrix(float(width) / float(kHeight)) * view * Vec4(face, 1.0f);
    const Vec2 ndc = Vec2(clip) / clip.w;
    return {left + int((ndc.x + 1.0f) * 0.5f * float(width)), int((1.0f - ndc.y) * 0.5f * float(kHeight))};
  }

  // Share of the pixels around (x, y) that have the hue of Marla's skin: red over green over
  // blue, clearly warm, neither black nor white.
  static double SkinShare(const PngImage& image, int x, int y, int half) {
    int skin = 0, all = 0;
    for (int py = y - half; py <= y + half; ++py)
      for (int px = x - half; px <= x + half; ++px, ++all) {
        const std::uint8_t* p = image.At(px, py);
        skin += p[0] > 90 && p[0] < 250 && p[0] > p[1] + 12 && p[1] > p[2] && p[0] > p[2] + 30;
      }
    return double(skin) / all;
  }
};

}  // namespace

TEST_F(OfficeWindow, MarlaSitsAcrossTheTableInTheMagicWindowAndInBothEyes) {
  engine.RunFor(1.0);  // seated, eyes settled
  PngImage magic = Shoot("office-magic-window");
  ASSERT_EQ(window->LastViewCount(), 1);
  auto [x, y] = FaceOnScreen(0, kWidth, 0.0f);
  EXPECT_NEAR(x, kWidth / 2, kWidth / 8);  // across the table, ahead
  EXPECT_GT(SkinShare(magic, x, y, 8), 0.6) << "face at " << x << "," << y;
  // The room is drawn around her: nothing of the clear colour is left anywhere.
  int black = 0;
  for (int py = 0; py < kHeight; py += 8)
    for (int px = 0; px < kWidth; px += 8) black += magic.At(px, py)[0] + magic.At(px, py)[1] + magic.At(px, py)[2] < 10;
  EXPECT_EQ(black, 0);

  stereo->LoadDeviceByName(StereoDevice::kCardboard);
  engine.Step();
  stereo->SetStereoEnabled(true);
  engine.Step();
  PngImage pair = Shoot("office-stereo");
  ASSERT_EQ(window->LastViewCount(), 2);
  const auto [lx, ly] = FaceOnScreen(0, kWidth / 2, -kEyeOffset);
  const auto [rx, ry] = FaceOnScreen(kWidth / 2, kWidth - kWidth / 2, kEyeOffset);
  EXPECT_GT(SkinShare(pair, lx, ly, 5), 0.6) << "left eye's face at " << lx << "," << ly;
  EXPECT_GT(SkinShare(pair, rx, ry, 5), 0.6) << "right eye's face at " << rx << "," << ry;
  // Each eye sees her from its own place: the right eye's picture has her further left.
  EXPECT_LT(rx - kWidth / 2, lx);
  EXPECT_FALSE(log.ContainsFragment("left out"));
}
