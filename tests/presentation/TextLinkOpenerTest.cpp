// Opening links of a text label, and the desktop URL opener that starts a program without a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/WorldText.h"
#include "presentation/TextLinkOpener.h"
#include "support/TempFolder.h"

using namespace platform;
using quillfern::velmora::TextLinkOpener;

namespace {

// A camera and a label with a link in front of it, with URLs collected in opened instead of being
// handed to a program. The references are initialised from the members above them, so the order of
// declaration matters.
struct LinkTest : ::testing::Test {
  Engine engine;
  Scene& scene = engine.CreateScene("Test");
  Node& cameraNode = scene.CreateRoot("Main Camera");
  Camera& camera = cameraNode.AddComponent<Camera>();
  Node& labelNode = scene.CreateRoot("Label");
  WorldText& label = labelNode.AddComponent<WorldText>();
  std::vector<std::string> opened;

  LinkTest() {
    cameraNode.SetTag("MainCamera");
    engine.GetInput().SetScreenSize({800, 600});
    labelNode.SetPosition({-0.5f, 0.2f, 3});
    // Shrinks the layout's units to world size: a run 100 units wide covers one world unit.
    labelNode.SetLocalScale(Vec3(0.01f));
    UrlOpener::SetHandler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  // The handler is shared by the whole process and captures this, so it has to be removed before
  // the fixture and its opened list are gone.
  ~LinkTest() override { UrlOpener::SetHandler(nullptr); }

  // Plain words stand on both sides of the link, so the link covers only part of the label. The
  // opener is added once, and later calls just change the text.
  void ShowLink(const std::string& url) {
    label.text = "Read <link=\"" + url + "\">the privacy notice</link> first.";
    if (!labelNode.GetComponent<TextLinkOpener>()) labelNode.AddComponent<TextLinkOpener>();
  }
  // Screen position of the middle of the first link's characters.
  Vec2 LinkOnScreen() {
    // Asks the layout where the link really is, so the tests hold for whatever font metrics apply.
    // The label needs its text first, so ShowLink comes before this.
    TextLayout layout = label.Layout();
    for (const auto& line : layout.Lines())
      for (const auto& run : line.runs)
        if (run.style.link >= 0) {
          // The middle of the run in the label's own space: x 40 and width 100 give 90. The node
          // then takes it to world space and the camera to screen pixels.
          Vec3 local(run.box.x + run.box.width / 2, run.box.y + run.box.height / 2, 0);
          return Vec2(camera.WorldToScreenPoint(labelNode.TransformPoint(local), engine.GetInput().ScreenSize()));
        }
    ADD_FAILURE() << "no link in the label";
    return {};
  }
  void Touch(TouchPhase phase, Vec2 where) {
    // A queued touch takes effect in the next step, so when this returns the opener has had its
    // frame to react.
    engine.GetInput().QueueTouch(0, phase, where);
    engine.Step();
  }
};

}  // namespace

TEST_F(LinkTest, NewTouchOnALinkOpensIt) {
  ShowLink("https://example.org/privacy");
  Touch(TouchPhase::Began, LinkOnScreen());
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/privacy"});
}

TEST_F(LinkTest, TouchBesideTheLinkOpensNothing) {
  ShowLink("https://example.org/privacy");
  Touch(TouchPhase::Began, {5, 5});
  EXPECT_TRUE(opened.empty());
}

TEST_F(LinkTest, MovingStationaryAndEndingTouchesAreIgnored) {
  ShowLink("https://example.org/privacy");
  Vec2 link = LinkOnScreen();
  // The touch begins away from the link, so only the later phases happen on it. If one of them
  // counted as a new touch, opened would not stay empty.
  Touch(TouchPhase::Began, {5, 5});
  Touch(TouchPhase::Moved, link);
  ASSERT_EQ(engine.GetInput().GetTouch(0).phase, TouchPhase::Moved);
  // With nothing queued, the same touch turns from moved to stationary. The assertions on the
  // phase make sure each case is really reached.
  engine.Step();
  ASSERT_EQ(engine.GetInput().GetTouch(0).phase, TouchPhase::Stationary);
  Touch(TouchPhase::Ended, link);
  ASSERT_EQ(engine.GetInput().GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(opened.empty());
}

TEST_F(LinkTest, MouseClickOnALinkOpensIt) {
  ShowLink("http://example.org/");
  // Press and release are both queued before a single step, so a click that is shorter than a
  // frame must still be noticed.
  engine.GetInput().QueueMouseButton(true, LinkOnScreen());
  engine.GetInput().QueueMouseButton(false, LinkOnScreen());
  engine.Step();
  EXPECT_EQ(opened, std::vector<std::string>{"http://example.org/"});
}

// refusedScheme is also the switch between the two outcomes, so an empty string differs from
// nullptr: it means refused, with no scheme to name.
struct SchemeCase {
  const char* url;
  const char* refusedScheme;  // nullptr: opened
};
class LinkSchemes : public LinkTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(LinkSchemes, OnlyWebLinksAreOpened) {
  LogCapture log;
  ShowLink(GetParam().url);
  Touch(TouchPhase::Began, LinkOnScreen());
  if (!GetParam().refusedScheme) {
    EXPECT_EQ(opened, std::vector<std::string>{GetParam().url});
    return;
  }
  EXPECT_TRUE(opened.empty());
  // The message has to quote the link as written and name its scheme, so a refusal can be traced
  // from the log alone.
  EXPECT_TRUE(log.Contains(std::string("Refusing to open link '") + GetParam().url + "': scheme '" +
                           GetParam().refusedScheme + "' is not http or https"));
}
// The upper-case link shows that the scheme is matched without regard to case and the URL passed
// on unchanged. "https:example.org" has the right scheme but no slashes after it, and is refused
// too.
INSTANTIATE_TEST_SUITE_P(Cases, LinkSchemes,
                         ::testing::Values(SchemeCase{"https://example.org/a?b=c", nullptr},
                                           SchemeCase{"HTTP://EXAMPLE.ORG", nullptr},
                                           SchemeCase{"file:///etc/passwd", "file"},
                                           SchemeCase{"javascript:alert(1)", "javascript"},
                                           SchemeCase{"mailto:someone@example.org", "mailto"},
                                           SchemeCase{"https:example.org", "https"},
                                           SchemeCase{"notes/local.txt", ""}));

TEST(UrlOpenerTest, UrlReachesTheProgramAsOneArgumentWithoutAShell) {
  testing_support::TempFolder folder;
  // touch creates a file named after its argument, so a file with exactly the tricky name proves
  // that the URL arrived whole and unsplit.
  UrlOpener::SetProgram("touch");
  // Through a shell this would touch "a" and run the rest as commands.
  std::string tricky = folder.Path() + "/a;b $(id) `id` | c & d";
  std::optional<int> status = UrlOpener::OpenAndWait(tricky);
  // Put back before the assertion, which leaves the test on failure and would otherwise keep touch
  // as the opener for later tests.
  UrlOpener::SetProgram("xdg-open");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(std::filesystem::exists(tricky));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/a"));
}

TEST(UrlOpenerTest, OptionLikeAndEmptyUrlsAreRefused) {
  LogCapture log;
  // A program would read a leading dash as an option and not as an address. The empty optional
  // means that there is no exit status, because nothing was run.
  EXPECT_FALSE(UrlOpener::OpenAndWait("--help").has_value());
  EXPECT_FALSE(UrlOpener::Open(""));
  // One line for each of the two refusals, so neither is silent.
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(UrlOpenerTest, MissingProgramIsReportedAsAFailure) {
  LogCapture log;
  UrlOpener::SetProgram("velmora-no-such-opener");
  // The failure to start must reach the caller as false and also be logged with the program's
  // name.
  EXPECT_FALSE(UrlOpener::Open("https://example.org"));
  UrlOpener::SetProgram("xdg-open");
  EXPECT_TRUE(log.ContainsFragment("Cannot start the URL opener 'velmora-no-such-opener'"));
}
