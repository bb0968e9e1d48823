/*
 * Sets up an engine on a private copy of the content folder and plays chosen step templates in it.
 * Play writes a scenario file, loads it as a record, installs that as the override and loads the
 * scene; the lookups and clicks then work on whichever step is current. The scenario override,
 * content folder and analytics record are process-wide, so Play must come before anything that
 * needs a step, and the destructor withdraws the override.
 */
#include "support/ShippedStepFixture.h"

#include <filesystem>
#include <fstream>

#include "flow/ScenarioManager.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "support/AvatarChoice.h"
#include "vr/VRButton.h"

namespace testing_support {

using quillfern::velmora::Scenario;
using quillfern::velmora::ScenarioManager;
using quillfern::velmora::SequenceManager;

ShippedStepFixture::ShippedStepFixture() : engine(std::make_unique<platform::Engine>()) {
  // The tests write into this copy, so the source content stays unchanged.
  std::filesystem::copy(VELMORA_SOURCE_DIR "/content", folder.Path(), std::filesystem::copy_options::recursive);
  platform::Paths::SetContentFolder(folder.Path());
  engine->AddSystem(&audioOutput);
  stereo = std::make_unique<platform::StereoDevice>(*engine);
  platform::Analytics::SetSinkPath(folder.Path() + "/analytics.jsonl");
  // Drops events recorded by earlier tests, which Events would otherwise return too.
  platform::Analytics::ClearRecorded();
}

// Takes things down in dependency order. The stereo device was built on the engine and goes first,
// and the audio output is a member that the engine must let go of. The engine is reset here
// because `content`, declared after it, would otherwise be destroyed while the engine still had it
// as scene source.
ShippedStepFixture::~ShippedStepFixture() {
  ScenarioManager::OverrideScenario(nullptr);
  stereo.reset();
  engine->RemoveSystem(&audioOutput);
  engine.reset();
}

nlohmann::json ShippedStepFixture::ReadJson(const std::string& relative) const {
  // A missing file gives an empty stream, on which `parse` throws.
  std::ifstream in(folder.Path() + "/" + relative);
  return nlohmann::json::parse(in);
}

void ShippedStepFixture::WriteJson(const std::string& relative, const nlohmann::json& json) const {
  folder.Write(relative, json.dump(2));
}

void ShippedStepFixture::Play(const std::vector<std::string>& templates, const std::function<void(Scenario&)>& figures) {
  nlohmann::json scenario = ReadJson("scenarios/default.json");
  // Only the sequence list is replaced; the other fields keep the default scenario's values.
  scenario["fields"]["Sequences"] = templates;
  WriteJson("scenarios/test.json", scenario);
  platform::ContentErrors errors;
  content = platform::Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  ASSERT_TRUE(errors.empty()) << errors[0].ToString();
  auto record = content->Load<Scenario>("scenarios/test.json");
  ASSERT_TRUE(record);
  // Changes the loaded record in memory, not the file, and has to happen before the scene load
  // below.
  if (figures) figures(*record);
  ScenarioManager::OverrideScenario(record);
  engine->SetSceneSource(content.get());
  ASSERT_TRUE(engine->LoadSceneNow(0));
  RunUntil([this] { return Manager() && Manager()->currentSequence(); });
}

// The qualified name is needed because this member hides the free function.
void ShippedStepFixture::ChooseAvatar(const std::string& id) { testing_support::ChooseAvatar(*engine, id); }

void ShippedStepFixture::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  // A failed assertion leaves only this function; the calling test goes on unless it checks for a
  // fatal failure.
  ASSERT_TRUE(engine->RunUntil(done, maxSeconds)) << "still waiting at " << Now() << " s";
}

SequenceManager* ShippedStepFixture::Manager() const { return engine->FindFirst<SequenceManager>(); }

Scenario& ShippedStepFixture::ActiveScenario() const {
  auto* scenarios = engine->FindFirst<ScenarioManager>();
  EXPECT_TRUE(scenarios && scenarios->activeScenario);
  return *scenarios->activeScenario;
}

platform::Node& ShippedStepFixture::Step() const {
  platform::Node* step = Manager() ? Manager()->currentSequence() : nullptr;
  EXPECT_TRUE(step) << "no current step at " << Now() << " s";
  return *step;
}

platform::Node& ShippedStepFixture::At(const std::string& path) const {
  platform::Node* node = Step().Find(path);
  EXPECT_TRUE(node) << "no node " << path << " in " << Step().Name();
  return *node;
}

void ShippedStepFixture::Click(const std::string& path) const {
  auto* button = At(path).GetComponent<quillfern::vr::VRButton>();
  ASSERT_TRUE(button) << path << " is not a button";
  button->Clicked();
}

std::vector<platform::Analytics::Params> ShippedStepFixture::Events(const std::string& name) const {
  std::vector<platform::Analytics::Params> found;
  for (const auto& event : platform::Analytics::Recorded())
    if (event.name == name) found.push_back(event.params);
  return found;
}

}  // namespace testing_support
