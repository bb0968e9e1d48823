// What the history keeps of a take's frames: a point every quarter second with the loudest level
// in dB and the share of eye contact, and a text form that reads back to the same points.
#include <gtest/gtest.h>

#include "history/TakeTimeline.h"
#include "recording/AnswerTimeline.h"

namespace {

using namespace quillfern::persistence;
using quillfern::velmora::AnswerFrames;

TEST(TakeTimeline, LevelsAreDecibelsBelowFullScaleAndSilenceIsTheFloor) {
  const std::vector<std::pair<float, float>> cases = {{200.0f, 0.0f}, {2.0f, -20.0f}, {0.02f, -40.0f}, {0.0f, -90.0f},
                                                      {-1.0f, -90.0f}, {1e-12f, -90.0f}, {400.0f, 0.0f}};
  for (const auto& [level, db] : cases) EXPECT_NEAR(LevelDb(level), db, 1e-4f) << level;
}

TEST(TakeTimeline, EachQuarterSecondKeepsItsLoudestLevelAndItsShareOfEyeContact) {
  AnswerFrames frames;
  // One second at 72 frames a second: loud in the second quarter, eyes on in the last half.
  for (int i = 0; i < 72; ++i)
    frames.samples.push_back({float(i) / 72.0f, i >= 18 && i < 36 ? 2.0f + float(i % 3) : 0.0f, i >= 36});
  const auto points = Downsampled(frames);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_FLOAT_EQ(points[0].seconds, 0.0f);
  EXPECT_FLOAT_EQ(points[3].seconds, 0.75f);
  EXPECT_FLOAT_EQ(points[0].levelDb, -90.0f);
  EXPECT_NEAR(points[1].levelDb, LevelDb(4.0f), 1e-4f) << "the loudest frame of the span";
  EXPECT_FLOAT_EQ(points[1].eyeContact, 0.0f);
  EXPECT_FLOAT_EQ(points[2].eyeContact, 1.0f);
  EXPECT_TRUE(Downsampled(AnswerFrames{}).empty());
}

TEST(TakeTimeline, TheStoredTextReadsBackToThePoints) {
  const std::vector<TimelinePoint> points = {{0.0f, -90.0f, 0.0f}, {0.25f, -31.2f, 1.0f}, {0.5f, -3.4f, 0.5f}};
  const auto back = DecodeTimeline(EncodeTimeline(points));
  ASSERT_EQ(back.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(back[i].seconds, points[i].seconds, 0.005f);
    EXPECT_NEAR(back[i].levelDb, points[i].levelDb, 0.05f);
    EXPECT_NEAR(back[i].eyeContact, points[i].eyeContact, 0.005f);
  }
  EXPECT_EQ(DecodeTimeline("0.00 -90.0 0.00;garbage;0.50 -3.0 1.00;").size(), 1u) << "reading stops at what does not parse";
  EXPECT_TRUE(DecodeTimeline("").empty());
  EXPECT_EQ(DecodeTimes(EncodeTimes({12.5f, 30.25f})), (std::vector<float>{12.5f, 30.25f}));
  EXPECT_EQ(EncodeTimes({}), "");
}

}  // namespace
