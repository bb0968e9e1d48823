// Runs of the real executable delivering to the loopback endpoint: a run killed between a post and
// its answer, a run without a network, and what `velmora analytics status` says about them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "analytics/DeliveryFixture.h"
#include "platform/analytics/LocalLog.h"
#include "platform/analytics/Outbox.h"
#include "platform/analytics/OutboxAcks.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace velmora::test::analytics {
namespace {

using platform::analytics::Outbox;
using platform::analytics::OutboxAcks;
using testing_support::TempFolder;
using Response = LoopbackHttpServer::Response;

// A trainee who goes through the first three steps, logging a few events in well under a second.
// The run then ends at its time limit (exit code 2), waiting at the fourth step.
constexpr const char* kTrainee = R"({
  "stepTimeout": 30,
  "steps": [
    {"step": "start", "actions": [{"tap": "Start"}]},
    {"step": "disclaimer", "timeout": 15},
    {"step": "view_mode", "actions": [{"tap": "Hand-held"}]}
  ]
})";
constexpr int kTimeLimit = 2;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeliveryAcrossRuns : public ::testing::Test {
 protected:
  DeliveryAcrossRuns() : trainee(folder.Write("trainee.json", kTrainee)) {}

  std::vector<std::string> Environment(const std::string& endpoint) const {
    return {std::string("VELMORA_GA4_FIREBASE_APP_ID=") + kFirebaseAppId, std::string("VELMORA_GA4_API_SECRET=") + kSecret,
            "VELMORA_GA4_ENDPOINT=" + endpoint};
  }
  /// Starts a run of the trainee that sends its events to `endpoint`; its output goes to `output`.
  pid_t StartRun(const std::string& endpoint, const std::string& output) const {
    return testing_support::StartVelmora({"run", "--headless", "--analytics", "ga4", "--data", data.Path(), "--autopilot",
                                          trainee, "--max-seconds", "40", "--log-level", "info"},
                                         Environment(endpoint), folder.Path() + "/" + output);
  }
  /// Waits for `pid` to end; its exit code, or -signal when a signal ended it.
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  /// The ids of the events waiting in the outbox.
  std::set<std::string> Waiting() const {
    std::string error;
    auto outbox = Outbox::OpenForReading(data.Path() + "/" + Outbox::kFileName, error);
    std::set<std::string> ids;
    if (!outbox) return ids;
    for (const auto& event : outbox->Waiting(1000)) ids.insert(event.id);
    return ids;
  }
  /// How many events a run of the trainee logs (counted once, in a local run of its own).
  int EventsOfARun() const {
    static const int count = [this] {
      TempFolder local;
      testing_support::RunVelmora("run --headless --data " + local.Path() + " --autopilot " + trainee + " --max-seconds 40");
      return int(platform::analytics::LocalLog::ReadLines(local.Path() + "/analytics.jsonl").size());
    }();
    return count;
  }
  std::string Status() const {
    return testing_support::RunVelmora("analytics status --data " + data.Path(),
                                       std::string("VELMORA_GA4_API_SECRET=") + kSecret)
        .text;
  }

  TempFolder folder;
  TempFolder data;
  std::string trainee;
  LoopbackHttpServer server;
};

TEST_F(DeliveryAcrossRuns, AKillBetweenPostAndAnswerLosesNothingAndResendsOnlyTheBatchInFlight) {
  // 30 events an earlier run left: the killed run's first post is a full batch of them, and the
  // rest and the run's own events wait behind it.
  std::set<std::string> earlier;
  {
    auto outbox = Outbox::Open(data.Path() + "/" + Outbox::kFileName);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    for (int i = 0; i < 30; ++i) {
      const std::string id = "earlier-" + std::to_string(i);
      ASSERT_TRUE(outbox->Add(id, "sequence_start", "{\"sequence_name\":\"start\"}",
                              std::chrono::duration_cast<std::chrono::microseconds>(now).count() - 1000 + i));
      earlier.insert(id);
    }
  }
  // The first post is never answered while the run lives; later ones are answered at once.
  server.Script(kCollectPath, {Response{204, "", {}, std::chrono::minutes(5)}, Response{204, "", {}, {}}});
  const pid_t first = StartRun(server.Url(kCollectPath), "first.txt");
  ASSERT_GT(first, 0);
  // Killed once the post has arrived and the run has committed all its events, while delivery
  // waits for the answer. The test reads the outbox as `velmora analytics status` would, from
  // another process, and must see each commit at once.
  const size_t run = size_t(EventsOfARun());
  ASSERT_GT(run, 0u);
  const bool posted = WaitUntil([&] { return !server.Requests().empty() && Waiting().size() == 30 + run; });
  kill(first, SIGKILL);
  ASSERT_EQ(Wait(first), -SIGKILL) << "the run ended before it could be killed";
  ASSERT_TRUE(posted) << Contents(folder.Path() + "/first.txt");
  EXPECT_TRUE(std::filesystem::exists(data.Path() + "/" + Outbox::kFileName + "-wal"))
      << "a reader took the log away from under the run";
  std::set<std::string> inFlight;
  for (const auto& event : EventsOf(server.Requests()[0])) inFlight.insert(event["params"]["event_id"]);
  EXPECT_EQ(inFlight.size(), 25u);
  const std::set<std::string> left = Waiting();
  for (const auto& id : inFlight) EXPECT_TRUE(left.count(id)) << id << " left the outbox without an answer";

  const pid_t second = StartRun(server.Url(kCollectPath), "second.txt");
  ASSERT_EQ(Wait(second), kTimeLimit) << Contents(folder.Path() + "/second.txt");
  const auto delivered = IdCounts(server, 204);
  for (const auto& id : left) EXPECT_EQ(delivered.count(id) ? delivered.at(id) : 0, 1) << id << " of the killed run";
  for (const auto& id : earlier) EXPECT_EQ(delivered.count(id), 1u) << id;
  EXPECT_EQ(delivered.size(), 30 + 2 * run) << "the 30 earlier events and both runs' own, each once";
  for (const auto& [id, count] : delivered) EXPECT_EQ(count, 1) << id;
  // Only the batch in flight at the kill reached the server twice: once unanswered, once taken.
  std::set<std::string> twice;
  for (const auto& [id, count] : IdCounts(server))
    if (count > 1) twice.insert(id);
  EXPECT_EQ(twice, inFlight);
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(DeliveryAcrossRuns, DeliveriesNotedBeforeAKillAreNeverSentAgain) {
  server.Route(kCollectPath, 204, "");
  const std::string outboxPath = data.Path() + "/" + Outbox::kFileName;
  const size_t run = size_t(EventsOfARun());
  const pid_t first = StartRun(server.Url(kCollectPath), "first.txt");
  ASSERT_GT(first, 0);
  // Killed once every event of the run was answered and noted, before the run removes them
  // from the outbox (in a quiet spell some seconds later, or at its end).
  const auto noted = [&] {
    if (!std::filesystem::exists(Outbox::AcksPath(outboxPath))) return size_t(0);
    auto acks = OutboxAcks::Open(Outbox::AcksPath(outboxPath));
    return acks ? acks->All().events.size() : size_t(0);
  };
  const bool delivered = WaitUntil([&] { return IdCounts(server, 204).size() == run && noted() == run; });
  kill(first, SIGKILL);
  ASSERT_EQ(Wait(first), -SIGKILL) << "the run ended before it could be killed";
  ASSERT_TRUE(delivered) << Contents(folder.Path() + "/first.txt");
  ASSERT_EQ(Outbox::Open(outboxPath)->Status().waiting, std::int64_t(run)) << "the run removed its events before the kill";
  EXPECT_TRUE(Waiting().empty()) << "a reader counts delivered events as waiting";

  const pid_t second = StartRun(server.Url(kCollectPath), "second.txt");
  ASSERT_EQ(Wait(second), kTimeLimit) << Contents(folder.Path() + "/second.txt");
  const auto sent = IdCounts(server);
  EXPECT_EQ(sent.size(), 2 * run);
  for (const auto& [id, count] : sent) EXPECT_EQ(count, 1) << id << " was sent twice";
  EXPECT_EQ(Outbox::Open(outboxPath)->Status().waiting, 0) << "delivered events were left in the outbox";
  EXPECT_EQ(noted(), 0u);
}

TEST_F(DeliveryAcrossRuns, EventsOfARunWithoutNetworkAreDeliveredByTheNextRun) {
  server.Route(kCollectPath, 204, "");
  std::string unreachable;
  {
    LoopbackHttpServer closed;  // its port is free again once it is gone
    unreachable = closed.Url(kCollectPath);
  }
  const pid_t offline = StartRun(unreachable, "offline.txt");
  ASSERT_EQ(Wait(offline), kTimeLimit) << Contents(folder.Path() + "/offline.txt");
  const size_t run = size_t(EventsOfARun());
  const std::set<std::string> left = Waiting();
  EXPECT_EQ(left.size(), run);
  const std::string offlineOutput = Contents(folder.Path() + "/offline.txt");
  EXPECT_NE(offlineOutput.find("Analytics events were not delivered: POST " + unreachable + " failed"), std::string::npos)
      << offlineOutput;
  const std::string waiting = Status();
  EXPECT_NE(waiting.find("waiting:       " + std::to_string(run) + " events, the oldest logged "), std::string::npos)
      << waiting;
  EXPECT_NE(waiting.find("last error:    POST " + unreachable + " failed"), std::string::npos) << waiting;
  EXPECT_NE(waiting.find("API secret set"), std::string::npos) << waiting;

  const pid_t online = StartRun(server.Url(kCollectPath), "online.txt");
  ASSERT_EQ(Wait(online), kTimeLimit) << Contents(folder.Path() + "/online.txt");
  const auto delivered = IdCounts(server, 204);
  for (const auto& id : left) EXPECT_EQ(delivered.count(id) ? delivered.at(id) : 0, 1) << id << " of the offline run";
  EXPECT_EQ(delivered.size(), 2 * run);
  EXPECT_TRUE(Waiting().empty());
  const std::string done = Status();
  EXPECT_NE(done.find("waiting:       0 events\n"), std::string::npos) << done;
  EXPECT_EQ(done.find("last delivery: never"), std::string::npos) << done;

  for (const auto& text : {offlineOutput, Contents(folder.Path() + "/online.txt"), waiting, done})
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
}

TEST_F(DeliveryAcrossRuns, ALocalRunKeepsItsEventsInTheLocalLogOnly) {
  const auto run = testing_support::RunVelmora("run --headless --data " + data.Path() + " --autopilot " + trainee +
                                               " --max-seconds 40");
  ASSERT_EQ(run.status, kTimeLimit) << run.text;
  EXPECT_FALSE(std::filesystem::exists(data.Path() + "/" + Outbox::kFileName));
  const std::string status = Status();
  EXPECT_NE(status.find("No analytics outbox in " + data.Path()), std::string::npos) << status;
  EXPECT_NE(status.find("Local log " + data.Path() + "/analytics.jsonl: " + std::to_string(EventsOfARun()) + " events"),
            std::string::npos)
      << status;
}

}  // namespace
}  // namespace velmora::test::analytics
