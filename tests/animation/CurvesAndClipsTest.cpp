// Keyed curves against hand-computed Hermite values, clips built in code and loaded from content
// files, and the problems a broken clip file is reported with.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/animation/AnimationClip.h"
#include "platform/animation/AnimationCurve.h"
#include "platform/content/Content.h"
#include "ContentProblems.h"
#include "support/TempFolder.h"

using namespace platform;
using testing_support::TempFolder;

namespace {

// Three keys: (0, 0, out 1), (2, 4, in 0, out 3), (3, 1, in -2).
AnimationCurve ThreeKeys() {
  AnimationCurve curve;
  // A key is time, value, in slope, out slope. The first in slope and the last out slope point
  // away from the curve, where the end values hold.
  curve.AddKey({0.0f, 0.0f, 0.0f, 1.0f});
  curve.AddKey({2.0f, 4.0f, 0.0f, 3.0f});
  curve.AddKey({3.0f, 1.0f, -2.0f, 0.0f});
  return curve;
}

TEST(AnimationCurve, EvaluatesCubicHermiteBetweenKeysAndHoldsTheEndsOutside) {
  const AnimationCurve curve = ThreeKeys();
  struct Case {
    float time, expected;
    const char* why;
  } cases[] = {
      {-1.0f, 0.0f, "before the first key the first value holds"},
      {0.0f, 0.0f, "at a key its value"},
      {0.5f, 0.90625f, "s=1/4: h10*m0 + h01*v1 = 0.140625*2 + 0.15625*4"},
      {1.0f, 2.25f, "s=1/2: 0.125*2 + 0.5*4"},
      {2.0f, 4.0f, "at the middle key"},
      {2.5f, 3.125f, "s=1/2 of [2,3]: 0.5*4 + 0.125*3 + 0.5*1 - 0.125*-2"},
      {3.0f, 1.0f, "at the last key"},
      {10.0f, 1.0f, "after the last key the last value holds"},
  };
  for (const Case& c : cases) EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-6f) << c.why << " (t=" << c.time << ")";
}

TEST(AnimationCurve, SearchHintGivesTheSameValuesInAnyOrder) {
  const AnimationCurve curve = ThreeKeys();
  // One hint variable serves the whole loop. The times jump ahead a segment (0.3 to 2.2), back
  // again (2.9 to 0.2), past both ends and across the key at 2, so a hint that no longer fits must
  // not change the result.
  uint32_t hint = 0;
  for (float t : {0.1f, 0.3f, 2.2f, 2.9f, 0.2f, 5.0f, 1.99f, 2.0f, -3.0f, 2.5f})
    EXPECT_FLOAT_EQ(curve.Evaluate(t, hint), curve.Evaluate(t)) << "t=" << t;
}

TEST(AnimationCurve, AddKeyKeepsTimeOrderAndRefusesDuplicatesAndNonFiniteNumbers) {
  AnimationCurve curve;
  // AddKey returns the index where the key landed, or -1 when it is refused. The key at 0.5 takes
  // index 0 and moves the one at 1.0 to index 1, so the key at 2.0 lands at 2.
  EXPECT_EQ(curve.AddKey(1.0f, 10.0f), 0);
  EXPECT_EQ(curve.AddKey(0.5f, 5.0f), 0) << "an earlier key goes first";
  EXPECT_EQ(curve.AddKey(2.0f, 20.0f), 2);
  EXPECT_EQ(curve.AddKey(1.0f, 99.0f), -1) << "a key at a used time is refused";
  EXPECT_EQ(curve.AddKey(3.0f, std::nanf("")), -1);
  EXPECT_EQ(curve.AddKey({4.0f, 1.0f, INFINITY, 0.0f}), -1);
  // Refused keys leave no trace: the count stays at three, and the key at 1.0 still holds 10, not
  // 99.
  ASSERT_EQ(curve.KeyCount(), 3u);
  EXPECT_FLOAT_EQ(curve.Keys()[1].value, 10.0f);
  // Keys added with time and value alone get zero slopes. Midway through [0.5, 1.0] both values
  // weigh one half: 2.5 + 5 = 7.5.
  EXPECT_FLOAT_EQ(curve.Evaluate(0.75f), 7.5f) << "flat slopes: smoothstep halfway between 5 and 10";
}

TEST(AnimationClip, BuiltInCodeReportsItsLengthCurvesAndKeys) {
  AnimationClip clip;
  AnimationCurve rise;
  rise.AddKey(0.0f, 1.0f);
  rise.AddKey(0.8f, 2.0f);
  clip.SetCurve("Arm/Hand", "localScale.x", rise);
  clip.SetCurve("", "localPosition.y", ThreeKeys());
  EXPECT_FLOAT_EQ(clip.Length(), 3.0f) << "the last key of any curve";
  clip.length = 1.5f;
  EXPECT_FLOAT_EQ(clip.Length(), 1.5f) << "an explicit length wins";
  // Putting three keys in place of two gives 3 + 3 = 6 in all; a second entry for the binding
  // would give three curves and 8 keys.
  clip.SetCurve("Arm/Hand", "localScale.x", ThreeKeys());
  EXPECT_EQ(clip.curves.size(), 2u) << "the same binding is replaced, not added";
  EXPECT_EQ(clip.KeyCount(), 6u);
  ASSERT_NE(clip.FindCurve("Arm/Hand", "localScale.x"), nullptr);
  // Paths match in full, so the parent "Arm" does not find the curve of "Arm/Hand".
  EXPECT_EQ(clip.FindCurve("Arm", "localScale.x"), nullptr);
}

// A component's field is expected to report TransformChannels in place of one of the transform's
// own channels. The 0 in the refused rows is a filler and is not compared.
TEST(AnimatedProperty, ParsesTransformChannelsAndRegisteredFloatFields) {
  struct Case {
    const char* name;
    bool valid;
    int channel;
  } cases[] = {
      {"localPosition.x", true, AnimatedProperty::PositionX}, {"localRotation.w", true, AnimatedProperty::RotationW},
      {"localScale.z", true, AnimatedProperty::ScaleZ},       {"localPosition.w", false, 0},
      {"position.x", false, 0},                               {"AudioSource.volume", true, AnimatedProperty::TransformChannels},
      {"AudioSource.mute", false, 0} /* a bool */,            {"AudioSource.nothing", false, 0},
      {"NoSuchType.volume", false, 0},                        {"", false, 0},
  };
  for (const Case& c : cases) {
    auto parsed = AnimatedProperty::Parse(c.name);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.name;
    if (parsed && c.valid) {
      EXPECT_EQ(parsed->channel, c.channel) << c.name;
    }
  }
}

// The clip tests do not write the scene file named here; the folder opens without it.
const char* kProject = R"({"scenes": [{"name": "Main", "file": "scenes/main.json"}]})";

TEST(AnimationClipFile, LoadsCurvesKeysEventsAndTakesItsNameFromTheFile) {
  TempFolder folder;
  folder.Write("project.json", kProject);
  folder.Write("animation/pulse.json", R"({"type": "AnimationClip", "fields": {"wrapMode": "Loop",
    "curves": [{"path": "Background", "property": "localScale.x",
                "keys": [{"time": 0, "value": 1}, {"time": 0.5, "value": 1.2, "inSlope": 0.5, "outSlope": -0.5}]}],
    "events": [{"time": 0.25, "method": "Ping"}]}})");
  ContentErrors errors;
  auto content = Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  auto clip = content->Load<AnimationClip>("animation/pulse.json");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Name(), "pulse");
  EXPECT_EQ(clip->wrapMode, ClipWrapMode::Loop);
  EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
  ASSERT_EQ(clip->curves.size(), 1u);
  ASSERT_EQ(clip->curves[0].curve.KeyCount(), 2u);
  EXPECT_FLOAT_EQ(clip->curves[0].curve.Keys()[1].inSlope, 0.5f);
  ASSERT_EQ(clip->events.size(), 1u);
  EXPECT_EQ(clip->events[0].method, "Ping");
}

// 1e39 is a valid double but exceeds the float range (about 3.4e38), so it is reported at its own
// field. 1e999 overflows a double as well, so parsing itself fails and the pointer is empty. Two
// keys at the same time count as out of order.
TEST(AnimationClipFile, EachProblemIsReportedWithFileAndJsonPath) {
  struct Case {
    const char* curves;
    const char* pointer;
    const char* fragment;
  } cases[] = {
      {R"([{"property": "localScale.x", "keys": [{"time": 0.5, "value": 1}, {"time": 0.2, "value": 2}]}])",
       "/fields/curves/0/keys/1/time", "keys out of order"},
      {R"([{"property": "localScale.x", "keys": [{"time": 0, "value": 1}, {"time": 0.2, "value": 1e39}]}])",
       "/fields/curves/0/keys/1/value", "expected a number within"},
      {R"([{"property": "localScale.x", "keys": [{"time": 0, "value": 1}, {"time": 0.2, "inSlope": -1e39}]}])",
       "/fields/curves/0/keys/1/inSlope", "expected a number within"},
      {R"([{"property": "localScale.x", "keys": [{"time": 1e999, "value": 1}]}])", "", "malformed JSON"},
      {R"([{"property": "localScale.x", "keys": [{"time": 0, "value": 1}]},
           {"property": "scale", "keys": [{"time": 0, "value": 1}]}])",
       "/fields/curves/1/property", "unknown property \"scale\""},
      {R"([{"property": "localScale.x", "keys": [{"time": 0, "value": 1}, {"time": 0, "value": 2}]}])",
       "/fields/curves/0/keys/1/time", "keys out of order"},
  };
  // Each case supplies the curves array alone; the text around it completes the clip, which is why
  // pointers into the array begin with /fields/curves.
  for (const Case& c : cases)
    EXPECT_TRUE(animation_test::ReportsProblem(
        {{"project.json", kProject},
         {"animation/bad.json", std::string(R"({"type": "AnimationClip", "fields": {"curves": )") + c.curves + "}}"}},
        "animation/bad.json", c.pointer, c.fragment));
}

}  // namespace
