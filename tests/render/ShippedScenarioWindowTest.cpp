// The shipped scenario in a real window: the start screen's panel, its buttons and their text on
// screen in one view, then a click on "Viewer headset" in the view-mode step switches the picture
// to the Cardboard stereo pair; the avatar choice shows each body's portrait and name; the card
// quiz's buttons and statement on its panel, turning red for a wrong click, then grey once
// answered; the feedback's ticks in the boxes of the met criteria; the conversation's two options
// on their buttons, in front of Marla's hands and below her face. Input goes in as SDL events,
// through the same path a user's would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "cardgame/CardGameSequence.h"
#include "cardgame/CardItemTint.h"
#include "dialog/DialogController.h"
#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "flow/SequenceManager.h"
#include "platform/camera/Camera.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/render/DesktopWindow.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/PngImage.h"
#include "platform/scene/Node.h"
#include "platform/graphics/MeshRenderer.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/graphics/Humanoid.h"
#include "platform/ui/TextLabel.h"
#include "platform/xr/StereoDevice.h"
#include "recording/RecordingSequence.h"
#include "render/XvfbServer.h"
#include "session/Session.h"
#include "support/AvatarChoice.h"
#include "support/TempFolder.h"
#include "vr/GyroCamera.h"

using namespace platform;
using namespace platform::render;

namespace {

// The option buttons' face, as tools/build-sprites.py draws it.
const Color kOptionFace{44 / 255.0f, 92 / 255.0f, 150 / 255.0f, 1.0f};

bool Whitish(const std::uint8_t* px) { return px[0] > 200 && px[1] > 200 && px[2] > 200; }

int CountWhitish(const PngImage& image, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) count += Whitish(image.At(x, y));
  return count;
}

// A screen-aligned box in picture pixels (top row 0), right and bottom edges excluded.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  PixelBox Inset(int by) const { return {x0 + by, y0 + by, x1 - by, y1 - by}; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

bool Near(const std::uint8_t* px, const Color& c, int tolerance = 6) {
  const float wanted[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(px[i]) - int(std::lround(wanted[i] * 255.0f))) > tolerance) return false;
  return true;
}

float ColourDistance(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Share of the box's pixels that have colour `c`.
double ShareNear(const PngImage& image, const PixelBox& box, const Color& c, int tolerance = 6) {
  int hits = 0, all = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x, ++all) hits += Near(image.At(x, y), c, tolerance);
  return all ? double(hits) / all : 0.0;
}

// The four corners of the box, a few pixels in, all of colour `c` (text never reaches them).
bool CornersNear(const PngImage& image, const PixelBox& box, const Color& c) {
  const PixelBox in = box.Inset(4);
  return Near(image.At(in.x0, in.y0), c) && Near(image.At(in.x1 - 1, in.y0), c) &&
         Near(image.At(in.x0, in.y1 - 1), c) && Near(image.At(in.x1 - 1, in.y1 - 1), c);
}

// Mean colour of the box's pixels.
Color MeanColour(const PngImage& image, const PixelBox& box) {
  double sum[3] = {0, 0, 0};
  int count = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x, ++count)
      for (int i = 0; i < 3; ++i) sum[i] += image.At(x, y)[i];
  if (count == 0) return Color::Clear();
  return {float(sum[0] / count / 255.0), float(sum[1] / count / 255.0), float(sum[2] / count / 255.0), 1.0f};
}

// Pixels a button's rounded corners may leave to what lies behind it.
constexpr int kOptionCornerPixels = 20;

// Share of the box's pixels that are the option face, white, or a blend of the two (the edges
// of the words).
double ShareOfFaceAndWords(const PngImage& image, const PixelBox& box) {
  const float face[3] = {kOptionFace.r * 255, kOptionFace.g * 255, kOptionFace.b * 255};
  int hits = 0, all = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x, ++all) {
      const std::uint8_t* px = image.At(x, y);
      const float t = std::clamp((float(px[0]) - face[0]) / (255.0f - face[0]), 0.0f, 1.0f);
      bool on = std::abs(float(px[0]) - (face[0] + t * (255.0f - face[0]))) < 14.0f;
      for (int c = 1; c < 3; ++c) on = on && std::abs(float(px[c]) - (face[c] + t * (255.0f - face[c]))) < 14.0f;
      hits += on;
    }
  return all ? double(hits) / all : 0.0;
}

int CountWhitishOutside(const PngImage& image, const PixelBox& box) {
  int count = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) count += !box.Contains(x, y) && Whitish(image.At(x, y));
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
  Node* NodeAt(const std::string& path) {
    Node* panel = session->GetEngine().FindByName("Main Panel");
    Node* node = panel ? panel->Find(path) : nullptr;
    EXPECT_NE(node, nullptr) << "Main Panel/" << path;
    return node;
  }
  // Where a quad (a unit square on its node's plane) is on screen, clipped to the picture.
  PixelBox QuadOnScreen(const Node& quad) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec2 corner : {Vec2(-0.5f, -0.5f), Vec2(-0.5f, 0.5f), Vec2(0.5f, 0.5f), Vec2(0.5f, -0.5f)}) {
      Vec3 p = Camera::Main()->WorldToScreenPoint(quad.TransformPoint({corner.x, corner.y, 0}),
                                                  {float(kWidth), float(kHeight)});
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, float(kHeight) - p.y), y1 = std::max(y1, float(kHeight) - p.y);
    }
    return {std::max(int(std::ceil(x0)), 0), std::max(int(std::ceil(y0)), 0), std::min(int(x1), kWidth),
            std::min(int(y1), kHeight)};
  }
  Color MaterialColour(const Node& quad) {
    auto* renderer = quad.GetComponent<MeshRenderer>();
    EXPECT_TRUE(renderer && renderer->sharedMaterial) << quad.Name() << " has no material";
    return renderer && renderer->sharedMaterial ? renderer->sharedMaterial->color : Color::Clear();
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
  // Where a sprite is on screen, clipped to the picture.
  PixelBox SpriteOnScreen(const Node& node) {
    const Vec2 half = node.GetComponent<SpriteRenderer>()->size * 0.5f;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec2 corner : {Vec2(-half.x, -half.y), Vec2(-half.x, half.y), Vec2(half.x, half.y), Vec2(half.x, -half.y)}) {
      Vec3 p = Camera::Main()->WorldToScreenPoint(node.TransformPoint({corner.x, corner.y, 0}),
                                                  {float(kWidth), float(kHeight)});
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, float(kHeight) - p.y), y1 = std::max(y1, float(kHeight) - p.y);
    }
    return {std::max(int(std::ceil(x0)), 0), std::max(int(std::ceil(y0)), 0), std::min(int(x1), kWidth),
            std::min(int(y1), kHeight)};
  }
  // Skipping the start step lands in the step whose template's root is `rootName`, as "try
  // again" lands in another step.
  void SkipStartTo(const std::string& rootName) {
    auto* manager = quillfern::velmora::SequenceManager::Instance();
    ASSERT_NE(manager, nullptr);
    const auto at = std::find_if(manager->sequences.begin(), manager->sequences.end(),
                                 [&](const auto& step) { return step->RootName() == rootName; });
    ASSERT_NE(at, manager->sequences.end()) << rootName;
    manager->index = int(at - manager->sequences.begin()) - 1;
    Push(SDL_KEYDOWN, SDLK_SPACE);
    session->Step();
    Push(SDL_KEYUP, SDLK_SPACE);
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

TEST_F(ShippedScenario, StartScreenPanelWithTextInOneViewThenCardboardGivesTwoViews) {
  ASSERT_TRUE(InStep("start", 3.0)) << "the start step did not come up and fade in";
  PngImage start = Shoot("start");
  EXPECT_EQ(desktop->LastViewCount(), 1);

  // The panel: its own colour, set off from the sky, behind all of the screen's text.
  Node* card = NodeAt("Background");
  ASSERT_NE(card, nullptr);
  const Color cardColour = MaterialColour(*card);
  EXPECT_GT(ColourDistance(cardColour, Camera::Main()->clearColor), 0.3f);
  const PixelBox panel = QuadOnScreen(*card);
  ASSERT_GT(panel.x1 - panel.x0, 200);
  ASSERT_GT(panel.y1 - panel.y0, 150);
  EXPECT_TRUE(CornersNear(start, panel, cardColour)) << "panel " << panel.x0 << "," << panel.y0 << " to " << panel.x1
                                                     << "," << panel.y1;
  EXPECT_GT(ShareNear(start, panel.Inset(4), cardColour), 0.5);
  EXPECT_GT(CountWhitish(start, panel.x0, panel.y0, panel.x1, panel.y1), 1500);
  EXPECT_EQ(CountWhitishOutside(start, panel), 0) << "text runs off the panel";

  // The title's text centred on its node.
  const Vec2 title = OnScreen("Title");
  const int titlePixels = CountWhitish(start, int(title.x) - 200, int(title.y) - 50, int(title.x) + 200, int(title.y) + 50);
  EXPECT_GT(titlePixels, 300) << "title at " << title.x << ", " << title.y;

  // Each button: its face in the button colour, lighter than the panel, with its label on it.
  for (const char* button : {"Start", "About Your Voice"}) {
    SCOPED_TRACE(button);
    Node* face = NodeAt(std::string(button) + "/Background");
    ASSERT_NE(face, nullptr);
    const Color faceColour = MaterialColour(*face);
    EXPECT_GT(ColourDistance(faceColour, cardColour), 0.3f);
    const PixelBox box = QuadOnScreen(*face);
    EXPECT_TRUE(panel.Contains(box.x0, box.y0) && panel.Contains(box.x1 - 1, box.y1 - 1));
    EXPECT_TRUE(CornersNear(start, box, faceColour));
    EXPECT_GT(ShareNear(start, box, faceColour), 0.6);
    EXPECT_GT(CountWhitish(start, box.x0, box.y0, box.x1, box.y1), 40);
    // The gaze and the clicks find the button wherever its face shows.
    auto* collider = NodeAt(button)->GetComponent<BoxCollider>();
    ASSERT_NE(collider, nullptr);
    const Vec3 at = face->LocalPosition(), size = face->LocalScale();
    EXPECT_LE(std::abs(at.x) + size.x * 0.5f, collider->size.x * 0.5f + 1e-4f);
    EXPECT_LE(std::abs(at.y) + size.y * 0.5f, collider->size.y * 0.5f + 1e-4f);
  }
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

TEST_F(ShippedScenario, CardQuizShowsItsButtonsAndStatementThenRedForAWrongClickAndGreyOnceAnswered) {
  ASSERT_TRUE(InStep("start", 2.0));
  SkipStartTo("Card Quiz");
  ASSERT_TRUE(InStep("card_quiz", 0.1));
  auto* quiz = session->CurrentStep()->GetComponent<quillfern::velmora::CardGameSequence>();
  ASSERT_TRUE(StepUntil([&] { return quiz->CurrentQuestion() != nullptr; }, 10.0));
  const double settled = session->GameSeconds() + 0.5;  // past the fade and the buttons' first frames
  ASSERT_TRUE(StepUntil([&] { return session->GameSeconds() >= settled; }, 1.0));
  PngImage picture = Shoot("card-quiz");

  // Every answer button's face and label on the panel, and the statement and instruction above them.
  Node* background = session->CurrentStep()->Find("Background");
  ASSERT_NE(background, nullptr);
  const PixelBox panel = QuadOnScreen(*background);
  EXPECT_EQ(CountWhitishOutside(picture, panel), 0) << "text runs off the panel";
  std::vector<Node*> faces;
  for (const auto& slot : session->CurrentStep()->Find("Slots")->Children()) {
    ASSERT_EQ(slot->ChildCount(), 1u) << slot->Name();
    faces.push_back(slot->Child(0)->Find("Face"));
  }
  ASSERT_EQ(faces.size(), 5u);
  const Color faceColour = faces[0]->GetComponent<SpriteRenderer>()->color;
  for (Node* face : faces) {
    SCOPED_TRACE(face->Parent()->Name());
    const PixelBox box = SpriteOnScreen(*face);
    EXPECT_TRUE(panel.Contains(box.x0, box.y0) && panel.Contains(box.x1 - 1, box.y1 - 1));
    EXPECT_GT(ShareNear(picture, box, faceColour), 0.5);
    EXPECT_GT(CountWhitish(picture, box.x0, box.y0, box.x1, box.y1), 40);
  }
  const Vec2 question = OnScreen("Question"), instruction = OnScreen("Instruction");
  EXPECT_GT(CountWhitish(picture, int(question.x) - 380, int(question.y) - 65, int(question.x) + 380, int(question.y) + 65), 800);
  EXPECT_GT(CountWhitish(picture, int(instruction.x) - 380, int(instruction.y) - 25, int(instruction.x) + 380,
                         int(instruction.y) + 25), 300);

  // A wrong click turns its face red for a moment; the right one, then the grey of an answered card.
  const std::string right = quiz->CurrentQuestion()->Behaviour();
  Node* wrongButton = nullptr;
  for (Node* face : faces)
    if (face->Parent()->Name() != right) wrongButton = face->Parent();
  ASSERT_NE(wrongButton, nullptr);
  Click(OnScreen(wrongButton->Name()));
  PngImage wrong = Shoot("card-quiz-wrong");
  const Color red = wrongButton->GetComponent<CardItemTint>()->wrongColor;
  EXPECT_GT(ShareNear(wrong, SpriteOnScreen(*wrongButton->Find("Face")), red), 0.5);
  Click(OnScreen(right));
  ASSERT_TRUE(StepUntil([&] { return quiz->AnsweredCards().size() == 1; }, 4.0));
  session->Step();
  PngImage answered = Shoot("card-quiz-answered");
  const Color panelColour = MaterialColour(*background);
  const Color greyed{panelColour.r * 0.7f, panelColour.g * 0.7f, panelColour.b * 0.7f, 1.0f};
  const PixelBox done = SpriteOnScreen(*session->GetEngine().FindByName(right)->Find("Face"));
  EXPECT_GT(ShareNear(answered, done, greyed), 0.5);
  EXPECT_EQ(CountWhitish(answered, done.x0, done.y0, done.x1, done.y1), 0) << "the answered card's text stays white";
  EXPECT_GT(ShareNear(answered, SpriteOnScreen(*wrongButton->Find("Face")), faceColour), 0.5);
  // The picture of the quiz under way for the project's gallery (docs/screenshots/card-quiz.png).
  std::filesystem::create_directories(VELMORA_BINARY_DIR "/screenshots");
  std::filesystem::copy_file(data.Path() + "/card-quiz-answered.png", VELMORA_BINARY_DIR "/screenshots/card-quiz.png",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ShippedScenario, FeedbackPanelShowsATickInTheBoxOfEveryMetCriterionAndNoneElsewhere) {
  ASSERT_TRUE(InStep("start", 2.0));
  // An answer that meets every criterion but active listening, left as the recording step leaves it.
  quillfern::velmora::Scenario& scenario = *quillfern::velmora::ScenarioManager::Instance()->activeScenario;
  scenario.responseTime = 42.0f;
  scenario.eyeTrackingTime = 38.5f;
  scenario.recordingText = "thank you for telling me, marla. that sounds hard.";
  scenario.numListeningWords = 2;
  scenario.wrongAnswerWasSelected = false;
  SkipStartTo("Feedback");
  ASSERT_TRUE(InStep("feedback", 3.5));  // past the fade in and the four ticks
  PngImage picture = Shoot("feedback");

  Node* check0 = session->CurrentStep()->Find("Score Panel/Check 0");
  ASSERT_NE(check0, nullptr);
  const Color tick = MaterialColour(*check0->Find("Tick/Long Stroke"));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("criterion " + std::to_string(i));
    Node* check = session->CurrentStep()->Find("Score Panel/Check " + std::to_string(i));
    const PixelBox box = QuadOnScreen(*check->Find("Frame"));
    EXPECT_GT(box.x1 - box.x0, 10);
    const double ticked = ShareNear(picture, box, tick);
    if (i < 4) EXPECT_GT(ticked, 0.05);
    else EXPECT_EQ(ticked, 0.0);
  }
  // The criterion names, the congratulation and the tip are written on the panel.
  Node* backdrop = session->CurrentStep()->Find("Backdrop");
  ASSERT_NE(backdrop, nullptr);
  const PixelBox panel = QuadOnScreen(*backdrop);
  EXPECT_EQ(CountWhitishOutside(picture, panel), 0) << "text runs off the panel";
  for (const char* label : {"Criterion 0", "Criterion 4", "Well Done", "Tip"}) {
    const Vec2 at = OnScreen(label);
    EXPECT_GT(CountWhitish(picture, int(at.x) - 100, int(at.y) - 20, int(at.x) + 100, int(at.y) + 20), 50) << label;
  }
  // The picture of the feedback for the project's gallery (docs/screenshots/feedback.png).
  std::filesystem::create_directories(VELMORA_BINARY_DIR "/screenshots");
  std::filesystem::copy_file(data.Path() + "/feedback.png", VELMORA_BINARY_DIR "/screenshots/feedback.png",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ShippedScenario, CalibrationShowsEachAvatarsPortraitAndNameAndAClickChoosesThatBody) {
  ASSERT_TRUE(InStep("start", 2.0));
  SkipToViewMode();
  Click(OnScreen("Hand-held"));
  ASSERT_TRUE(InStep("calibration", 1.5)) << "now in '" << session->CurrentStepName() << "'";
  PngImage choice = Shoot("avatar-choice");

  // Each choice button: its face, on it the avatar's own portrait (the picture drawn there has
  // the portrait file's colours, which tell the two people apart) and under it the name.
  Node* step = session->CurrentStep();
  ASSERT_NE(step, nullptr);
  std::vector<Color> drawn, portraits;
  for (const char* person : {"Choose Jun", "Choose Ottilie"}) {
    SCOPED_TRACE(person);
    Node* button = step->Find(person);
    ASSERT_NE(button, nullptr);
    const PixelBox face = QuadOnScreen(*button->Find("Background"));
    EXPECT_GT(ShareNear(choice, face, MaterialColour(*button->Find("Background"))), 0.2);
    const PixelBox portrait = SpriteOnScreen(*button->Find("Mugshot"));
    ASSERT_GT(portrait.x1 - portrait.x0, 80);
    drawn.push_back(MeanColour(choice, portrait.Inset(2)));
    PngImage file;
    std::string error;
    ASSERT_TRUE(PngImage::Load(std::string(VELMORA_SOURCE_DIR "/content/") + button->Find("Mugshot")->GetComponent<SpriteRenderer>()->sprite,
                               file, error))
        << error;
    portraits.push_back(MeanColour(file, {0, 0, file.width, file.height}));
    EXPECT_LT(ColourDistance(drawn.back(), portraits.back()), 0.08f);
    EXPECT_GT(CountWhitish(choice, face.x0, portrait.y1, face.x1, face.y1), 40) << "no name under the portrait";
  }
  EXPECT_GT(ColourDistance(portraits[0], portraits[1]), 0.1f);
  EXPECT_GT(ColourDistance(drawn[0], drawn[1]), 0.1f);
  std::filesystem::create_directories(VELMORA_BINARY_DIR "/screenshots");
  std::filesystem::copy_file(data.Path() + "/avatar-choice.png", VELMORA_BINARY_DIR "/screenshots/avatar-choice.png",
                             std::filesystem::copy_options::overwrite_existing);

  // A click on a portrait chooses that body: the choice goes and the voice check comes.
  Click(OnScreen("Choose Jun"));
  ASSERT_TRUE(StepUntil([&] { return step->Find("Voice Panel")->ActiveInHierarchy(); }, 2.0));
  EXPECT_EQ(step->Find("Choose Ottilie"), nullptr);
  EXPECT_EQ(quillfern::velmora::AvatarManager::Instance()->activeAvatar()->GetNode().Name(), "Jun");
}

TEST_F(ShippedScenario, ConversationOptionsShowOnTheirButtonsOverTheOfficeWithMarlasFaceInView) {
  ASSERT_TRUE(InStep("start", 2.0));
  SkipStartTo("Conversation");
  ASSERT_TRUE(InStep("Conversation", 0.1)) << "now in '" << session->CurrentStepName() << "'";
  auto* controller = session->GetEngine().FindFirst<quillfern::velmora::DialogController>();
  ASSERT_NE(controller, nullptr);
  // On to the last second of her opening line, which the first question follows.
  ASSERT_TRUE(controller->director);
  controller->director->SetTime(6.3);
  ASSERT_TRUE(StepUntil([&] { return controller->userPanel && controller->userPanel->ActiveSelf(); }, 20.0))
      << "the first question never came";
  const double settled = session->GameSeconds() + 1.0;  // both options have woken up
  ASSERT_TRUE(StepUntil([&] { return session->GameSeconds() >= settled; }, 2.0));
  PngImage picture = Shoot("conversation-options");

  // Each option: its button's face where the sprite is, its words on it, both wholly in view.
  const auto& part = (*controller->Dialog()->parts)[0];
  std::vector<PixelBox> boxes;
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE("option " + std::to_string(i));
    Node* option = controller->userPanel->Find("Option " + std::to_string(i));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->Find("Label")->GetComponent<TextLabel>()->text, part.userOptions[size_t(i - 1)]);
    const PixelBox box = SpriteOnScreen(*option);
    ASSERT_GT(box.x1 - box.x0, 150);
    ASSERT_GT(box.y1 - box.y0, 25);
    EXPECT_TRUE(box.x0 > 0 && box.y0 > 0 && box.x1 < kWidth && box.y1 < kHeight) << "the option runs off the screen";
    EXPECT_GT(ShareNear(picture, box.Inset(8), kOptionFace, 10), 0.4);
    EXPECT_GT(CountWhitish(picture, box.x0, box.y0, box.x1, box.y1), 150) << "no words on the button";
    // Nothing of the room or of Marla (her hands on the table) is drawn over the button: inside
    // its rounded corners there is only its face and its white words, edges blended.
    EXPECT_GT(ShareOfFaceAndWords(picture, box.Inset(kOptionCornerPixels)), 0.98);
    boxes.push_back(box);
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_LE(boxes[0].y1, boxes[1].y0) << "the first option is above the second, apart";

  // Behind the panel, the office and Marla: her face above the options, not hidden by them, and
  // the room drawn around them rather than the sky's clear colour.
  auto* marla = session->GetEngine().FindByName("Marla")->GetComponent<Humanoid>();
  ASSERT_NE(marla, nullptr);
  Vec3 face = Camera::Main()->WorldToScreenPoint(marla->Bone(HumanBone::Head)->Position(), {float(kWidth), float(kHeight)});
  const int faceX = int(face.x), faceY = kHeight - int(face.y);
  EXPECT_TRUE(faceX > 0 && faceX < kWidth && faceY > 0 && faceY < boxes[0].y0) << "Marla's face at " << faceX << ", " << faceY;
  EXPECT_LT(ShareNear(picture, {0, 0, kWidth, kHeight}, Camera::Main()->clearColor, 3), 0.05);
  // The picture of a question for the project's gallery (docs/screenshots/conversation-options.png).
  std::filesystem::create_directories(VELMORA_BINARY_DIR "/screenshots");
  std::filesystem::copy_file(data.Path() + "/conversation-options.png", VELMORA_BINARY_DIR "/screenshots/conversation-options.png",
                             std::filesystem::copy_options::overwrite_existing);
}

// Where a world point is on screen, in picture pixels (top row 0); z is its depth in front of the camera.
Vec3 PointOnScreen(const Vec3& world, int width, int height) {
  Vec3 p = Camera::Main()->WorldToScreenPoint(world, {float(width), float(height)});
  return {p.x, float(height) - p.y, p.z};
}

bool InsidePicture(const Vec3& p, int width, int height) {
  return p.z > 0 && p.x > 0 && p.x < float(width) && p.y > 0 && p.y < float(height);
}

TEST_F(ShippedScenario, TheAnswerShowsMarlaListeningAndTheCountdownThenTheBodyReplaysSeenFromHerChair) {
  ASSERT_TRUE(InStep("start", 2.0));
  testing_support::ChooseAvatar(session->GetEngine(), "jun");
  SkipStartTo("Recording");
  ASSERT_TRUE(InStep("recording", 2.0)) << "now in '" << session->CurrentStepName() << "'";
  Node* step = session->CurrentStep();
  auto* recording = step->GetComponent<quillfern::velmora::RecordingSequence>();
  ASSERT_NE(recording, nullptr);
  // A shorter answer brings the countdown's last 15 seconds to 5 seconds after the start.
  recording->recordingLengthSecs = 20;
  recording->StartRecording();
  ASSERT_TRUE(StepUntil([&] { return step->Find("Recording Pill")->ActiveInHierarchy(); }, 5.0));
  session->Step();
  PngImage listening = Shoot("recording-listening");
  auto* marla = step->Find("Office/Marla")->GetComponent<Humanoid>();
  ASSERT_TRUE(marla && marla->Bind());
  const Vec3 head = PointOnScreen(marla->Bone(HumanBone::Head)->Position(), kWidth, kHeight);
  EXPECT_TRUE(InsidePicture(head, kWidth, kHeight)) << "Marla's head at " << head.x << ", " << head.y;
  EXPECT_GT(CountWhitish(listening, int(OnScreen("Status").x) - 150, int(OnScreen("Status").y) - 30,
                         int(OnScreen("Status").x) + 150, int(OnScreen("Status").y) + 30), 30)
      << "the recording pill says that it records";

  ASSERT_TRUE(StepUntil([&] { return recording->RecordingTimer() > 6.0f; }, 12.0));  // it reads 00:13
  PngImage countdown = Shoot("recording-countdown");
  const Vec2 label = OnScreen("Countdown");
  int red = 0;
  for (int y = int(label.y) - 40; y < int(label.y) + 40; ++y)
    for (int x = int(label.x) - 120; x < int(label.x) + 120; ++x) {
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
      const std::uint8_t* px = countdown.At(x, y);
      red += px[0] > 180 && px[1] < 90 && px[2] < 90;
    }
  EXPECT_GT(red, 20) << "the red countdown shows";

  recording->StopRecording();
  ASSERT_TRUE(StepUntil([&] { return step->Find("Swap Pill")->ActiveInHierarchy(); }, 15.0));
  recording->GoToVelmora();
  ASSERT_TRUE(InStep("playback", 2.5)) << "now in '" << session->CurrentStepName() << "'";
  Shoot("playback");
  Node* viewer = session->CurrentStep()->Find("Viewer Head");
  ASSERT_NE(viewer, nullptr);
  const Vec3 eye = Camera::Main()->GetNode().Position();
  EXPECT_NEAR(eye.x, viewer->Position().x, 0.1f);
  EXPECT_NEAR(eye.z, viewer->Position().z, 0.1f);
  quillfern::velmora::Avatar* jun = quillfern::velmora::AvatarManager::Instance()->activeAvatar();
  ASSERT_NE(jun, nullptr);
  EXPECT_FALSE(jun->ik->Enabled()) << "the body moves by its recording";
  auto* body = jun->GetNode().GetComponentInChildren<Humanoid>();
  ASSERT_TRUE(body && body->Bind());
  const Vec3 junHead = PointOnScreen(body->Bone(HumanBone::Head)->Position(), kWidth, kHeight);
  EXPECT_TRUE(InsidePicture(junHead, kWidth, kHeight)) << "the body's head at " << junHead.x << ", " << junHead.y;
  std::filesystem::create_directories(VELMORA_BINARY_DIR "/screenshots");
  for (const char* name : {"recording-listening", "recording-countdown", "playback"})
    std::filesystem::copy_file(data.Path() + "/" + name + ".png", std::string(VELMORA_BINARY_DIR "/screenshots/") + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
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
