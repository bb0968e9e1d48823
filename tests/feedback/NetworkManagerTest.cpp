// The network manager against a loopback server: what each kind of answer gives the callback and
// does to the destination file (written only after a complete answer), downloads racing to one
// path, and requests outliving the manager.
#include "feedback/NetworkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/LoopbackHttpServer.h"
#include "support/RealTimeSteps.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using quillfern::networking::NetworkManager;
using velmora::test::LoopbackHttpServer;
using namespace std::chrono_literals;

// What a callback was called with.
struct Outcome {
  bool success = false;
  // Empty optional means no text was delivered, which is different from a delivered body of zero
  // length.
  std::optional<std::string> text;
};

// Gives nullopt when the file cannot be opened and an empty string when it exists without content,
// so tests can tell the two apart. Binary mode keeps line endings as they were written.
std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Members are destroyed in reverse order, so the engine, and the manager it holds, goes before the
// folder and the server that its requests use.
struct NetworkManagerFixture : ::testing::Test {
  LoopbackHttpServer server;
  testing_support::TempFolder folder;
  platform::Engine engine;
  // Initialised from engine, so it has to stay declared after it. The pointer is only borrowed:
  // the component belongs to its node, and one test destroys that node.
  NetworkManager* network = &engine.CreateScene("Test").CreateRoot("Network").AddComponent<NetworkManager>();

  NetworkManagerFixture() { engine.Step(); }
  // The timeout is static and therefore shared by every test in the process. Setting it here keeps
  // the 400 ms of the answer cases from leaking into later tests.
  ~NetworkManagerFixture() override { platform::HttpClient::SetTimeout(60s); }

  // Waits in real time, because the answers arrive over a real socket and not by simulated frames.
  bool StepUntil(const std::function<bool()>& done) { return testing_support::StepUntilReal(engine, done); }
  // The callback keeps a reference, so the outcome has to outlive the request. A second call would
  // overwrite the first and is not detected.
  NetworkManager::Completed Into(std::optional<Outcome>& outcome) {
    return [&outcome](bool success, const std::optional<std::string>& text) { outcome = Outcome{success, text}; };
  }
  // Files left in the folder besides `expected` (a temporary file would show here).
  std::vector<std::string> FilesBesides(const std::vector<std::string>& expected) const {
    std::vector<std::string> others;
    // Looks only at the top level of the folder. An expected file that is absent is not reported,
    // which lets failing cases pass the same list as successful ones.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
  }
};

struct AnswerCase {
  const char* name;
  LoopbackHttpServer::Response response;
  bool succeeds;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of a dump of its
// bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from Test
// and a second Test base would be ambiguous.
class Answers : public NetworkManagerFixture, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, OnlyACompleteSuccessfulAnswerReachesTheCallbackAndTheFile) {
  const AnswerCase& c = GetParam();
  // Has to be shorter than the 1500 ms delay of the late case, yet long enough for the loopback
  // server to answer the prompt ones.
  platform::HttpClient::SetTimeout(400ms);
  server.Route("/cards.csv", c.response);
  const std::string existing = folder.Write("existing.csv", "old,cards\n");
  const std::string absent = folder.Path() + "/absent.csv";
  std::optional<Outcome> fetched, replaced, created;
  // The same answer goes through three paths at once: text only, a download over an existing file,
  // and a download to a path that does not exist yet.
  network->Fetch(server.Url("/cards.csv"), Into(fetched));
  network->Download(server.Url("/cards.csv"), existing, Into(replaced));
  network->Download(server.Url("/cards.csv"), absent, Into(created));
  // Fatal, since the optionals are dereferenced right after.
  ASSERT_TRUE(StepUntil([&] { return fetched && replaced && created; }));

  for (const Outcome& outcome : {*fetched, *replaced, *created}) {
    EXPECT_EQ(outcome.success, c.succeeds);
    // For the empty body this expects an optional holding "", not nullopt: a complete answer
    // without content is still a success.
    EXPECT_EQ(outcome.text, c.succeeds ? std::optional<std::string>(c.response.body) : std::nullopt);
  }
  // After a failure the old content must still be there in full, neither truncated nor removed.
  EXPECT_EQ(FileText(existing), c.succeeds ? c.response.body : "old,cards\n");
  EXPECT_EQ(FileText(absent), c.succeeds ? std::optional<std::string>(c.response.body) : std::nullopt);
  EXPECT_EQ(FilesBesides({"existing.csv", "absent.csv"}), std::vector<std::string>{});
}

const std::string kBody = "Id,Behaviour,Explanation\n1,Name the feeling,\"Say what she feels, gently.\"\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, Answers,
    ::testing::Values(
        AnswerCase{"Complete", {200, kBody}, true},
        AnswerCase{"EmptyBody", {200, ""}, true},
        AnswerCase{"NotFound", {404, "not here"}, false},
        AnswerCase{"ServerError", {500, "broken"}, false},
        AnswerCase{"StallsMidBody", {200, kBody, {}, {}, LoopbackHttpServer::Ending::Stall, 20}, false},
        AnswerCase{"DropsMidBody", {200, kBody, {}, {}, LoopbackHttpServer::Ending::Drop, 20}, false},
        AnswerCase{"AnswersTooLate", {200, kBody, {}, 1500ms}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The slow request is sent first but answered 300 ms later, so start order and completion order
// differ. The file must follow completion order.
TEST_F(NetworkManagerFixture, OfTwoDownloadsToOnePathTheOneCompletingLastWins) {
  server.Route("/slow", {200, "slow copy", {}, 300ms});
  server.Route("/fast", 200, "fast copy");
  const std::string path = folder.Path() + "/Cards.csv";
  std::vector<std::string> order;
  // A failed download is noted as "none", so it shows up in the order comparison instead of
  // passing as a copy.
  auto note = [&order](bool, const std::optional<std::string>& text) { order.push_back(text.value_or("none")); };
  network->Download(server.Url("/slow"), path, note);
  network->Download(server.Url("/fast"), path, note);
  ASSERT_TRUE(StepUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"fast copy", "slow copy"}));
  EXPECT_EQ(FileText(path), "slow copy");
}

TEST_F(NetworkManagerFixture, ADownloadWithoutCallbackStillWritesItsFile) {
  server.Route("/cards.csv", 200, kBody);
  const std::string path = folder.Path() + "/Cards.csv";
  network->Download(server.Url("/cards.csv"), path, nullptr);
  // Without a callback the file itself is the only signal. A missing file reads as nullopt, which
  // never equals the body, so polling simply goes on.
  EXPECT_TRUE(StepUntil([&] { return FileText(path) == kBody; }));
}

TEST_F(NetworkManagerFixture, AFileThatCannotBeWrittenIsAFailureNamingTheFolder) {
  // Has to exist before the request is sent, or the message could be logged before capturing
  // begins.
  platform::LogCapture log;
  server.Route("/cards.csv", 200, kBody);
  // This folder is never created, so the server's answer is good and only the writing fails.
  const std::string missing = folder.Path() + "/no-such-folder";
  std::optional<Outcome> outcome;
  network->Download(server.Url("/cards.csv"), missing + "/Cards.csv", Into(outcome));
  ASSERT_TRUE(StepUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->success);
  EXPECT_FALSE(outcome->text);
  EXPECT_TRUE(log.ContainsFragment("cannot create a temporary file in " + missing));
}

TEST_F(NetworkManagerFixture, RequestsOfADestroyedManagerNeitherCallBackNorWrite) {
  server.Route("/slow", {200, kBody, {}, 200ms});
  const std::string path = folder.Path() + "/Cards.csv";
  bool called = false;
  network->Download(server.Url("/slow"), path, [&called](bool, const std::optional<std::string>&) { called = true; });
  // Destroyed while the answer is still held back for 200 ms. The step that follows lets the
  // engine act on the destruction before any answer can come.
  platform::Destroy(&network->GetNode());
  engine.Step();
  // A later request on its own manager shows when the server's slow answer has long arrived.
  auto& other = engine.CreateScene("Other").CreateRoot("Network").AddComponent<NetworkManager>();
  // 600 ms is well beyond the 200 ms of the first route, so once this answer is in, the abandoned
  // one has had its chance to call back or write.
  server.Route("/later", {200, "later", {}, 600ms});
  std::optional<Outcome> later;
  other.Fetch(server.Url("/later"), Into(later));
  ASSERT_TRUE(StepUntil([&] { return later.has_value(); }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(FileText(path));
}

}  // namespace
