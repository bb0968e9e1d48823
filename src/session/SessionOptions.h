#pragma once
// How one run of the experience is set up: where content and data live, which scenario plays,
// how long and how fast the simulated clock goes, and which devices stand in for the trainee.
#include <cstdint>
#include <optional>
#include <string>

namespace quillfern::session {

struct SessionOptions {
  /// Content folder; empty = the installed content.
  std::string contentDir;
  /// Persistent data folder (recording.wav, analytics.jsonl); empty = the user's data folder.
  std::string dataDir;
  /// Scenario to play, the file name of scenarios/NAME.json; empty = the project's default.
  std::string scenarioName;
  /// Game-time limit in seconds; 0 = no limit.
  double maxGameSeconds = 0.0;
  /// Simulated frames per second of game time (headless runs).
  int fps = 72;
  /// Seed of the run's random numbers; none = seeded from the clock.
  std::optional<std::uint64_t> seed;
  /// WAV file played into the headless microphone when it is first opened; empty = silence.
  std::string micFile;
  /// Speech recogniser: "local" or "watson".
  std::string speechBackend = "local";
  /// Where analytics events go: "local" (analytics.jsonl) or "ga4" (the outbox, delivered to
  /// Google Analytics 4).
  std::string analyticsBackend = "local";
  /// No window: simulated clock, headless audio output and microphone.
  bool headless = true;
  /// With a window: the microphone hears the mic file or the scripted trainee, not the
  /// system's capture device, as a headless run would (a demo played in a window).
  bool scriptedMicrophone = false;
};

}  // namespace quillfern::session
