/*
 * Follows one run from its session row to its final report page. The constructor opens the
 * database, adds the session and only then listens for finished takes. Each one passes through
 * Store, which collects the figures with TakeOf, saves the audio, adds the row and rewrites the
 * page. Store and WritePage use database_ and session_ unchecked, relying on being reached only
 * when a session was stored.
 */
#include "history/RunHistory.h"

#include <filesystem>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "core/TextUtils.h"
#include "feedback/AnswerScore.h"
#include "flow/Scenario.h"
#include "history/ReportFile.h"
#include "history/TranscriptWords.h"
#include "history/TakeTimeline.h"
#include "platform/log/Log.h"
#include "recording/AnswerTimeline.h"
#include "voice/SavWav.h"

namespace quillfern::persistence {
namespace {

// What the recogniser writes for a hesitation, as the en-us dictionary spells them.
constexpr const char* kFillerWords[] = {"um", "uh", "er", "erm", "uhm", "hmm", "ah"};

// The name of the body the trainee chose ("" before a choice, or without avatars).
std::string ChosenAvatar() {
  auto* avatars = velmora::AvatarManager::Existing();
  velmora::Avatar* avatar = avatars ? avatars->activeAvatar() : nullptr;
  return avatar ? avatar->GetNode().Name() : std::string();
}

// Returns a reference to the one shared pointer, so that the constructor and destructor can assign
// through it.
const RunHistory*& CurrentRun() {
  static const RunHistory* current = nullptr;
  return current;
}

}  // namespace

const RunHistory* RunHistory::Current() { return CurrentRun(); }

RunHistory::RunHistory(const std::string& dataFolder, const std::string& contentFolder, const std::string& scenario)
    : dataFolder_(dataFolder), contentFolder_(contentFolder), scenario_(scenario), before_(CurrentRun()) {
  // Set before the history is opened, so a run without one is current too; its ReportPath() simply
  // stays empty.
  CurrentRun() = this;
  std::string problem;
  database_ = HistoryDatabase::Open((std::filesystem::path(dataFolder) / HistoryDatabase::kFileName).string(), problem);
  if (!database_) {
    platform::Log::Error(problem);
    return;
  }
  session_ = database_->AddSession(UtcNow(), scenario, "");
  if (!session_) return;
  listener_ = velmora::AnswerTimeline::TakeFinished().Add(
      [this](const velmora::Scenario& record, const velmora::AnswerFrames& frames) { Store(record, frames); });
}

RunHistory::~RunHistory() {
  // Hands back to the run that was current before. before_ is a plain pointer, so runs are
  // expected to be nested, the last made destroyed first.
  if (CurrentRun() == this) CurrentRun() = before_;
  // The callback holds `this`, so it must be gone before the object is; 0 means none was added.
  if (listener_) velmora::AnswerTimeline::TakeFinished().Remove(listener_);
  if (!session_) return;
  database_->EndSession(*session_, UtcNow());
  if (takes_ > 0) WritePage();
}

TakeRow RunHistory::TakeOf(const velmora::Scenario& scenario, int number) {
  const velmora::AnswerScore score = velmora::AnswerScore::Of(scenario, true);
  TakeRow take;
  take.number = number;
  take.recordedAt = UtcNow();
  take.responseTime = scenario.responseTime;
  take.eyeContactSeconds = scenario.eyeTrackingTime;
  // Capped at 1 in case more eye contact than answer was timed; an answer of no length gives 0
  // instead of a division by zero. 33.2 s of 41.5 s gives 0.8.
  take.eyeContactShare = scenario.responseTime > 0.0f ? std::min(1.0f, scenario.eyeTrackingTime / scenario.responseTime) : 0.0f;
  take.nameUses = score.timesNamed;
  take.listeningWords = scenario.numListeningWords;
  for (const char* filler : kFillerWords) take.fillerWords += util::TextUtils::OccurrencesInString(filler, scenario.recordingText);
  // 83 words in 41.5 s give 83 * 60 / 41.5 = 120.
  take.wordsPerMinute = scenario.responseTime > 0.0f ? float(WordCount(scenario.recordingText)) * 60.0f / scenario.responseTime : 0.0f;
  take.wrongAnswers = scenario.wrongAnswers;
  for (int i = 0; i < velmora::AnswerScore::COUNT; ++i) take.met[i] = score.Met(i);
  take.minResponseTime = scenario.MinResponseTime;
  take.minEyeContactShare = scenario.MinEyeContactTimePercentage;
  take.timesToUseName = scenario.TimesToUseName;
  take.minListeningWords = scenario.MinActiveListeningWords;
  take.transcript = scenario.recordingText;
  return take;
}

void RunHistory::Store(const velmora::Scenario& scenario, const velmora::AnswerFrames& frames) {
  // takes_ moves on only after the row is stored, so a take that fails leaves its number, and its
  // audio file name, to the next one.
  const int number = takes_ + 1;
  TakeRow take = TakeOf(scenario, number);
  take.sessionId = *session_;
  take.timeline = Downsampled(frames);
  take.hums = frames.hums;
  take.nods = frames.nods;
  // The audio goes first: a kill between the two leaves a file without a row, never a row
  // naming a file that is not there.
  take.audioPath = SaveAudio(scenario, number);
  if (!database_->AddTake(take)) return;
  takes_ = number;
  if (scenario_.empty()) scenario_ = scenario.AssetPath();
  const std::string avatar = ChosenAvatar();
  // The row was added without an avatar and perhaps without a scenario, so the first take fills
  // both in; later ones update it only when the avatar has changed.
  if (number == 1 || avatar != avatar_) database_->Describe(*session_, scenario_, avatar);
  avatar_ = avatar;
  WritePage();
}

void RunHistory::WritePage() {
  std::string problem;
  const auto path = WriteReport(*database_, *session_, dataFolder_, ListeningWordsOf(contentFolder_), problem);
  // A failed write leaves reportPath_ as it was, so it still names the page written earlier, if
  // any.
  if (!path) {
    platform::Log::Error(problem + "; the take is kept in the history");
    return;
  }
  if (reportPath_.empty()) platform::Log::Info("The report of this session is " + *path);
  reportPath_ = *path;
}

// Returns the path relative to the data folder, such as "takes/session-7-take-2.wav", which the
// report turns into a link. An empty result means no audio, and Store adds the row all the same.
std::string RunHistory::SaveAudio(const velmora::Scenario& scenario, int number) {
  if (!scenario.recording) return {};
  const std::filesystem::path folder = std::filesystem::path(dataFolder_) / kTakesFolder;
  std::error_code error;
  // The trainee's voice is theirs alone, as "recording.wav" is.
  if (std::filesystem::create_directories(folder, error))
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  const std::string name = "session-" + std::to_string(*session_) + "-take-" + std::to_string(number) + ".wav";
  // Either call above may have set this: failing to restrict a newly made folder also leaves the
  // take without audio.
  if (error) {
    platform::Log::Error("Cannot make the folder " + folder.string() + " for the takes' audio (" + error.message() +
                         "); take " + std::to_string(number) + " is stored without its audio");
    return {};
  }
  std::string why;
  if (!SavWav::Save((folder / name).string(), scenario.recording, false, &why)) return {};
  return std::string(kTakesFolder) + "/" + name;
}

}  // namespace quillfern::persistence
