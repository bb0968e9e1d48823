/*
 * Checks the two pure halves of the collection protocol without a network: judging an HTTP answer
 * and building a request body. Judge is fed made-up answers and must give either a delivery,
 * perhaps with messages, or a problem text. BuildBatch is fed two events under each kind of
 * origin, and its body is compared as parsed JSON.
 */
#include "platform/analytics/MeasurementProtocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace platform::analytics::MeasurementProtocol {
namespace {

TEST(MeasurementProtocol, OnlyA2xxWithAnEmptyOrJsonBodyIsADelivery) {
  struct Case {
    const char* name;
    HttpCall::Answer answer;
    bool delivered;
    const char* said;  // in the problem, or in the messages of a delivery
  };
  // Validation findings still count as a delivery and only fill the messages. The two HTML rows
  // separate the clues: one has no content type and shows itself by its body after leading spaces,
  // the other has a plain body and only a mixed-case type with a charset. Status 0 stands for a
  // transfer that got no answer.
  const Case cases[] = {
      {"no content", {204, "", "", "", ""}, true, ""},
      {"empty 200", {200, "text/plain", "", " \r\n", ""}, true, ""},
      {"json", {200, "application/json", "", "{}", ""}, true, ""},
      {"validation without findings", {200, "application/json", "", "{\"validationMessages\": []}", ""}, true, ""},
      {"validation findings",
       {200, "application/json", "", "{\"validationMessages\": [{\"description\": \"bad name\"}]}", ""},
       true,
       "bad name"},
      {"html without a type", {200, "", "", "  <!DOCTYPE html><p>hi", ""}, false, "with an HTML page"},
      {"html type, text body", {200, "Text/HTML; charset=utf-8", "", "welcome", ""}, false, "with an HTML page"},
      {"moved", {301, "", "", "", ""}, false, "redirected the events (HTTP 301)"},
      {"not found", {404, "text/plain", "", "", ""}, false, "HTTP 404 from https://c.example/mp/collect"},
      {"transfer failed", {0, "", "", "", "POST https://c.example/mp/collect failed: timeout"}, false, "timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict verdict = Judge(c.answer, "https://c.example/mp/collect");
    EXPECT_EQ(verdict.delivered, c.delivered);
    // A problem is present exactly when the events were not delivered, so the two results cannot
    // contradict each other.
    EXPECT_EQ(verdict.problem.empty(), c.delivered) << verdict.problem;
    const std::string& text = c.delivered ? verdict.messages : verdict.problem;
    if (*c.said) EXPECT_NE(text.find(c.said), std::string::npos) << text;
    else EXPECT_EQ(verdict.messages, "");
  }
}

TEST(MeasurementProtocol, ABatchCarriesTheOriginAndEachEventsIdAndTime) {
  const OutboxEvent events[] = {{1, "s-1", "sequence_start", "{\"sequence_name\":\"intro\"}", 1'000'000},
                                {2, "s-2", "sequence_end", "{}", 2'000'000}};
  struct Case {
    bool firebaseApp;
    const char* idField;
  };
  // The origin's flag changes only the name of the id field; the rest of the body must be
  // identical.
  for (const Case c : {Case{true, "app_instance_id"}, Case{false, "client_id"}}) {
    const Batch batch = BuildBatch({"0123456789abcdef0123456789abcdef", c.firebaseApp}, events);
    EXPECT_EQ(batch.events, 2u);
    // Parsing both sides makes key order and spacing irrelevant. The batch's own time equals that
    // of its first event, 1000000, while the second event keeps 2000000, and each id travels
    // inside the event's params.
    EXPECT_EQ(nlohmann::json::parse(batch.body),
              nlohmann::json::parse(std::string("{\"") + c.idField +
                                    "\":\"0123456789abcdef0123456789abcdef\",\"timestamp_micros\":1000000,\"events\":["
                                    "{\"name\":\"sequence_start\",\"params\":{\"sequence_name\":\"intro\","
                                    "\"event_id\":\"s-1\"},\"timestamp_micros\":1000000},"
                                    "{\"name\":\"sequence_end\",\"params\":{\"event_id\":\"s-2\"},"
                                    "\"timestamp_micros\":2000000}]}"));
  }
}

}  // namespace
}  // namespace platform::analytics::MeasurementProtocol
