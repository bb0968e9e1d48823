#pragma once
// A whole run with the simulated trainee: reads the trainee script, checks it against the
// session's scenario before the first frame, then plays the session with the autopilot, printing
// one line per step (name, start and end in game seconds, what the trainee did) and a summary.
// Speech recognition is waited for between frames, so that a simulated run hears the trainee
// exactly as a real-time run would; that waiting and the speech synthesis are timed apart from
// the rest.
#include <iosfwd>
#include <string>

namespace quillfern::session {
class Frontend;
class Session;
}  // namespace quillfern::session

namespace quillfern::autopilot {

/// How a trainee run went.
struct TraineeRunResult {
  /// False when the script could not be read or does not fit the scenario (nothing ran).
  bool started = false;
  /// A step of the scenario's last template was started and the run ended without a stall.
  bool reachedLastStep = false;
  /// The step that did not end after the trainee's actions ("" when none).
  std::string stalledStep;
  /// Steps started (a step visited twice counts twice).
  int stepsStarted = 0;
  /// Game seconds played.
  double gameSeconds = 0.0;
  /// Wall-clock seconds of the frames, of them waiting for the recogniser, and of speech synthesis.
  double wallSeconds = 0.0;
  double recognitionWaitSeconds = 0.0;
  double synthesisSeconds = 0.0;
  /// Game seconds per wall second, speech work aside.
  double SpeedFactor() const;
};

/// Plays `session` (started, no frame run yet) with the trainee script at `scriptPath`, writing
/// progress and the summary to `out` and problems with the script to `err`. With `frontend` (a
/// window), each frame goes through it and closing it ends the run.
TraineeRunResult RunTrainee(session::Session& session, const std::string& scriptPath, std::ostream& out,
                            std::ostream& err, session::Frontend* frontend = nullptr);

}  // namespace quillfern::autopilot
