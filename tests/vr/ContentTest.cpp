// The button, rig and interface components as content authors write them in scene files.
#include <gtest/gtest.h>

#include <memory>

#include "presentation/AudioManager.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "platform/audio/AudioClip.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "support/TempFolder.h"
#include "vr/VRButton.h"
#include "vr/VRModes.h"
#include "vr/VelmoraVRButton.h"
#include "VrScene.h"

using namespace platform;
using namespace quillfern::vr;

// Loads a scene through the project file and checks that a derived button receives both its own
// authored values and those of its base, then follows one click to the node named in its onClick
// entry. Names such as "#Panel" have to resolve to nodes of the same scene, for the binding and
// for the follower's target alike.
TEST(VrContentTest, SceneFileConfiguresButtonsAndBindsTheirClicks) {
  testing_support::TempFolder folder;
  folder.Write("project.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}]})");
  folder.Write("scenes/start.json", R"({"roots": [
    {"name": "Modes", "components": [{"type": "VRModes", "fields": {"testScene": false}}]},
    {"name": "Panel"},
    {"name": "Button", "components": [
      {"type": "BoxCollider"},
      {"type": "VelmoraVRButton", "fields": {
        "GazeTimeout": 3, "shouldDelayFeedback": true, "animationName": "Pressed",
        "SelectedColor": [0, 1, 0, 1],
        "onClick": [{"target": "#Panel", "method": "SetActive", "value": false}]}}]},
    {"name": "Follower", "components": [{"type": "FollowTransform", "fields": {"targetTransform": "#Panel", "preserveOffset": false}}]}
  ]})");
  ContentErrors errors;
  auto content = Content::Open(folder.Path(), errors);
  ASSERT_NE(content, nullptr);
  Engine engine;
  engine.SetSceneSource(content.get());
  LogCapture log;
  ASSERT_TRUE(engine.LoadSceneNow(0));
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
  // Looked up by the base type although the scene names VelmoraVRButton; the cast below confirms
  // that the derived component was built.
  auto* button = engine.FindByName("Button")->GetComponent<VRButton>();
  ASSERT_NE(button, nullptr);
  EXPECT_NE(dynamic_cast<VelmoraVRButton*>(button), nullptr);
  EXPECT_FLOAT_EQ(button->GazeTimeout, 3.0f);
  EXPECT_TRUE(button->shouldDelayFeedback);
  EXPECT_EQ(button->SelectedColor, (Color{0, 1, 0, 1}));
  // Calls the click directly, so the 3 second gaze is not waited for. The panel is hidden without
  // a step, so the authored feedback delay does not hold back the binding.
  button->Clicked();
  EXPECT_EQ(engine.FindByName("Panel"), nullptr) << "the bound click deactivated the panel";
}

TEST(VrSoundTest, VelmoraButtonTakesTheDefaultClipAndSoundsItAtItsPlace) {
  vr_test::VrScene world;
  Node& services = world.scene.CreateRoot("Services");
  // Inactive while it is assembled, so the library already has its clip and the manager is in
  // place when both are enabled.
  services.SetActive(false);
  auto& library = services.AddComponent<quillfern::velmora::VelmoraAudioLibrary>();
  library.defaultInteraction = AudioClip::Create("click", 4410, 1, 44100);
  services.AddComponent<quillfern::audio::AudioManager>();
  services.SetActive(true);
  auto& button = world.MakeBoxWith<VelmoraVRButton>("Button", {1, 2, 3});
  button.shouldPlaySoundOnTrigger = true;
  // The button was given no clip; it picks up the library's default by the end of this step.
  world.engine.Step();
  EXPECT_EQ(button.clip, library.defaultInteraction);
  button.Clicked();
  // The sound is a node below the services, named "sfx-" plus the clip's name.
  Node* sound = services.Find("sfx-click");
  ASSERT_NE(sound, nullptr);
  // The position is the button's, not that of the services node it hangs under.
  EXPECT_EQ(sound->Position(), Vec3(1, 2, 3));
}
