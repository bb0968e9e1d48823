#include "session/Session.h"

#include <malloc.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "flow/Sequence.h"
#include "flow/SequenceManager.h"
#include "history/RunHistory.h"
#include "platform/analytics/Analytics.h"
#include "platform/audio/AudioClipLoader.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/content/Content.h"
#include "platform/core/JsonInput.h"
#include "platform/random/Random.h"
#include "platform/scene/Engine.h"
#include "platform/settings/Paths.h"
#include "platform/xr/StereoDevice.h"
#include "platform/speech/SpeechService.h"
#include "platform/time/Time.h"

namespace quillfern::session {

using velmora::ScenarioManager;
using velmora::SequenceManager;

const char* EndReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::Running: return "running";
    case EndReason::Quit: return "quit";
    case EndReason::ScenarioOver: return "scenario over";
    case EndReason::TimeLimit: return "time limit";
    case EndReason::FrontendClosed: return "window closed";
  }
  return "running";
}

// The engine systems a headless run needs besides the engine itself.
struct Session::Services {
  std::unique_ptr<platform::AudioHeadlessOutput> audioOutput;
  std::unique_ptr<platform::Microphone> microphone;
  std::unique_ptr<platform::StereoDevice> stereo;
  platform::Ref<SequenceManager> manager;
  platform::ListenerId endedListener = 0;
  platform::Ref<platform::Node> step;
};

namespace {

// A run lasts as long as the trainee keeps trying again, and every take handles blocks of
// megabytes (the answer's audio). glibc raises its mmap threshold to the largest block freed; after
// that such blocks come from the heap, and small long-lived allocations split the holes they leave
// until the next take's block no longer fits: the soak grew by 3-4 MB steps. With the threshold
// fixed, every block of 1 MB or more has its own mapping and goes back to the system when freed.
void KeepLargeBlocksOutOfTheHeap() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

// How long the end of a run waits for the last analytics events to be delivered; what is not
// by then waits in the outbox for the next run.
constexpr std::chrono::seconds kDeliveryGrace{3};

void PrintProblem(const std::string& text) { std::cerr << text << "\n"; }

// Scenario names become file names, so only plain names may reach the content folder.
bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// The loader names a missing template by its own path only; at start the trainee's author also
// needs to know which scenario entry points at it.
void CheckStepTemplates(const platform::Content& content, const std::string& scenarioPath, platform::ContentErrors& errors) {
  const std::string absolute = content.Resolve(scenarioPath);
  std::error_code ec;
  // The scenario's own problems (missing, a folder, not JSON) are reported by the loader.
  if (absolute.empty() || !std::filesystem::is_regular_file(absolute, ec)) return;
  std::ifstream in(absolute, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json j;
  platform::JsonProblem problem;
  if (!platform::ParseJsonInput(text.str(), j, problem)) return;
  if (!j.is_object() || !j.contains("fields") || !j["fields"].is_object()) return;
  const auto& fields = j["fields"];
  if (!fields.contains("Sequences") || !fields["Sequences"].is_array()) return;
  for (size_t i = 0; i < fields["Sequences"].size(); ++i) {
    const auto& entry = fields["Sequences"][i];
    if (!entry.is_string()) continue;
    const std::string file = content.Resolve(entry.get<std::string>());
    if (!file.empty() && std::filesystem::is_regular_file(file, ec)) continue;
    errors.push_back({scenarioPath, "/fields/Sequences/" + std::to_string(i),
                      "the step template " + entry.get<std::string>() + " does not exist in the content folder"});
  }
}

std::string StepNameOf(platform::Node& node) {
  if (auto* step = node.GetComponent<velmora::Sequence>(); step && !step->analyticsName.empty())
    return step->analyticsName;
  return node.Name();
}

}  // namespace

Session::Session(SessionOptions options) : options_(std::move(options)), services_(std::make_unique<Services>()) {
  KeepLargeBlocksOutOfTheHeap();
  std::unique_ptr<platform::Clock> clock;
  if (options_.headless) clock = std::make_unique<platform::SimulatedClock>(double(options_.fps > 0 ? options_.fps : 72));
  else clock = std::make_unique<platform::RealTimeClock>();
  engine_ = std::make_unique<platform::Engine>(std::move(clock));
}

Session::~Session() {
  // The step listener lives on the manager, which the engine frees; the devices leave the engine
  // before it goes, since they take themselves out of its frame.
  if (services_->manager) services_->manager->SequenceEndedEvent.Remove(services_->endedListener);
  if (services_->audioOutput) engine_->RemoveSystem(services_->audioOutput.get());
  services_->microphone.reset();
  services_->stereo.reset();
  engine_.reset();
  // After the engine: a step torn down with it may still hand over a finished take.
  history_.reset();
  ScenarioManager::OverrideScenario(nullptr);
  platform::Analytics::FinishDelivery(kDeliveryGrace);
}

bool Session::Start() {
  if (started_) return true;
  if (options_.fps <= 0) {
    PrintProblem("--fps must be a positive number of frames per second, found " + std::to_string(options_.fps));
    return false;
  }
  platform::speech::SpeechBackend backend;
  if (!platform::speech::SpeechService::ParseBackend(options_.speechBackend, backend)) {
    PrintProblem("--speech must be 'local' or 'watson', found '" + options_.speechBackend + "'");
    return false;
  }
  platform::analytics::Backend analytics;
  if (!platform::analytics::ParseBackend(options_.analyticsBackend, analytics)) {
    PrintProblem("--analytics must be 'local' or 'ga4', found '" + options_.analyticsBackend + "'");
    return false;
  }
  platform::speech::SpeechService::SetBackend(backend);
  if (options_.seed) platform::Random::Seed(*options_.seed);
  if (!options_.dataDir.empty()) platform::Paths::SetDataFolder(options_.dataDir);
  if (analytics == platform::analytics::Backend::Ga4)
    platform::Analytics::UseOutbox(platform::Paths::DataFolder(), platform::analytics::DeliveryConfig::Load());
  else
    platform::Analytics::SetSinkPath(platform::Paths::DataFolder() + "/analytics.jsonl");
  if (!ScenarioPath(scenarioPath_) || !OpenContent() || !ChooseScenario()) return false;
  history_ = std::make_unique<persistence::RunHistory>(platform::Paths::DataFolder(), content_->Folder(), scenarioPath_);
  SetUpDevices();
  if (!engine_->LoadSceneNow(0)) {
    PrintProblem("The start scene '" + content_->SceneName(0) + "' of " + content_->Folder() + " did not load");
    return false;
  }
  started_ = true;
  return true;
}

bool Session::OpenContent() {
  const std::string folder = options_.contentDir.empty() ? platform::Paths::DefaultContentFolder() : options_.contentDir;
  platform::Paths::SetContentFolder(folder);
  platform::ContentErrors errors;
  content_ = platform::Content::Open(platform::Paths::ContentFolder(), errors);
  if (content_) {
    auto more = content_->ValidateAll();
    errors.insert(errors.end(), more.begin(), more.end());
  }
  if (content_ && scenarioPath_.empty()) scenarioPath_ = content_->GetProject().defaultScenario;
  if (content_ && !scenarioPath_.empty()) CheckStepTemplates(*content_, scenarioPath_, errors);
  if (content_ && content_->SceneCount() == 0)
    errors.push_back({"project.json", "/scenes", "at least one scene (the start scene), found none"});
  for (const auto& error : errors) PrintProblem(error.ToString());
  if (!content_ || !errors.empty()) {
    PrintProblem("The content in " + folder + " does not load; the run does not start");
    return false;
  }
  engine_->SetSceneSource(content_.get());
  engine_->SetFixedTickRate(content_->GetProject().fixedTickRate);
  return true;
}

bool Session::ScenarioPath(std::string& path) const {
  path.clear();
  if (options_.scenarioName.empty()) return true;
  if (!IsPlainName(options_.scenarioName)) {
    PrintProblem("--scenario takes a scenario name (letters, digits, '-' and '_'), found '" + options_.scenarioName + "'");
    return false;
  }
  path = "scenarios/" + options_.scenarioName + ".json";
  return true;
}

bool Session::ChooseScenario() {
  const std::string& path = scenarioPath_;
  // Without a name or a project default, the start scene's own choice stands.
  if (path.empty()) return true;
  platform::ContentErrors errors;
  auto scenario = std::static_pointer_cast<velmora::Scenario>(
      content_->LoadAsset(typeid(velmora::Scenario), path, errors, "project.json"));
  for (const auto& error : errors) PrintProblem(error.ToString());
  if (!scenario) {
    PrintProblem("No scenario '" + path + "' in " + content_->Folder());
    return false;
  }
  ScenarioManager::OverrideScenario(std::move(scenario));
  return true;
}

void Session::SetUpDevices() {
  if (options_.headless) {
    services_->audioOutput = std::make_unique<platform::AudioHeadlessOutput>();
    engine_->AddSystem(services_->audioOutput.get());
  } else if (!options_.scriptedMicrophone) {
    return;  // the window's devices
  }
  services_->microphone = std::make_unique<platform::Microphone>();
  platform::AudioClipPtr clip;
  if (!options_.micFile.empty()) {
    std::string error;
    clip = std::static_pointer_cast<platform::AudioClip>(platform::AudioClipLoader::Load(options_.micFile, error));
    if (!clip) PrintProblem(error + "; the microphone hears silence");
  }
  microphone_ = &services_->microphone->AddDevice<platform::MicrophoneFileDevice>("Headless microphone", clip);
  if (!options_.headless) return;
  // A headless run is a phone without a screen: choosing the viewer headset loads "cardboard"
  // and changes how buttons are pressed, as it would on the phone.
  if (!platform::StereoDevice::Current()) services_->stereo = std::make_unique<platform::StereoDevice>(*engine_);
}

bool Session::Step() {
  if (!started_ || reason_ != EndReason::Running) return false;
  BeforeFrame.Invoke();
  engine_->Step();
  FollowSteps();
  CheckEnd();
  return reason_ == EndReason::Running;
}

EndReason Session::Run(Frontend& frontend) {
  while (started_ && reason_ == EndReason::Running) {
    if (!frontend.BeginFrame()) {
      reason_ = EndReason::FrontendClosed;
      break;
    }
    Step();
    frontend.EndFrame(GameSeconds());
  }
  return reason_;
}

double Session::GameSeconds() const { return engine_->TimeState().gameTime; }

platform::Node* Session::CurrentStep() const { return services_->step.Get(); }

void Session::FollowSteps() {
  Services& s = *services_;
  if (!s.manager) {
    // The manager may come with the scene or be made by the scenario manager, and a restart
    // brings a new one.
    SequenceManager* found = engine_->FindFirst<SequenceManager>();
    if (!found) return;
    s.manager = found;
    s.endedListener = found->SequenceEndedEvent.Add([this] {
      if (!currentName_.empty()) StepEnded.Invoke(currentName_, GameSeconds());
    });
  }
  platform::Node* now = s.manager->currentSequence();
  if (now == s.step.Get()) return;
  s.step = now;
  currentName_ = now ? StepNameOf(*now) : std::string();
  if (now) StepStarted.Invoke(currentName_, GameSeconds());
}

void Session::CheckEnd() {
  if (engine_->QuitRequested()) {
    reason_ = EndReason::Quit;
    return;
  }
  if (SequenceManager* manager = services_->manager.Get()) {
    const bool pastLast = manager->index >= int(manager->sequences.size());
    if (pastLast && !manager->currentSequence() && manager->RoutineCount() == 0 && !engine_->HasPendingSceneWork()) {
      reason_ = EndReason::ScenarioOver;
      return;
    }
  }
  if (options_.maxGameSeconds > 0 && GameSeconds() >= options_.maxGameSeconds) reason_ = EndReason::TimeLimit;
}

}  // namespace quillfern::session
