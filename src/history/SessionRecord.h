#pragma once
// The rows of the trainee's history: one per run of the experience and one per take of the
// spoken answer, with the figures the report and the progress plot show.
#include <cstdint>
#include <string>
#include <vector>

namespace quillfern::persistence {

/// One run.
struct SessionRow {
  /// Number of the run in this history, from 1.
  std::int64_t id = 0;
  /// When it began and ended, UTC, "2026-12-25T03:40:00Z" ("" while it has not ended).
  std::string startedAt;
  std::string endedAt;
  /// The scenario played, as its content path, and the avatar chosen ("" when none was).
  std::string scenario;
  std::string avatar;
  /// Takes stored for the run.
  int takes = 0;
};

/// One point of a take's timeline, for the report's plot.
struct TimelinePoint {
  /// Seconds since the answer began, at the start of the point's span.
  float seconds = 0.0f;
  /// Loudest microphone level over the span, in dB below full scale (-90 to 0).
  float levelDb = -90.0f;
  /// Share of the span's frames with eye contact, 0 to 1.
  float eyeContact = 0.0f;
};

/// One take of the spoken answer.
struct TakeRow {
  std::int64_t id = 0;
  std::int64_t sessionId = 0;
  /// 1 for the first answer of the run, 2 after the first try again, ...
  int number = 0;
  /// When the take was stored, UTC.
  std::string recordedAt;
  /// Seconds from the start of the answer to the end of its fade.
  float responseTime = 0.0f;
  /// Seconds of eye contact, and their share of the response time (0 to 1).
  float eyeContactSeconds = 0.0f;
  float eyeContactShare = 0.0f;
  /// Times the character's name was said, listening words used, filler words heard ("um", "uh").
  int nameUses = 0;
  int listeningWords = 0;
  int fillerWords = 0;
  /// Words of the transcript per minute of the response time.
  float wordsPerMinute = 0.0f;
  /// Wrong options picked in the run's conversation up to this take.
  int wrongAnswers = 0;
  /// The five criteria in checklist order: response time, considerate questions, eye contact,
  /// the name, active listening.
  bool met[5] = {false, false, false, false, false};
  /// The scenario's thresholds the take was scored against.
  float minResponseTime = 0.0f;
  float minEyeContactShare = 0.0f;
  int timesToUseName = 0;
  int minListeningWords = 0;
  /// What the recogniser heard.
  std::string transcript;
  /// The take's audio, relative to the data folder ("" when there was none).
  std::string audioPath;
  /// The answer over time, a few points a second, and the character's hums and nods (seconds
  /// since the answer began).
  std::vector<TimelinePoint> timeline;
  std::vector<float> hums;
  std::vector<float> nods;

  /// How many of the five criteria were met.
  int MetCount() const;
};

}  // namespace quillfern::persistence
