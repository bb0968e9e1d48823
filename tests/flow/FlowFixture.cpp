/*
 * Builds a small project in a temporary folder and runs it, so flow tests can script scenarios out
 * of probe steps. The constructor writes a start scene and a sequence manager template; a test
 * adds its steps and a scenario with the Write methods, then calls Start, which validates the
 * content and loads the first scene. Everything has to be written before Start. Probe steps report
 * into a journal reached through a static pointer, which ties their use to the fixture's lifetime.
 */
#include "flow/FlowFixture.h"

#include "platform/content/Registry.h"

namespace flow_test {

// Makes the probe usable from JSON: the quoted names are the keys that WriteStep's fields have to
// use.
VELMORA_REGISTER(ProbeSequence, Sequence) {
  type.Field("timelineSeconds", &ProbeSequence::timelineSeconds)
      .Field("holdForever", &ProbeSequence::holdForever)
      .Field("single", &ProbeSequence::single)
      .Field("many", &ProbeSequence::many)
      .PrivateField("hidden", &ProbeSequence::hidden);
}
// Adds no fields of its own; it exists as a type derived from the probe.
VELMORA_REGISTER(ProbeChildSequence, ProbeSequence) {}

platform::Routine ProbeSequence::Timeline() {
  Note("Timeline");
  // The condition is never true, so the timeline stays here and the wait below is not reached.
  // Such a step ends only when something outside ends it.
  if (holdForever) co_await platform::Until([] { return false; });
  co_await platform::Wait(timelineSeconds);
}

std::vector<std::string> EventNames(const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& event : platform::Analytics::Recorded()) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. An empty prefix lets every event through.
    if (event.name.rfind(prefix, 0) != 0) continue;
    std::string line = event.name;
    for (const auto& [key, value] : event.params)
      if (key == "sequence_name") line += " " + std::get<std::string>(value);
    names.push_back(line);
  }
  return names;
}

namespace {
const char* kProject = R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}], "fixedTickRate": 50})";

// The scenario path here is the file WriteScenario writes, so the two have to change together.
const char* kStartScene = R"({"roots": [
  {"name": "Scenario Manager", "components": [{"type": "ScenarioManager", "fields": {
     "sequenceManagerTemplate": "templates/sequence-manager.json", "mobileScenario": "scenarios/test.json"}}]},
  {"name": "Services", "components": [{"type": "AudioManager"}]},
  {"name": "Environment", "components": [{"type": "VelmoraAbstractEnvironment"}]},
  {"name": "Rig", "tag": "CardboardAvatar", "position": [5, 5, 5], "children": [
     {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "GazePointer"}]}]}
]})";

// The references spell out node paths inside this template followed by a component type, so
// renaming Fade or Holder means changing them as well.
const char* kManagerTemplate = R"({"root": {"name": "Sequence Manager",
  "components": [{"type": "SequenceManager", "fields": {"screenFade": "#Sequence Manager/Fade:FennickScreenFade",
                  "sequencesHolder": "#Sequence Manager/Holder", "TryAgainSequenceIndex": 2}}],
  "children": [{"name": "Fade", "components": [{"type": "FennickScreenFade", "fields": {"fadeTime": 0.5}}]},
               {"name": "Holder"}]}})";
}  // namespace

FlowFixture::FlowFixture() : engine(std::make_unique<platform::Engine>()) {
  // Set before any content is loaded, because probes note into it as soon as they run.
  ProbeSequence::journal = &journal;
  engine->AddSystem(&audioOutput);
  platform::Analytics::SetSinkPath(folder.Path() + "/analytics.jsonl");
  // Recorded events are static and outlive a test, so those of earlier tests are dropped here.
  platform::Analytics::ClearRecorded();
  folder.Write("project.json", kProject);
  folder.Write("scenes/start.json", kStartScene);
  folder.Write("templates/sequence-manager.json", kManagerTemplate);
}

FlowFixture::~FlowFixture() {
  // The engine goes first, so probes being destroyed can still reach the journal. Only then is the
  // static pointer cleared, before the journal itself disappears.
  engine.reset();
  ProbeSequence::journal = nullptr;
}

// The file is given without folder or extension: "intro" becomes templates/intro.json. The fields
// are pasted in as they are, without outer braces, for example "holdForever": true.
void FlowFixture::WriteStep(const std::string& file, const std::string& name, const std::string& fieldsJson) {
  folder.Write("templates/" + file + ".json", R"({"root": {"name": ")" + name +
                                                  R"(", "components": [{"type": "ProbeSequence", "fields": {)" +
                                                  fieldsJson + "}}]}}");
}

// Unlike the fields of WriteStep, the root is a complete JSON object with its own braces.
void FlowFixture::WriteTemplate(const std::string& file, const std::string& rootJson) {
  folder.Write("templates/" + file + ".json", R"({"root": )" + rootJson + "}");
}

// Replaces the project file from the constructor. Start stays the first scene, so loading index 0
// still finds it. At least one extra scene is needed, since a comma precedes them.
void FlowFixture::WriteProject(const std::string& extraScenes) {
  folder.Write("project.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}, )" + extraScenes +
                                   R"(], "fixedTickRate": 50})");
}

// Writes a 16-bit mono PCM file. Half a second gives 11025 frames and thus 22050 bytes of sample
// data.
void FlowFixture::WriteWav(const std::string& relative, double seconds) {
  const int rate = 22050;
  const auto frames = std::uint32_t(seconds * rate);
  std::string bytes;
  auto put = [&](std::uint32_t value, int size) {
    // WAV numbers are little-endian, so the lowest byte goes first whatever the host's byte order.
    for (int i = 0; i < size; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
  };
  bytes += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus the samples.
  put(36 + frames * 2, 4);
  bytes += "WAVEfmt ";
  // In order: chunk length, PCM format, one channel, sample rate, bytes per second, bytes per
  // frame, bits per sample.
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  bytes += "data";
  put(frames * 2, 4);
  // A sawtooth from -1000 to 960 repeating every 50 frames, which is 441 Hz. The mask keeps the
  // low 16 bits of a negative sample, so -1000 is written as 0xFC18.
  for (std::uint32_t i = 0; i < frames; ++i) put(std::uint32_t(std::int16_t((i % 50) * 40 - 1000)) & 0xFFFF, 2);
  folder.Write(relative, bytes);
}

// Files {"a", "b"} become the list "templates/a.json", "templates/b.json" in playing order; no
// files give an empty list. Extra fields come without a leading comma, which is added here.
void FlowFixture::WriteScenario(const std::vector<std::string>& stepFiles, const std::string& extraFields) {
  std::string list;
  for (const auto& file : stepFiles) list += (list.empty() ? "\"" : ", \"") + ("templates/" + file + ".json\"");
  folder.Write("scenarios/test.json", R"({"type": "Scenario", "fields": {"Sequences": [)" + list + "]" +
                                          (extraFields.empty() ? "" : ", " + extraFields) + "}}");
}

// A failed ASSERT leaves only this method, not the calling test, which carries on unless it checks
// for a fatal failure.
void FlowFixture::Start() {
  platform::ContentErrors errors;
  content = platform::Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  auto more = content->ValidateAll();
  // Problems from opening and from validating are joined, so either kind stops the test before a
  // scene is loaded.
  errors.insert(errors.end(), more.begin(), more.end());
  ASSERT_TRUE(errors.empty()) << errors[0].ToString();
  // The engine gets a plain pointer, so content has to stay alive while the engine may still load
  // from it.
  engine->SetSceneSource(content.get());
  ASSERT_TRUE(engine->LoadSceneNow(0));
}

void FlowFixture::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  ASSERT_TRUE(engine->RunUntil(done, maxSeconds)) << "still waiting at " << Now() << " s";
}

quillfern::velmora::SequenceManager* FlowFixture::Manager() const {
  return engine->FindFirst<quillfern::velmora::SequenceManager>();
}

// Null both when the scene has no scenario manager and when no scenario is active.
quillfern::velmora::Scenario* FlowFixture::ActiveScenario() const {
  auto* scenarios = engine->FindFirst<quillfern::velmora::ScenarioManager>();
  return scenarios ? scenarios->activeScenario.get() : nullptr;
}

ProbeSequence* FlowFixture::CurrentProbe() const {
  auto* manager = Manager();
  platform::Node* node = manager ? manager->currentSequence() : nullptr;
  return node ? node->GetComponent<ProbeSequence>() : nullptr;
}

std::string FlowFixture::CurrentName() const {
  auto* manager = Manager();
  platform::Node* node = manager ? manager->currentSequence() : nullptr;
  return node ? node->Name() : "";
}

// Copies the lines before clearing, so each call returns just what was noted since the previous
// one.
std::vector<std::string> FlowFixture::Take() {
  auto lines = journal.lines;
  journal.Clear();
  return lines;
}

}  // namespace flow_test
