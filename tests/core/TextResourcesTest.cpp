// Text content arrives through the HTTP client whatever its location: a plain path, a file URL,
// an http URL, or a loopback URL that stands for a local file. String lists fill from it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/JsonStringList.h"
#include "core/TextUtils.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "support/LoopbackHttpServer.h"
#include "support/RealTimeSteps.h"
#include "support/TempFolder.h"

using namespace quillfern;
using namespace std::chrono_literals;

namespace {

struct TextResources : ::testing::Test {
  platform::Engine engine;
  platform::LogCapture log;
  testing_support::TempFolder folder;

  // Steps frames (the HTTP worker needs real time) until `done` or a generous deadline.
  bool StepUntil(const std::function<bool()>& done) { return testing_support::StepUntilReal(engine, done); }

  // Runs LoadText on `location` to its end; the outer optional is empty if the callback never came.
  std::optional<std::optional<std::string>> Load(const std::string& location) {
    std::optional<std::optional<std::string>> outcome;
    platform::RoutineRunner::Start(
        util::TextUtils::LoadText(location, [&outcome](std::optional<std::string> text) { outcome = std::move(text); }));
    StepUntil([&] { return outcome.has_value(); });
    return outcome;
  }
};

}  // namespace

TEST_F(TextResources, LoadTextReadsEveryKindOfLocation) {
  const std::string path = folder.Write("words.json", R"(["a","b"])");
  velmora::test::LoopbackHttpServer server;
  server.Route("/words.json", 200, R"(["served"])");
  struct Case {
    std::string location;
    std::string expected;
  } cases[] = {
      {path, R"(["a","b"])"},
      {"file://" + path, R"(["a","b"])"},
      {"http://localhost" + path, R"(["a","b"])"},  // the loopback form of a bare path
      {server.Url("/words.json"), R"(["served"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    auto outcome = Load(c.location);
    ASSERT_TRUE(outcome.has_value()) << "the callback never ran";
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, c.expected);
  }
}

TEST_F(TextResources, MissingFileAndHttpErrorLogAndPassNothing) {
  velmora::test::LoopbackHttpServer server;  // answers 404 on every unrouted path
  for (const std::string& location : {folder.Path() + "/absent.json", server.Url("/absent.json")}) {
    SCOPED_TRACE(location);
    log.Clear();
    auto outcome = Load(location);
    ASSERT_TRUE(outcome.has_value()) << "the callback never ran";
    EXPECT_FALSE(outcome->has_value());
    bool errorLogged = false;
    for (const auto& line : log.Lines()) errorLogged |= line.level == platform::LogLevel::Error && !line.text.empty();
    EXPECT_TRUE(errorLogged);
  }
  // An empty callback is allowed.
  platform::RoutineRunner::Start(util::TextUtils::LoadText(folder.Path() + "/absent.json", {}));
  engine.RunFrames(2);
}

TEST_F(TextResources, StringListReplacesItsContentAndAnnouncesEachLoad) {
  const std::string path = folder.Write("list.json", R"(["x","y","z"])");
  const std::string empty = folder.Write("empty.json", "[]");
  core::JsonStringList list(path);
  list.push_back("stale");  // replaced, not merged
  int loads = 0;
  list.onLoaded.Add([&loads] { ++loads; });
  ASSERT_TRUE(StepUntil([&] { return loads == 1; }));
  EXPECT_EQ(std::vector<std::string>(list), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(log.Contains("Loaded JSON: 3 items in the list"));

  core::JsonStringList none(empty);
  int emptyLoads = 0;
  none.onLoaded.Add([&emptyLoads] { ++emptyLoads; });
  ASSERT_TRUE(StepUntil([&] { return emptyLoads == 1; }));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(log.Contains("Loaded JSON: 0 items in the list"));
}

TEST_F(TextResources, StringListKeepsItsContentWhenTheFileIsNotAListOfStrings) {
  for (const char* text : {"{\"a\":1}", "[1,2]", "not json"}) {
    SCOPED_TRACE(text);
    log.Clear();
    core::JsonStringList list(folder.Write("bad.json", text));
    int loads = 0;
    list.onLoaded.Add([&loads] { ++loads; });
    ASSERT_TRUE(StepUntil([&] { return log.ContainsFragment("as a JSON array of strings"); }));
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(list.empty());
  }
  core::JsonStringList unnamed;  // no path: stays empty and silent
  int loads = 0;
  unnamed.onLoaded.Add([&loads] { ++loads; });
  engine.RunFrames(5);
  EXPECT_EQ(loads, 0);
}
