/*
 * Runs the background delivery against a real outbox file and a loopback server, then compares
 * what the server received with what the outbox still holds. Most tests script the server's
 * answers, add events, start delivery, wait for a condition and call Finish before the final
 * checks. Event ids tie the two sides together: a count above one means a repeat, a missing id a
 * loss. The fixture's writer is shared with its delivery, so the test and the sending side work on
 * the same Outbox object. The last test checks the retry waits by calculation alone.
 */
#include "platform/analytics/OutboxDelivery.h"

#include <gtest/gtest.h>

#include <set>

#include "analytics/DeliveryFixture.h"
#include "platform/analytics/Outbox.h"
#include "platform/analytics/OutboxAcks.h"
#include "platform/log/Log.h"
#include "support/TempFolder.h"

namespace velmora::test::analytics {
namespace {

using platform::LogCapture;
using platform::analytics::Outbox;
using platform::analytics::OutboxAcks;
using platform::analytics::OutboxKey;
using platform::analytics::OutboxDelivery;
using Response = LoopbackHttpServer::Response;

// Wall-clock time since the epoch, as event ages are measured against it; the steady clock used
// for waiting has no such meaning.
std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

constexpr std::int64_t kHourMicros = 3'600'000'000;

// An outbox in a fresh data folder, the loopback endpoint, and the delivery between them.
class Delivery : public ::testing::Test {
 protected:
  std::string Path() const { return data.Path() + "/" + Outbox::kFileName; }
  // Opened on first use and then kept, so repeated calls reach the same object.
  Outbox& Writer() {
    if (!writer) writer = Outbox::Open(Path());
    return *writer;
  }
  // Goes through Writer first, so the returned pointer is set even when no event has been added
  // yet.
  std::shared_ptr<Outbox> Shared() {
    Writer();
    return writer;
  }
  /// Adds an event named `name` with `params`, logged `ageMicros` ago; returns its id.
  std::string Add(const std::string& name, const json& params = json::object(), std::int64_t ageMicros = 0) {
    // The counter rises before use, so a test's first id is event-1.
    const std::string id = "event-" + std::to_string(++added);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns the id.
    EXPECT_TRUE(Writer().Add(id, name, params.dump(), NowMicros() - ageMicros));
    return id;
  }
  void Start(platform::analytics::DeliveryTiming timing = Quick()) {
    delivery = std::make_unique<OutboxDelivery>(Shared(), ConfigFor(server), timing);
  }
  /// Waits until the server took `count` events and delivery removed them from the outbox.
  bool AcceptedAll(size_t count) {
    // Both conditions are needed: the server records its answer before delivery has processed it,
    // so the outbox can still hold events that the server already took.
    return WaitUntil([&] { return IdCounts(server, 204).size() >= count && Writer().Status().waiting == 0; });
  }
  /// No log line holds the API secret.
  void ExpectSecretNeverLogged() {
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
  }

  // Members are destroyed in reverse order, so the delivery goes before the outbox, the log
  // capture, the server and the folder it works with.
  testing_support::TempFolder data;
  LoopbackHttpServer server;
  LogCapture log;
  std::shared_ptr<Outbox> writer;
  std::unique_ptr<OutboxDelivery> delivery;
  int added = 0;
};

TEST_F(Delivery, BatchesHoldAtMostTwentyFiveEventsAndEachIsDeliveredOnce) {
  server.Route(kCollectPath, 204, "");
  std::set<std::string> ids;
  // All 60 are stored before delivery starts, which makes the batch sizes below predictable.
  for (int i = 0; i < 60; ++i) ids.insert(Add("sequence_start", {{"sequence_name", "step" + std::to_string(i)}}));
  Start();
  ASSERT_TRUE(AcceptedAll(60));
  delivery->Finish(0ms);

  std::vector<size_t> sizes;
  for (const auto& request : server.Requests()) {
    sizes.push_back(EventsOf(request).size());
    EXPECT_EQ(request.method, "POST");
    // The colons of the app id must arrive percent-encoded, each as %3A.
    EXPECT_EQ(request.target, std::string(kCollectPath) + "?firebase_app_id=1%3A1234567890%3Aandroid%3A0a1b2c3d4e5f" +
                                  "&api_secret=" + kSecret);
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    const json body = json::parse(request.body);
    EXPECT_EQ(body["app_instance_id"].get<std::string>().size(), 32u);
    for (const auto& event : body["events"]) {
      EXPECT_EQ(event["name"], "sequence_start");
      // The lower bound also checks the unit: the same moment in milliseconds or seconds would be
      // far below it.
      EXPECT_GT(event["timestamp_micros"].get<std::int64_t>(), NowMicros() - kHourMicros);
      EXPECT_TRUE(event["params"].contains("sequence_name"));
    }
  }
  // 60 events split into two full batches and the 10 left over.
  EXPECT_EQ(sizes, (std::vector<size_t>{25, 25, 10}));
  const auto accepted = IdCounts(server, 204);
  for (const auto& id : ids) EXPECT_EQ(accepted.count(id) ? accepted.at(id) : 0, 1) << id;
  EXPECT_EQ(Writer().Status().waiting, 0);
  EXPECT_GT(Writer().Status().lastDeliveryMicros, 0);
}

TEST_F(Delivery, LargeEventsAreSplitSoEveryBodyStaysUnderTheLimit) {
  server.Route(kCollectPath, 204, "");
  // 24 parameters of 100 three-byte characters: at the limits (in characters, not bytes), and
  // 25 such events make a body of about 180 kB.
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\u20ac";
  json params;
  for (int i = 0; i < 24; ++i) params["answer_" + std::to_string(i)] = euros;
  // By count alone these 25 would fit one batch, so only the size limit can cause a split. Each
  // carries 24 x 100 x 3 = 7200 bytes of answers, 180,000 in all.
  for (int i = 0; i < 25; ++i) Add("survey_answer", params);
  Start();
  ASSERT_TRUE(AcceptedAll(25));
  delivery->Finish(0ms);
  const auto requests = server.Requests();
  EXPECT_GE(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_LT(request.body.size(), 130'000u);
  for (const auto& [id, count] : IdCounts(server, 204)) EXPECT_EQ(count, 1) << id;
}

TEST_F(Delivery, FailedAnswersAreRetriedWithBackoffThenDeliveredOnce) {
  struct Case {
    const char* name;
    Response failure;
    const char* logged;
  };
  const std::string huge(200'000, 'x');
  // Several failures come with status 200, so the body or the way the connection ends has to give
  // them away. The redirect's expected text closes right after "/login", which shows that the
  // query with its token is left out of the log.
  const Case cases[] = {
      {"server error", {500, "oops", {}, {}}, "HTTP 500 from http://127.0.0.1"},
      {"dropped connection", {200, "{}", {}, 0ms, LoopbackHttpServer::Ending::Drop, 0}, "failed"},
      {"login page", {200, "<html><body>Sign in to the network</body></html>", {{"Content-Type", "text/html"}}, {}},
       "with an HTML page"},
      {"redirect", {302, "", {{"Location", "http://portal.example/login?token=x"}}, {}},
       "redirected the events (HTTP 302 to http://portal.example/login)"},
      {"huge body", {200, "{\"a\":\"" + huge + "\"}", {{"Content-Type", "application/json"}}, {}}, "is longer than"},
      {"not json", {200, "OK", {{"Content-Type", "text/plain"}}, {}}, "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server, folder and log capture, so request counts and messages cannot
    // leak from one case into the next.
    LoopbackHttpServer fresh;
    testing_support::TempFolder folder;
    LogCapture capture;
    // Two failures, then success: exactly three requests are expected, with the same three events
    // in each try.
    fresh.Script(kCollectPath, {c.failure, c.failure, {204, "", {}, {}}});
    std::shared_ptr<Outbox> outbox = Outbox::Open(folder.Path() + "/" + Outbox::kFileName);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(outbox->Add("id-" + std::to_string(i), "select_avatar", "{}", NowMicros()));
    OutboxDelivery retrying(outbox, ConfigFor(fresh), Quick());
    ASSERT_TRUE(WaitUntil([&] { return IdCounts(fresh, 204).size() == 3 && outbox->Status().waiting == 0; }));
    retrying.Finish(0ms);

    const auto requests = fresh.Requests();
    // ASSERT, because the lines below index up to the third request.
    ASSERT_EQ(requests.size(), 3u);
    // Each wait is at least half of the doubled one before it: 40 ms, then 80 ms.
    EXPECT_GE(requests[1].received - requests[0].received, 20ms);
    EXPECT_GE(requests[2].received - requests[1].received, 40ms);
    for (const auto& [id, count] : IdCounts(fresh, 204)) EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(outbox->Status().waiting, 0);
    EXPECT_TRUE(capture.ContainsFragment(c.logged));
    // The last error stays readable in the status even after a later try has succeeded.
    EXPECT_NE(outbox->Status().lastError.find(c.logged), std::string::npos) << outbox->Status().lastError;
    for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
  }
}

TEST_F(Delivery, EventsOlderThanSeventyTwoHoursAreDroppedWithOneCountedWarning) {
  server.Route(kCollectPath, 204, "");
  for (int i = 0; i < 3; ++i) Add("sequence_end", json::object(), 73 * kHourMicros);
  // One event an hour inside the limit and one just logged; with the three at 73 hours they
  // bracket the 72-hour cut-off.
  const std::set<std::string> fresh = {Add("sequence_end", json::object(), 71 * kHourMicros), Add("sequence_end")};
  Start();
  // Two accepted events are enough here, since the wait also needs an empty outbox and so covers
  // the removal of the three old ones.
  ASSERT_TRUE(AcceptedAll(2));
  delivery->Finish(0ms);
  std::set<std::string> accepted;
  for (const auto& [id, count] : IdCounts(server, 204)) accepted.insert(id);
  EXPECT_EQ(accepted, fresh);
  EXPECT_EQ(log.Count("Dropped 3 analytics events older than 72 hours from the outbox: the collection service does "
                      "not take them"),
            1);
  EXPECT_EQ(Writer().Status().waiting, 0);
}

TEST_F(Delivery, EventsBreakingTheProtocolAreLoggedOnceAndKeptOutOfEveryBatch) {
  server.Route(kCollectPath, 204, "");
  json tooMany, atTheLimit;
  // 25 is one too many because the event's id is sent as a parameter too; the 24 of the next line
  // just fit.
  for (int i = 0; i < 25; ++i) tooMany["p" + std::to_string(i)] = 1.0;
  for (int i = 0; i < 24; ++i) atTheLimit["p" + std::to_string(i)] = 1.0;
  struct Case {
    std::string name;
    json params;
    const char* logged;  // empty: the event is fine
  };
  const std::string forty(40, 'n');
  std::string accented;
  // 100 characters but 200 bytes in UTF-8, so this value passes only if the limit counts
  // characters.
  for (int i = 0; i < 100; ++i) accented += "\u00e9";
  const Case cases[] = {
      {forty, json::object(), ""},
      {forty + "n", json::object(), "the event name has 41 characters, more than 40"},
      {"9lives", json::object(), "the event name does not start with a letter"},
      {"sequence-start", json::object(), "the event name has characters other than letters, digits and '_'"},
      {"survey_answer", tooMany, "it has 25 parameters; with its id the limit is 24"},
      {"survey_answer", atTheLimit, ""},
      {"survey_answer", {{"question number", "Yes"}}, "the parameter name 'question number' has characters other"},
      {"survey_answer", {{"event_id", "mine"}}, "the parameter name 'event_id' is taken by the event's own id"},
      {"survey_answer", {{"question_number_1", std::string(101, 'a')}}, "has 101 characters, more than 100"},
      {"survey_answer", {{"question_number_1", accented}}, ""},
      {"response_analysis", {{"response_time", nullptr}}, "is neither text nor a finite number"},
  };
  std::vector<std::pair<std::string, const Case*>> ids;
  // The pointers refer into the cases array, which outlives this list.
  for (const Case& c : cases) ids.emplace_back(Add(c.name, c.params), &c);
  Start();
  // Three of the eleven cases have an empty text and are to be delivered; the other eight are to
  // be refused.
  const size_t good = std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return !*c.logged; });
  // This wait ends only when nothing is waiting, so it also shows that refused events do not stay
  // in the queue.
  ASSERT_TRUE(AcceptedAll(good));
  // Later batches look at the outbox again; a refused event must not be logged or sent again.
  const std::string later = Add("sequence_start");
  delivery->Wake();
  ASSERT_TRUE(AcceptedAll(good + 1));
  delivery->Finish(0ms);

  // Counts ids in any request, whatever the answer, so a refused event that was sent and then
  // rejected would show up too.
  const auto received = IdCounts(server);
  for (const auto& [id, c] : ids) {
    SCOPED_TRACE(c->name + " " + c->params.dump().substr(0, 60));
    if (!*c->logged) {
      EXPECT_EQ(received.count(id) ? received.at(id) : 0, 1);
      continue;
    }
    EXPECT_EQ(received.count(id), 0u);
    int lines = 0;
    // The closing parenthesis is part of the search, so event-1 does not match the line of
    // event-10 or event-11.
    for (const auto& line : log.Lines())
      if (line.text.find("(id " + id + ")") != std::string::npos) {
        ++lines;
        EXPECT_NE(line.text.find(c->logged), std::string::npos) << line.text;
      }
    EXPECT_EQ(lines, 1);
  }
  // 11 cases less 3 good ones leaves 8; the extra event added later is not among the cases.
  EXPECT_EQ(Writer().Status().refused, std::int64_t(std::size(cases) - good));
  EXPECT_EQ(Writer().Status().waiting, 0);
}

TEST_F(Delivery, EventsNotedAsDeliveredAreNeverSentAgainAndLeaveTheOutboxLater) {
  server.Route(kCollectPath, 204, "");
  std::vector<std::string> ids;
  for (int i = 0; i < 30; ++i) ids.push_back(Add("sequence_start"));
  const std::string acksPath = Outbox::AcksPath(Path());
  {
    // What a run killed after delivering the first 10, before its removal, leaves behind.
    const auto events = Writer().Waiting(10);
    std::vector<OutboxKey> taken;
    // A note of delivery names an event by both its row and its id.
    for (const auto& event : events) taken.push_back({event.row, event.id});
    ASSERT_TRUE(OutboxAcks::Open(acksPath)->Add(taken, NowMicros()));
  }
  auto timing = Quick();
  timing.poll = 10s;  // no quiet spell while the test looks
  Start(timing);
  std::string error;
  auto reader = Outbox::OpenForReading(Path(), error);
  ASSERT_TRUE(reader) << error;
  // AcceptedAll would not do here: it asks the writer, which still counts delivered events until
  // their removal, whereas the reader leaves noted ones out.
  ASSERT_TRUE(WaitUntil([&] { return IdCounts(server, 204).size() >= 20 && reader->Status().waiting == 0; }));
  const auto sent = IdCounts(server);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(sent.count(ids[size_t(i)]), 0u) << ids[size_t(i)] << " was sent again";
  for (int i = 10; i < 30; ++i) EXPECT_EQ(sent.count(ids[size_t(i)]), 1u) << ids[size_t(i)];
  // The earlier run's deliveries left at the start; this run's wait in the outbox for a removal.
  EXPECT_EQ(Writer().Status().waiting, 20);
  // The notes of the first 10 went together with their events, so only this run's 20 remain noted.
  EXPECT_EQ(OutboxAcks::Open(acksPath)->All().events.size(), 20u);

  // Finish carries out the removal that the long poll held back, and the notes go with the events.
  delivery->Finish(0ms);
  EXPECT_EQ(Writer().Status().waiting, 0) << "the end of delivery left delivered events in the outbox";
  EXPECT_TRUE(OutboxAcks::Open(acksPath)->All().events.empty());
  // The 20 events not yet noted fit one batch of 25, and the removal itself needs no request.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(Delivery, WithoutASecretNothingIsSentAndEventsWait) {
  server.Route(kCollectPath, 204, "");
  Add("select_avatar");
  auto config = ConfigFor(server);
  config.apiSecret.clear();
  OutboxDelivery waiting(Shared(), config, Quick());
  // One event is there before delivery starts and one comes after, so both the first look and a
  // wake-up are tried without a secret.
  Add("select_avatar");
  waiting.Wake();
  // Nothing this process can deliver: the end of the run does not wait out its grace.
  const auto start = std::chrono::steady_clock::now();
  // The grace is 60 s, so returning in under 30 s shows that Finish gave up early instead of
  // waiting it out.
  waiting.Finish(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(Writer().Status().waiting, 2);
}

TEST_F(Delivery, OnlyOneDeliveryAtATimeSendsFromAnOutbox) {
  // A slow answer keeps both deliveries busy long enough to send side by side if they could.
  server.Route(kCollectPath, Response{204, "", {}, 100ms});
  for (int i = 0; i < 30; ++i) Add("sequence_start");
  Start();
  // Another process's delivery: its own connection to the same file.
  OutboxDelivery second(std::shared_ptr<Outbox>(Outbox::Open(Path())), ConfigFor(server), Quick());
  ASSERT_TRUE(AcceptedAll(30));
  second.Finish(0ms);
  delivery->Finish(0ms);
  // Counts every request, not just accepted ones, so a batch sent by both deliveries would be seen
  // as a repeat.
  for (const auto& [id, count] : IdCounts(server)) EXPECT_EQ(count, 1) << id;
}

TEST(DeliveryBackoff, DoublesFromTheFirstRetryUpToTheLongestWithJitterDownToHalf) {
  // The first wait is 1 s and the longest 60 s; the other values do not enter these expectations.
  const platform::analytics::DeliveryTiming timing{1000ms, 60'000ms, 5000ms, 30'000ms};
  struct Case {
    int failures;
    double jitter;
    std::chrono::milliseconds wait;
  };
  // Three failures double 1 s to 4 s, and jitter 0.5 takes three quarters of that, 3 s. Seven
  // would give 64 s, which is cut to 60 s before the jitter, so jitter 0 gives 30 s. At 500
  // failures unchecked doubling would overflow, yet the wait must stay at 60 s.
  const Case cases[] = {{1, 1.0, 1000ms}, {1, 0.0, 500ms}, {2, 1.0, 2000ms}, {3, 0.5, 3000ms},
                        {7, 1.0, 60'000ms}, {7, 0.0, 30'000ms}, {500, 1.0, 60'000ms}};
  for (const Case& c : cases)
    EXPECT_EQ(OutboxDelivery::Backoff(c.failures, timing, c.jitter), c.wait) << c.failures << " failures, jitter " << c.jitter;
}

}  // namespace
}  // namespace velmora::test::analytics
