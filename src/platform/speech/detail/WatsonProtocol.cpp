/*
 * Translates between the client's settings and samples and the messages of the speech service,
 * without touching a socket. Outgoing, it turns a service URL into host, port and request target,
 * settings into the JSON start message, and float samples into bytes. Incoming, ParseMessage()
 * parses the JSON and Decode() sorts it into one kind, filling results through the small Parse
 * functions. Those throw on a missing or mistyped field, and ParseMessage() turns the exception
 * into a Malformed message. Server text meant for logs and errors goes through EscapeServerText()
 * first.
 */
#include "platform/speech/detail/WatsonProtocol.h"

#include <boost/asio/ip/address.hpp>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <climits>
#include <memory>
#include <stdexcept>

#include "platform/audio/Resampler.h"
#include "platform/core/JsonInput.h"

namespace platform::speech::detail {
namespace {

using nlohmann::json;

// Longest part of an unusable message quoted back in an error text.
constexpr size_t kQuotedMessageLimit = 200;

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes. The
// loop variable is unsigned because isalnum() and the table lookups need values from 0 to 255.
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += char(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Returns an empty string both for a part the URL lacks and for an error. libcurl allocates the
// value, so it is copied and then released with curl_free().
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

// Keywords go out only with a threshold, which the service requires alongside them; the phrases
// the application expects stand in when no keywords are configured.
void AddKeywords(const RecognizeSettings& settings, json& start) {
  if (!settings.keywordsThreshold) return;
  const std::vector<std::string>& words = settings.keywords.empty() ? settings.expectedPhrases : settings.keywords;
  if (words.empty()) return;
  start["keywords"] = words;
  start["keywords_threshold"] = *settings.keywordsThreshold;
}

// The transcript is required and throws when missing; a missing confidence reads as 0, and missing
// lists stay empty.
SpeechAlternative ParseAlternative(const json& in) {
  SpeechAlternative out;
  out.transcript = in.at("transcript").get<std::string>();
  out.confidence = in.value("confidence", 0.0);
  // Each entry is itself an array of word, start and end, such as ["hello", 0.5, 0.9]; at() throws
  // if one is too short.
  for (const json& t : in.value("timestamps", json::array()))
    out.timestamps.push_back({t.at(0).get<std::string>(), t.at(1).get<double>(), t.at(2).get<double>()});
  for (const json& c : in.value("word_confidence", json::array()))
    out.wordConfidence.push_back({c.at(0).get<std::string>(), c.at(1).get<double>()});
  return out;
}

// The input maps each keyword to a list of matches. The list is flattened, so a keyword heard
// twice gives two entries with the same name.
std::vector<KeywordResult> ParseKeywords(const json& in) {
  std::vector<KeywordResult> out;
  for (const auto& [keyword, matches] : in.items()) {
    for (const json& m : matches) {
      out.push_back({keyword, m.at("normalized_text").get<std::string>(), m.at("start_time").get<double>(),
                     m.at("end_time").get<double>(), m.at("confidence").get<double>()});
    }
  }
  return out;
}

std::vector<WordAlternativeResult> ParseWordAlternatives(const json& in) {
  std::vector<WordAlternativeResult> out;
  for (const json& span : in) {
    WordAlternativeResult result{span.at("start_time").get<double>(), span.at("end_time").get<double>(), {}};
    for (const json& a : span.at("alternatives"))
      result.alternatives.push_back({a.at("word").get<std::string>(), a.at("confidence").get<double>()});
    out.push_back(std::move(result));
  }
  return out;
}

// "final" and "alternatives" have to be present; the keyword and word-alternative parts may be
// missing.
SpeechRecognitionResult ParseResult(const json& in) {
  SpeechRecognitionResult out;
  out.final = in.at("final").get<bool>();
  for (const json& a : in.at("alternatives")) out.alternatives.push_back(ParseAlternative(a));
  if (in.contains("keywords_result")) out.keywordsResult = ParseKeywords(in.at("keywords_result"));
  if (in.contains("word_alternatives")) out.wordAlternatives = ParseWordAlternatives(in.at("word_alternatives"));
  return out;
}

// A field that holds an int: a fraction or a number beyond an int (which would wrap, or be undefined
// when converted) makes the message unusable.
int IntField(const json& value) {
  if (!platform::IsIntegerIn(value, INT_MIN, INT_MAX)) throw std::invalid_argument("expected an integer");
  return value.get<int>();
}

std::vector<SpeakerLabelsResult> ParseSpeakers(const json& in) {
  std::vector<SpeakerLabelsResult> out;
  for (const json& s : in) {
    out.push_back({s.at("from").get<double>(), s.at("to").get<double>(), IntField(s.at("speaker")),
                   s.at("confidence").get<double>(), s.at("final").get<bool>()});
  }
  return out;
}

// The order of the tests decides the kind when a message has several known fields: an error wins
// over everything, then the state, results, speaker labels and warnings.
WatsonMessage Decode(const json& message) {
  WatsonMessage out;
  if (message.contains("error")) {
    out.kind = WatsonMessage::Kind::Error;
    out.text = EscapeServerText(message.at("error").get<std::string>());
    return out;
  }
  if (message.contains("state")) {
    if (message.at("state").get<std::string>() != "listening") throw std::invalid_argument("unknown state");
    out.kind = WatsonMessage::Kind::Listening;
    return out;
  }
  // Read ahead of the results because one message can hold both; its kind is then Results and the
  // labels travel along in speakers.
  if (message.contains("speaker_labels")) out.speakers = ParseSpeakers(message.at("speaker_labels"));
  if (message.contains("results")) {
    out.kind = WatsonMessage::Kind::Results;
    out.event.resultIndex = IntField(message.at("result_index"));
    for (const json& r : message.at("results")) out.event.results.push_back(ParseResult(r));
    return out;
  }
  if (message.contains("speaker_labels")) {
    out.kind = WatsonMessage::Kind::Speakers;
    return out;
  }
  if (message.contains("warnings")) {
    out.kind = WatsonMessage::Kind::Warning;
    // Warnings are quoted as JSON whatever their shape. The replace handler substitutes invalid
    // UTF-8, on which dump() would throw by default.
    out.text = EscapeServerText(message.at("warnings").dump(-1, ' ', false, json::error_handler_t::replace));
    return out;
  }
  // Ends up as a Malformed message in ParseMessage().
  throw std::invalid_argument("no known field");
}

}  // namespace

std::optional<WatsonEndpoint> RecognizeEndpoint(const std::string& serviceUrl, const RecognizeSettings& settings) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // No flags are passed, so libcurl does not guess a scheme: a URL without one is rejected.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, serviceUrl.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
  if (scheme != "https" && scheme != "http") return std::nullopt;
  WatsonEndpoint endpoint;
  endpoint.secure = scheme == "https";
  endpoint.host = UrlPart(url.get(), CURLUPART_HOST);
  // libcurl returns an IPv6 host in brackets, while the resolver and the certificate check take
  // the bare address.
  if (endpoint.host.size() > 2 && endpoint.host.front() == '[' && endpoint.host.back() == ']')
    endpoint.host = endpoint.host.substr(1, endpoint.host.size() - 2);
  if (endpoint.host.empty()) return std::nullopt;
  // The flag fills in 443 or 80 when the URL names no port, so stoi() gets a number. libcurl
  // refuses ports above 65535, so the value fits.
  endpoint.port = uint16_t(std::stoi(UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)));
  // Only the path is taken over; a query in the service URL is dropped. Path "/api/" with model "a
  // b" gives "/api/v1/recognize?model=a%20b".
  std::string path = UrlPart(url.get(), CURLUPART_PATH);
  while (!path.empty() && path.back() == '/') path.pop_back();
  endpoint.target = path + "/v1/recognize?model=" + PercentEncode(settings.model);
  return endpoint;
}

// Takes the address with or without brackets. The error_code overload reports a host name as an
// error instead of throwing.
bool IsIpAddress(const std::string& host) {
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  boost::system::error_code error;
  boost::asio::ip::make_address(bare, error);
  return !error;
}

// Judges the text alone, without a lookup: "localhost" in any letter case or a loopback address.
// Any other name gives false, even if it would resolve to this machine.
bool IsLoopbackHost(const std::string& host) {
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  for (char& c : bare) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (bare == "localhost") return true;
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(bare, error);
  return !error && address.is_loopback();
}

// Makes control characters visible so that server text cannot break up a log line or steer a
// terminal. Other bytes, backslashes included, pass unchanged, so the result is for reading and
// not for decoding back.
std::string EscapeServerText(std::string_view text, size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The limit counts input bytes; the escaped text may be longer.
  const std::string_view shown = text.substr(0, limit);
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    // C1 controls (U+0080..U+009F, among them the one-byte escape introducer) arrive as C2 80..9F.
    const bool c1 = c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(shown[i + 1]) <= 0x9F;
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      // The two halves of the byte give the digits: 0x1B becomes \x1b.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c1) {
      const auto next = static_cast<unsigned char>(shown[++i]);
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 15];
    } else {
      out += char(c);
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

// User name, password, query and fragment are left out, since they may hold credentials.
std::string LoggableUrl(const std::string& url) {
  if (url.empty()) return "''";
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  const bool ok = parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                  !UrlPart(parsed.get(), CURLUPART_HOST).empty();
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string here.
  std::string shown;
  // What cannot be parsed might have a secret anywhere in it, so just its length is given.
  if (!ok) {
    shown.append("(").append(std::to_string(url.size())).append(" characters that are not a URL, not shown)");
    return shown;
  }
  // Without the default-port flag this is empty unless the URL itself names a port.
  const std::string port = UrlPart(parsed.get(), CURLUPART_PORT);
  shown.append("'").append(UrlPart(parsed.get(), CURLUPART_SCHEME)).append("://");
  shown.append(UrlPart(parsed.get(), CURLUPART_HOST));
  if (!port.empty()) shown.append(":").append(port);
  shown.append(UrlPart(parsed.get(), CURLUPART_PATH)).append("'");
  return shown;
}

// The content type has to agree with what PcmBytes() produces, and sampleRate with the rate of the
// samples sent, as the bytes themselves carry no format.
std::string StartMessage(const RecognizeSettings& settings, int sampleRate) {
  json start = {
      {"action", "start"},
      {"content-type", "audio/l16;rate=" + std::to_string(sampleRate) + ";channels=1;endianness=little-endian"},
      {"interim_results", settings.interimResults},
      {"word_confidence", settings.wordConfidence},
      {"timestamps", settings.timestamps},
      {"max_alternatives", settings.maxAlternatives},
      {"inactivity_timeout", settings.inactivityTimeout},
      {"smart_formatting", settings.smartFormatting},
      {"speaker_labels", settings.speakerLabels},
      {"profanity_filter", settings.profanityFilter},
  };
  // An unset threshold leaves the key out altogether instead of sending a null.
  if (settings.wordAlternativesThreshold) start["word_alternatives_threshold"] = *settings.wordAlternativesThreshold;
  AddKeywords(settings, start);
  return start.dump();
}

std::string StopMessage() { return json{{"action", "stop"}}.dump(); }

std::string PcmBytes(std::span<const float> samples) {
  std::vector<int16_t> pcm;
  AppendInt16(samples, pcm);
  std::string bytes;
  bytes.reserve(pcm.size() * 2);
  for (int16_t value : pcm) {
    // Going through an unsigned value and shifts gives little-endian bytes on any host: -2 is
    // 0xFFFE and goes out as FE FF.
    const auto bits = uint16_t(value);
    bytes += char(bits & 0xff);
    bytes += char(bits >> 8);
  }
  return bytes;
}

// Bad input does not throw out of here: invalid JSON, a value that is not an object and a field of
// the wrong type all come back as Malformed with a quotable text.
WatsonMessage ParseMessage(const std::string& text) {
  try {
    json message;
    platform::JsonProblem problem;
    if (!platform::ParseJsonInput(text, message, problem) || !message.is_object()) return {WatsonMessage::Kind::Malformed, {}, {}, MalformedText(text)};
    return Decode(message);
  } catch (const std::exception&) {
    return {WatsonMessage::Kind::Malformed, {}, {}, MalformedText(text)};
  }
}

// A message of 5000 bytes is quoted by its first 200, escaped and followed by "...".
std::string MalformedText(const std::string& message) {
  return "malformed message from the speech service: " + EscapeServerText(message, kQuotedMessageLimit);
}

}  // namespace platform::speech::detail
