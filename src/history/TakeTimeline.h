#pragma once
// A take's frames made into what the history keeps of them: a few points a second (the loudest
// level in dB and the share of eye contact over each span), and the text form the database
// stores them in, which reads back to the same points.
#include <string>
#include <vector>

#include "history/SessionRecord.h"

namespace quillfern::velmora {
struct AnswerFrames;
}  // namespace quillfern::velmora

namespace quillfern::persistence {

/// Seconds each point of a stored timeline spans.
constexpr float kTimelineSpan = 0.25f;

/// One point per `span` seconds of `frames` (spans without frames are left out).
std::vector<TimelinePoint> Downsampled(const velmora::AnswerFrames& frames, float span = kTimelineSpan);
/// The recogniser's level (0 to 200, the peak of the squared samples times 200) in dB below full
/// scale, -90 for silence.
float LevelDb(float level);

/// "0.00 -90.0 0.00;0.25 -31.2 1.00;..." and back; text that does not parse gives the points
/// read before it.
std::string EncodeTimeline(const std::vector<TimelinePoint>& points);
std::vector<TimelinePoint> DecodeTimeline(const std::string& text);
/// "12.50 30.25" and back.
std::string EncodeTimes(const std::vector<float>& seconds);
std::vector<float> DecodeTimes(const std::string& text);

}  // namespace quillfern::persistence
