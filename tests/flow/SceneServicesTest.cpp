// The scene services steps share: ambient loop and one-shot clips, the neutral environment's
// toggle and the seating in its chair, and the view fade riding on the main camera.
#include <gtest/gtest.h>

#include "presentation/AudioManager.h"
#include "flow/FennickScreenFade.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/graphics/MeshRenderer.h"

namespace {

using platform::AudioClip;
using platform::Node;
using quillfern::audio::AudioManager;

// A chair that counts how often it was sat on, and a component that cannot be sat on.
struct CountingChair : platform::Component {
  // Counts calls, so a test can tell one seating from two.
  int sat = 0;
  void Sit() { ++sat; }
};
// Registering Sit under its name lets the environment call it on a seat whose type it doesn't
// know.
VELMORA_REGISTER_ROOT(CountingChair) { type.Method("Sit", &CountingChair::Sit); }
struct Stool : platform::Component {};
// Registered without a Sit method, so the call by name finds nothing while the type still has a
// name for the log.
VELMORA_REGISTER_ROOT(Stool) {}

// One engine with an output that needs no sound device, so playback can be stepped in simulated
// time.
struct Services : ::testing::Test {
  platform::Engine engine;
  platform::AudioHeadlessOutput output;
  platform::Scene& scene = engine.CreateScene("Test");
  // The output has to be one of the engine's systems for playback to advance with the frames that
  // RunFor runs.
  Services() { engine.AddSystem(&output); }
};

TEST_F(Services, AmbientSourceIsMadeLoopingAndSilent) {
  auto& audio = scene.CreateRoot("Audio").AddComponent<AudioManager>();
  // Checked without running a frame: the source must exist as soon as the component is added.
  ASSERT_TRUE(audio.ambientAudioSource);
  EXPECT_EQ(audio.ambientAudioSource->GetNode().Name(), "Ambient Audio Source");
  EXPECT_TRUE(audio.ambientAudioSource->loop);
  EXPECT_FALSE(audio.ambientAudioSource->IsPlaying());
}

TEST_F(Services, PlayAmbientReplacesThePlayingClipAndLoops) {
  auto& audio = scene.CreateRoot("Audio").AddComponent<AudioManager>();
  // The arguments are frames, channels and sample rate: 22050 frames at 22050 Hz last one second,
  // 11025 last half a second.
  auto first = AudioClip::Create("first", 22050, 1, 22050);
  auto second = AudioClip::Create("second", 11025, 1, 22050);
  audio.PlayAmbient(first);
  // Moves 0.4 seconds into the first clip, so a position of 0 after the change proves a restart
  // and not a clip that never advanced.
  engine.RunFor(0.4);
  audio.PlayAmbient(second);
  EXPECT_EQ(audio.ambientAudioSource->clip, second);
  EXPECT_EQ(audio.ambientAudioSource->TimeSamples(), 0);  // started again from the start
  engine.RunFor(1.3);  // beyond the half-second clip: it loops
  EXPECT_TRUE(audio.ambientAudioSource->IsPlaying());
  audio.StopAmbient();
  EXPECT_FALSE(audio.ambientAudioSource->IsPlaying());
}

TEST_F(Services, PlayClipAtLivesForTheClipsLength) {
  auto& audio = scene.CreateRoot("Audio").AddComponent<AudioManager>();
  // A missing clip is ignored without creating a node for it.
  audio.PlayClipAt(nullptr, {1, 2, 3});
  EXPECT_EQ(audio.GetNode().ChildCount(), 1u);  // only the ambient source
  // 22050 * 5 / 2 is 55125 frames, which is 2.5 seconds at this rate.
  audio.PlayClipAt(AudioClip::Create("click", 22050 * 5 / 2, 1, 22050), {1, 2, 3});
  // The node is named after the clip, with the prefix "sfx-".
  Node* sfx = audio.GetNode().Find("sfx-click");
  ASSERT_TRUE(sfx);
  EXPECT_EQ(sfx->Position(), platform::Vec3(1, 2, 3));
  auto* source = sfx->GetComponent<platform::AudioSource>();
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->loop);
  EXPECT_TRUE(source->IsPlaying());
  // 2.45 seconds is just short of the clip's 2.5, and the next 0.1 takes it to 2.55, by when the
  // node must be gone.
  engine.RunFor(2.45);
  EXPECT_TRUE(audio.GetNode().Find("sfx-click"));
  engine.RunFor(0.1);
  EXPECT_FALSE(audio.GetNode().Find("sfx-click"));
}

// The child is checked rather than the root, since hiding the root has to hide everything below
// it. The second call also shows that the toggle works while its own node is inactive.
TEST_F(Services, EnvironmentToggleSwitchesItsWholeNode) {
  Node& root = scene.CreateRoot("Environment");
  Node& seat = root.CreateChild("Seat");
  auto& environment = root.AddComponent<quillfern::velmora::VelmoraAbstractEnvironment>();
  environment.Toggle(false);
  EXPECT_FALSE(seat.ActiveInHierarchy());
  environment.Toggle(true);
  EXPECT_TRUE(seat.ActiveInHierarchy());
}

TEST_F(Services, ReseatingSitsOnTheEnvironmentsChairThroughItsRegisteredSit) {
  platform::LogCapture log;
  Node& root = scene.CreateRoot("Environment");
  auto& environment = root.AddComponent<quillfern::velmora::VelmoraAbstractEnvironment>();
  environment.ReSeatAvatar();  // no chair: nothing to do
  EXPECT_TRUE(log.Lines().empty());
  auto& chair = root.CreateChild("Chair").AddComponent<CountingChair>();
  // The seat is a plain component reference, so a chair of a different type can be put in without
  // changing the environment.
  environment.seat = &chair;
  environment.ReSeatAvatar();
  environment.ReSeatAvatar();
  EXPECT_EQ(chair.sat, 2);
  // A seat that has no Sit is reported by its type name and otherwise left alone.
  environment.seat = &root.CreateChild("Stool").AddComponent<Stool>();
  environment.ReSeatAvatar();
  EXPECT_TRUE(log.ContainsFragment("its seat, a Stool, cannot be sat on")) << log.Lines().size();
}

TEST_F(Services, FadeRidesOnTheMainCameraAndFindsTheNextOne) {
  // The camera stands away from the origin, so a fade that lands on it must have been moved there
  // and not merely left at its start.
  auto makeCamera = [&](const char* name) -> Node& {
    Node& node = scene.CreateRoot(name);
    node.SetTag("MainCamera");
    node.SetPosition({1, 2, 3});
    node.AddComponent<platform::Camera>();
    return node;
  };
  Node& fadeNode = scene.CreateRoot("Fade");
  auto& quad = fadeNode.AddComponent<platform::MeshRenderer>();
  auto& fade = fadeNode.AddComponent<quillfern::velmora::FennickScreenFade>();
  // No camera exists yet. The fade has to come through this frame, pass its sorting order on to
  // the quad and look again later.
  engine.Step();
  EXPECT_FALSE(fade.cam);
  EXPECT_EQ(fade.sortingOrder, 10);
  EXPECT_EQ(quad.sortingOrder, 10);
  Node& first = makeCamera("First");
  engine.Step();
  ASSERT_TRUE(fade.cam);
  EXPECT_EQ(fadeNode.Parent(), &first);
  EXPECT_EQ(fadeNode.LocalPosition(), platform::Vec3(0.0f));
  // Only the camera component goes; the first node stays in the scene and keeps its tag. The fade
  // must therefore follow an actual camera, not just the tag.
  platform::Destroy(first.GetComponent<platform::Camera>());
  Node& second = makeCamera("Second");
  engine.Step();
  EXPECT_EQ(fadeNode.Parent(), &second);
  EXPECT_EQ(fade.cam.Get(), second.GetComponent<platform::Camera>());
}

TEST_F(Services, FadeRoutinesRunFromOneOpacityToTheOtherOverTheFadeTime) {
  auto& fade = scene.CreateRoot("Fade").AddComponent<quillfern::velmora::FennickScreenFade>();
  // With a fade time of one second the opacity equals the elapsed seconds, so 0.5 seconds should
  // give about 0.5.
  fade.fadeTime = 1.0f;
  fade.FadeToBlack();
  EXPECT_FLOAT_EQ(fade.currentAlpha, 0.0f);
  engine.RunFor(0.5);
  EXPECT_NEAR(fade.currentAlpha, 0.5f, 0.05f);
  // Brings the total to 1.1 seconds, past the end of the fade, so the opacity must sit at exactly
  // 1 without overshooting.
  engine.RunFor(0.6);
  EXPECT_FLOAT_EQ(fade.currentAlpha, 1.0f);
  // The routine has finished, so the fade back below starts with no older one still writing the
  // opacity.
  EXPECT_EQ(fade.RoutineCount(), 0u);
  fade.FadeFromBlack();
  engine.RunFor(1.1);
  EXPECT_FLOAT_EQ(fade.currentAlpha, 0.0f);
}

}  // namespace
