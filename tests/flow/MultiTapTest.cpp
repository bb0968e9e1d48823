// The tap-burst detector: taps older than the window drop out when evaluated, nothing else
// clears them.
#include <gtest/gtest.h>

#include <vector>

#include "flow/MultiTap.h"

namespace {

// Times are in seconds. `kept` is the number of taps left after evaluating, so a case checks what
// was dropped as well as whether the burst fired.
struct TapCase {
  const char* name;
  std::vector<float> taps;
  float evaluateAt;
  bool fires;
  size_t kept;
};

class MultiTapCases : public ::testing::TestWithParam<TapCase> {};

TEST_P(MultiTapCases, KeepsTapsInsideTheWindowAndFiresAtFive) {
  quillfern::Interaction::MultiTap detector;
  for (float t : GetParam().taps) detector.AddTap(t);
  EXPECT_EQ(detector.Evaluate(GetParam().evaluateAt), GetParam().fires);
  // Read after Evaluate, because adding a tap drops nothing.
  EXPECT_EQ(detector.tapTimestamps.size(), GetParam().kept);
}

// At 1.2 the tap at 0.0 is too old and four remain. At 1.25 it drops out as well, but 0.3 is only
// 0.95 old, so five remain and fire.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiTapCases,
    ::testing::Values(TapCase{"OldestDropsOut", {0.0f, 0.3f, 0.6f, 0.9f, 1.2f}, 1.2f, false, 4},
                      TapCase{"FifthTapInsideFires", {0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.25f}, 1.25f, true, 5},
                      TapCase{"TapExactlyOneSecondOldStays", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 1.0f, true, 5},
                      TapCase{"FourTapsDoNotFire", {0.0f, 0.1f, 0.2f, 0.3f}, 0.3f, false, 4},
                      TapCase{"AllAged", {0.0f, 0.1f}, 5.0f, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiTap, FiringDoesNotClearTheTaps) {
  quillfern::Interaction::MultiTap detector;
  for (float t : {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}) detector.AddTap(t);
  EXPECT_TRUE(detector.Evaluate(0.4f));
  // At 0.9 all five taps are still inside the window. At 1.05 the first has aged out and the four
  // left are too few.
  EXPECT_TRUE(detector.Evaluate(0.9f));
  EXPECT_FALSE(detector.Evaluate(1.05f));
}

}  // namespace
