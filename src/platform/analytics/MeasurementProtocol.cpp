/*
 * Checks events against the service's limits, packs them into request bodies and decides from an
 * answer whether they were taken. An event must pass CheckEvent before BuildBatch gets it, because
 * the batch step parses the stored parameters again without checking the result. BuildBatch takes
 * events from the front and reports how many fit, so a caller can go on from there. Judge then
 * speaks for the request as a whole, not for single events. No state is kept between calls.
 */
#include "platform/analytics/MeasurementProtocol.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace platform::analytics::MeasurementProtocol {
namespace {

using nlohmann::json;

// Explicit ranges keep the test to ASCII whatever the locale, which std::isalpha would not.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Characters, not bytes: "é" is one character of a value's 100.
size_t CharacterCount(const std::string& utf8) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "é" is C3 A9: C3 masks to C0
  // and counts, A9 masks to 80 and does not.
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Why `name` is not an event or parameter name the service takes; empty when it is.
std::string NameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  if (!IsAsciiLetter(name[0])) return "does not start with a letter";
  for (const char c : name)
    if (!IsNameCharacter(c)) return "has characters other than letters, digits and '_'";
  // Bytes equal characters here, since the loop above has let only ASCII through.
  if (name.size() > kMaxNameLength)
    return "has " + std::to_string(name.size()) + " characters, more than " + std::to_string(kMaxNameLength);
  return {};
}

std::string ParamProblem(const std::string& key, const json& value) {
  if (const std::string problem = NameProblem(key); !problem.empty()) return "the parameter name '" + key + "' " + problem;
  // EventJson writes the event's id under this key and would overwrite a parameter of the same
  // name.
  if (key == kEventIdParam) return std::string("the parameter name '") + kEventIdParam + "' is taken by the event's own id";
  if (value.is_number()) return {};
  // NaN and infinity end up here too: the JSON library writes them as null, so they are no longer
  // numbers when the stored text is parsed.
  if (!value.is_string()) return "the parameter '" + key + "' is neither text nor a finite number";
  const size_t length = CharacterCount(value.get<std::string>());
  if (length <= kMaxStringLength) return {};
  return "the value of '" + key + "' has " + std::to_string(length) + " characters, more than " +
         std::to_string(kMaxStringLength);
}

json EventJson(const OutboxEvent& event) {
  json params = json::parse(event.params, nullptr, false);
  // Needs `params` to be an object, as CheckEvent makes sure; on a failed parse this operator
  // throws.
  params[kEventIdParam] = event.id;
  return {{"name", event.name}, {"params", std::move(params)}, {"timestamp_micros", event.timestampMicros}};
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool LooksLikeHtml(const HttpCall::Answer& answer) {
  // The content type can be missing or wrong, so a body whose first visible character is '<'
  // counts as HTML too.
  if (Lower(answer.contentType).find("html") != std::string::npos) return true;
  const size_t first = answer.body.find_first_not_of(" \t\r\n");
  return first != std::string::npos && answer.body[first] == '<';
}

}  // namespace

std::string CheckEvent(const OutboxEvent& event) {
  if (const std::string problem = NameProblem(event.name); !problem.empty()) return "the event name " + problem;
  const json params = json::parse(event.params, nullptr, false);
  if (!params.is_object()) return "its parameters are not a JSON object";
  // The 1 is the event id added later: 24 parameters make 25 and pass, 25 make 26 and are refused.
  if (params.size() + 1 > kMaxParamsPerEvent)
    return "it has " + std::to_string(params.size()) + " parameters; with its id the limit is " +
           std::to_string(kMaxParamsPerEvent - 1);
  for (const auto& [key, value] : params.items())
    if (const std::string problem = ParamProblem(key, value); !problem.empty()) return problem;
  return {};
}

Batch BuildBatch(const Origin& origin, std::span<const OutboxEvent> events) {
  Batch batch;
  // Must come before events.front(), which is undefined on an empty span.
  if (events.empty()) return batch;
  json head = {{origin.firebaseApp ? "app_instance_id" : "client_id", origin.instanceId},
               {"timestamp_micros", events.front().timestampMicros}};
  // The request's own timestamp covers a receiver that reads only that one: the batch's oldest.
  std::string prefix = head.dump(-1, ' ', false, json::error_handler_t::replace);
  // Overwrites the closing brace of the dumped head with a comma, so the events array continues
  // the same object; `suffix` closes both.
  prefix.back() = ',';
  prefix += "\"events\":[";
  const std::string suffix = "]}";
  std::string list;
  for (const OutboxEvent& event : events) {
    if (batch.events == kMaxEventsPerRequest) break;
    const std::string one = EventJson(event).dump(-1, ' ', false, json::error_handler_t::replace);
    // The exact length the body would have with this event, counting the comma that is needed from
    // the second event on.
    const size_t size = prefix.size() + list.size() + (list.empty() ? 0 : 1) + one.size() + suffix.size();
    // An event that would bring the body to the limit waits for the next batch. The first is
    // exempt, so a non-empty input always yields at least one event and the caller moves forward.
    if (size >= kMaxBodyBytes && batch.events > 0) break;
    if (!list.empty()) list += ',';
    list += one;
    ++batch.events;
  }
  batch.body = prefix + list + suffix;
  return batch;
}

Verdict Judge(const HttpCall::Answer& answer, const std::string& loggableEndpoint) {
  const std::string status = "HTTP " + std::to_string(answer.status);
  // A call that failed is reported by its own error, before its status is looked at.
  if (!answer.error.empty()) return {false, answer.error, {}};
  if (answer.status >= 300 && answer.status < 400)
    return {false,
            loggableEndpoint + " redirected the events (" + status +
                (answer.location.empty() ? "" : " to " + answer.location) +
                "), which the collection service never does: a network's login page or a proxy is in the way",
            {}};
  if (answer.status < 200 || answer.status >= 300) return {false, status + " from " + loggableEndpoint, {}};
  // A 2xx answer with a blank body is the plain success case, and has to be settled before
  // parsing, as empty text is not valid JSON.
  if (answer.body.find_first_not_of(" \t\r\n") == std::string::npos) return {true, {}, {}};
  if (LooksLikeHtml(answer))
    return {false,
            loggableEndpoint + " answered " + status +
                " with an HTML page instead of the collection service's answer: a network's login page or a proxy "
                "is in the way",
            {}};
  const json reply = json::parse(answer.body, nullptr, false);
  if (reply.is_discarded())
    return {false, loggableEndpoint + " answered " + status + " with a body that is not JSON", {}};
  // The validating endpoint lists what it found; an empty list means the events were fine.
  const auto found = reply.find("validationMessages");
  // On a reply that is not an object find gives end(), so any valid JSON counts as delivered.
  // Messages do not change that: the events still count as taken, and the text is only passed on.
  const bool said = found != reply.end() && found->is_array() && !found->empty();
  return {true, {}, said ? found->dump() : ""};
}

}  // namespace platform::analytics::MeasurementProtocol
