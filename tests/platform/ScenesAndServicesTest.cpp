// Scene loading (single, additive, asynchronous, unloading, reloading the first scene) and the
// small services every subsystem leans on: stored settings, the seeded random source and the
// durable analytics log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/analytics/Analytics.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/scene/Engine.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

using namespace platform;
using testing_support::TempFolder;

namespace {

// Gives each test a project of two scenes on disk with the first already loaded. A scene's index
// is its place in project.json: 0 is Start, 1 is Room.
struct Scenes : ::testing::Test {
  TempFolder folder;
  Engine engine;
  std::unique_ptr<Content> content;
  ContentErrors errors;

  void SetUp() override {
    folder.Write("project.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"},
                                                {"name": "Room", "file": "scenes/room.json"}]})");
    folder.Write("scenes/start.json", R"({"roots": [{"name": "Manager"}]})");
    folder.Write("scenes/room.json", R"({"roots": [{"name": "Table"}, {"name": "Chair"}]})");
    // The files must be written before this call reads them. The fixture keeps ownership of the
    // content, while the engine gets only a raw pointer to it.
    content = Content::Open(folder.Path(), errors);
    ASSERT_NE(content, nullptr);
    engine.SetSceneSource(content.get());
    ASSERT_TRUE(engine.LoadSceneNow(0));
  }
  // Keeps the engine's own order, so comparisons with this list check the order of the scenes as
  // well as which ones are loaded.
  std::vector<std::string> LoadedNames() const {
    std::vector<std::string> names;
    for (auto& s : engine.Scenes()) names.push_back(s->Name());
    return names;
  }
};

}  // namespace

TEST_F(Scenes, AdditiveLoadKeepsTheOthersAndSingleLoadReplacesThem) {
  auto additive = engine.LoadSceneAsync("Room", LoadSceneMode::Additive);
  EXPECT_FALSE(additive->IsDone());  // loads happen at the start of the next frame
  engine.Step();
  ASSERT_TRUE(additive->IsDone());
  EXPECT_TRUE(additive->Succeeded());
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Start", "Room"}));
  EXPECT_NE(engine.FindByName("Chair"), nullptr);
  EXPECT_EQ(engine.ActiveScene()->Name(), "Start");  // an additive load does not take over

  // The handle is kept past the unload on purpose: it must stay usable and answer that its scene
  // is no longer loaded.
  SceneHandle room = additive->Scene();
  auto unload = engine.UnloadSceneAsync(room);
  engine.Step();
  EXPECT_TRUE(unload->IsDone());
  EXPECT_FALSE(room.IsLoaded());
  EXPECT_EQ(engine.FindByName("Chair"), nullptr);

  // Only Start is loaded at this point, so a list holding just Room shows that the single load
  // removed it.
  engine.LoadScene(1, LoadSceneMode::Single);
  engine.Step();
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Room"}));
  engine.LoadScene(0);  // reloading the first scene restarts the experience
  engine.Step();
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Start"}));
  EXPECT_NE(engine.FindByName("Manager"), nullptr);
}

TEST_F(Scenes, RoutineAwaitsAnAsynchronousLoadAndUnknownNamesFail) {
  // Runs as a routine on the engine's frames. The results are stored in flags because the test can
  // look at them only after the frames have run.
  struct Loader : Component {
    bool loaded = false, unknownFailed = false;
    Routine Run() {
      auto op = Engine::Current().LoadSceneAsync("Room", LoadSceneMode::Additive);
      // Suspends until the load has finished; only then do Succeeded and Scene describe the
      // outcome.
      co_await op;
      loaded = op->Succeeded() && op->Scene().IsLoaded();
      auto bad = Engine::Current().LoadSceneAsync("../outside", LoadSceneMode::Additive);
      // A name absent from the project still gives an operation that completes, as a failure.
      // Otherwise the routine would wait here and unknownFailed would stay false.
      co_await bad;
      unknownFailed = !bad->Succeeded();
    }
  };
  // Must exist before the frames run, as the message about the unknown name is logged while the
  // routine is at work.
  LogCapture log;
  auto& loader = engine.ActiveScene()->CreateRoot("loader").AddComponent<Loader>();
  loader.StartRoutine(loader.Run());
  // Several frames are needed because the two loads are awaited one after the other, and each is
  // carried out at the start of a later frame.
  engine.RunFrames(6);
  EXPECT_TRUE(loader.loaded);
  EXPECT_TRUE(loader.unknownFailed);
  EXPECT_TRUE(log.ContainsFragment("../outside"));
}

TEST(Settings, StoredValuesSurviveAReloadFromTheDataFolder) {
  TempFolder data;
  Paths::SetDataFolder(data.Path());
  // The folder and the settings are shared by the whole process, so the reload drops values an
  // earlier test left in memory.
  Settings::Reload();
  EXPECT_FALSE(Settings::HasKey("volume"));
  EXPECT_FLOAT_EQ(Settings::GetFloat("volume", 0.5f), 0.5f);
  // No save call follows the setters, so the reload below finds these values only if each setter
  // has already written the file.
  Settings::SetFloat("volume", 0.8f);
  Settings::SetString("speech.model", "en-US");
  Settings::Reload();  // reads the file again
  EXPECT_FLOAT_EQ(Settings::GetFloat("volume"), 0.8f);
  EXPECT_EQ(Settings::GetString("speech.model").value_or(""), "en-US");
  // It may hold the cloud service's key: nobody but its owner may read it.
  const auto perms = std::filesystem::status(data.Path() + "/settings.json").permissions();
  // Masks out the owner's bits and requires the rest to be zero: mode 0600 passes, while 0640
  // would leave 0040 and fail.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);

  data.Write("settings.json", "{ not json");  // a damaged file: defaults, no crash
  Settings::Reload();
  EXPECT_FLOAT_EQ(Settings::GetFloat("volume", 0.1f), 0.1f);
}

TEST(Settings, KillDuringASaveLeavesThePreviousFileAndNothingBesideIt) {
  TempFolder data;
  Paths::SetDataFolder(data.Path());
  Settings::Reload();
  // Puts a complete file on disk first; this is the one that has to outlive the interrupted save.
  Settings::SetString("speech.model", "en-US");
  const std::string path = data.Path() + "/settings.json";
  const auto before = std::filesystem::file_size(path);
  // The 8192 characters of the note cannot fit under the 1024-byte limit, so SIGXFSZ ends the save
  // part-way. This process lives on to inspect the folder.
  EXPECT_EQ(testing_support::RunKilledBeyondFileSize(1024, [] { Settings::SetString("note", std::string(8192, 'n')); }),
            SIGXFSZ);
  EXPECT_EQ(std::filesystem::file_size(path), before);
  // The one entry allowed is settings.json; a leftover from the interrupted save would make the
  // count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.Path()), {}), 1) << "a temporary file was left";
  // Reads from disk again, so the checks below judge the file and not values still held in memory.
  Settings::Reload();
  EXPECT_EQ(Settings::GetString("speech.model").value_or(""), "en-US");
  EXPECT_FALSE(Settings::HasKey("note"));
}

TEST(RandomSource, OneSeedRepeatsTheSequenceWithinItsRanges) {
  // Integer and float draws alternate on the same source, so the returned list depends on both
  // kinds and on their order. The argument types pick the overload, and with it whether the upper
  // bound can be drawn.
  auto draw = [] {
    std::vector<float> values;
    for (int i = 0; i < 200; ++i) {
      int n = Random::Range(3, 7);
      EXPECT_GE(n, 3);
      EXPECT_LT(n, 7);  // half-open
      float f = Random::Range(-1.0f, 1.0f);
      EXPECT_GE(f, -1.0f);
      EXPECT_LE(f, 1.0f);  // closed
      values.push_back(float(n) + f);
    }
    return values;
  };
  Random::Seed(42);
  auto first = draw();
  // Without seeding again the second run would carry on from where the first stopped. Exact
  // comparison of floats is fine here because the same operations are repeated on the same draws.
  Random::Seed(42);
  EXPECT_EQ(draw(), first);
  EXPECT_EQ(Random::Range(5, 5), 5);  // an empty range gives its start
}

TEST(AnalyticsLog, EachEventIsOneFlushedJsonLine) {
  TempFolder data;
  const std::string path = data.Path() + "/analytics.jsonl";
  Analytics::SetSinkPath(path);
  Analytics::LogEvent("sequence_start", {{"sequence", std::string("Intro")}, {"index", 2.0}});
  // Readable at once, before anything else is logged: a crash now would lose nothing.
  std::ifstream in(path);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  auto event = nlohmann::json::parse(line);
  EXPECT_EQ(event["event"], "sequence_start");
  EXPECT_EQ(event["params"]["sequence"], "Intro");
  EXPECT_EQ(event["params"]["index"], 2.0);
  EXPECT_TRUE(event["time"].is_number());
  EXPECT_EQ(event["session"], Analytics::SessionId());
  EXPECT_FALSE(Analytics::SessionId().empty());
  Analytics::LogEvent("sequence_end");
  // Opens the file afresh and counts from its start: two lines mean that the second event was
  // appended and did not replace the first.
  std::ifstream again(path);
  int lines = 0;
  while (std::getline(again, line)) ++lines;
  EXPECT_EQ(lines, 2);
}
