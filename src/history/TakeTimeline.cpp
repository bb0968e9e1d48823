/*
 * Reduces a take's frames to a few points and converts points and times to text and back.
 * Downsampled groups frames into spans and passes each span's loudest level through LevelDb. Each
 * encoder and its decoder must agree on separators: ';' after a point, a space between times.
 */
#include "history/TakeTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "recording/AnswerTimeline.h"

namespace quillfern::persistence {
namespace {

constexpr float kSilenceDb = -90.0f;
// The recogniser's level of a full-scale peak.
constexpr float kFullScaleLevel = 200.0f;

}  // namespace

float LevelDb(float level) {
  // Written as a negated test so that NaN, like zero and negative levels, gives silence and never
  // reaches log10.
  if (!(level > 0.0f)) return kSilenceDb;
  // The factor is 10, not 20, because the level is already squared: 2 gives 10 * log10(0.01) = -20
  // dB.
  return std::clamp(10.0f * std::log10(level / kFullScaleLevel), kSilenceDb, 0.0f);
}

std::vector<TimelinePoint> Downsampled(const velmora::AnswerFrames& frames, float span) {
  std::vector<TimelinePoint> points;
  size_t i = 0;
  const auto& samples = frames.samples;
  while (i < samples.size()) {
    // Spans start at multiples of `span`: with 0.25, a sample at 0.60 opens the span from 0.50 to
    // 0.75. Samples must be in time order.
    const float start = std::floor(samples[i].seconds / span) * span;
    float loudest = 0.0f;
    int frameCount = 0, looking = 0;
    for (; i < samples.size() && samples[i].seconds < start + span; ++i, ++frameCount) {
      loudest = std::max(loudest, samples[i].level);
      looking += samples[i].eyeContact ? 1 : 0;
    }
    points.push_back({start, LevelDb(loudest), float(looking) / float(frameCount)});
  }
  return points;
}

std::string EncodeTimeline(const std::vector<TimelinePoint>& points) {
  std::string text;
  char point[64];
  for (const TimelinePoint& p : points) {
    std::snprintf(point, sizeof point, "%.2f %.1f %.2f;", double(p.seconds), double(p.levelDb), double(p.eyeContact));
    text += point;
  }
  return text;
}

std::vector<TimelinePoint> DecodeTimeline(const std::string& text) {
  std::vector<TimelinePoint> points;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ';')) {
    TimelinePoint p;
    std::istringstream fields(item);
    // Stops at the first malformed item instead of skipping it, so the points returned have no
    // gap.
    if (!(fields >> p.seconds >> p.levelDb >> p.eyeContact)) break;
    points.push_back(p);
  }
  return points;
}

std::string EncodeTimes(const std::vector<float>& seconds) {
  std::string text;
  char time[32];
  for (float t : seconds) {
    std::snprintf(time, sizeof time, "%s%.2f", text.empty() ? "" : " ", double(t));
    text += time;
  }
  return text;
}

std::vector<float> DecodeTimes(const std::string& text) {
  std::vector<float> seconds;
  std::istringstream in(text);
  float t = 0.0f;
  while (in >> t) seconds.push_back(t);
  return seconds;
}

}  // namespace quillfern::persistence
