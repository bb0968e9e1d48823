#pragma once
// What one run adds to the trainee's history: its row when it starts, each take of the answer as
// the recording step finishes it (the figures, the five criteria, the timeline and the take's own
// copy of the audio, kept beside the database), and its end. The run's report page is written
// after each take and again at the end. A run whose history cannot be opened goes on without
// one, after one line saying why.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "history/HistoryDatabase.h"
#include "platform/core/Event.h"

namespace quillfern::velmora {
class Scenario;
struct AnswerFrames;
}  // namespace quillfern::velmora

namespace quillfern::persistence {

class RunHistory {
 public:
  /// Folder of the takes' audio in the data folder.
  static constexpr const char* kTakesFolder = "takes";

  /// Opens the history in `dataFolder` and stores a run of `scenario` (a content path, "" when
  /// the start scene chooses); takes finished from now on are stored until this is destroyed.
  /// The report marks the listening words of `contentFolder`.
  RunHistory(const std::string& dataFolder, const std::string& contentFolder, const std::string& scenario);
  /// Notes the run's end and rewrites its report.
  ~RunHistory();
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;

  /// The run's number in the history, or nullopt when there is no history for it.
  std::optional<std::int64_t> SessionId() const { return session_; }
  /// Takes stored so far.
  int Takes() const { return takes_; }
  /// The run's report page ("" until the first take has been stored).
  const std::string& ReportPath() const { return reportPath_; }
  /// The history of the run going on (the one made last of those alive), or nullptr. Main thread.
  static const RunHistory* Current();

  /// The figures of take `number` of a run as the scenario record holds them once the recording
  /// step has finished it.
  static TakeRow TakeOf(const velmora::Scenario& scenario, int number);

 private:
  void Store(const velmora::Scenario& scenario, const velmora::AnswerFrames& frames);
  std::string SaveAudio(const velmora::Scenario& scenario, int number);
  void WritePage();

  std::string dataFolder_;
  std::string contentFolder_;
  std::string scenario_;
  std::string avatar_;
  std::string reportPath_;
  std::unique_ptr<HistoryDatabase> database_;
  std::optional<std::int64_t> session_;
  int takes_ = 0;
  platform::ListenerId listener_ = 0;
  const RunHistory* before_ = nullptr;  // the current one when this was made
};

}  // namespace quillfern::persistence
