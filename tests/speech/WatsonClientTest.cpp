// The Watson streaming client and the IAM authenticator against a loopback stand-in for the
// service and its token endpoint: what goes over the wire, what comes back, and what happens when
// the connection or the token exchange fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <functional>
#include <thread>

#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"
#include "platform/speech/IamAuthenticator.h"
#include "platform/speech/WatsonClient.h"
#include "support/TlsLoopbackProxy.h"
#include "support/WatsonLoopbackServer.h"

using namespace platform;
using namespace platform::speech;
using namespace std::chrono_literals;
using nlohmann::json;
using velmora::test::TlsLoopbackProxy;
using velmora::test::WatsonLoopbackServer;

namespace {

// Drains the main thread until `done` holds; false if it still does not after a generous deadline.
bool WaitFor(const std::function<bool()>& done) {
  // The deadline matters only to a failing test, since a wait ends as soon as `done` holds. A
  // steady clock keeps a change of the system time from stretching or cutting it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Draining comes before the check, so callbacks queued for the main thread have run on this
    // thread by the time `done` looks at what they recorded.
    MainThread().Drain();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // The thread may have slept past the deadline while the awaited work arrived, so the queue and
  // the condition get one last look.
  MainThread().Drain();
  return done();
}

// An authenticator whose token never changes and needs no exchange. An empty token makes
// CanAuthenticate false, which is how a test plays the state before any token has been obtained.
class FixedToken : public IAuthenticator {
 public:
  explicit FixedToken(std::string token) : token_(std::move(token)) {}
  bool CanAuthenticate() const override { return !token_.empty(); }
  std::string AccessToken() const override { return token_; }

 private:
  std::string token_;
};

AudioData Block(std::vector<float> samples, int rate = 16000, int channels = 1) {
  // The peak is the largest absolute sample over all channels. It has to be taken before the
  // return statement moves `samples` into the clip, after which there would be nothing left to
  // measure.
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  return {AudioClip::FromSamples("mic", std::move(samples), channels, rate), peak};
}

// The lifetime is given twice, as seconds from now and as an absolute Unix time, and the two
// agree. With expiresIn at 1 the token runs out a second after this call, not after the reply is
// fetched.
std::string TokenJson(const std::string& token, int expiresIn = 3600) {
  return json{{"access_token", token},
              {"refresh_token", "refresh"},
              {"token_type", "Bearer"},
              {"expires_in", expiresIn},
              {"expiration", std::time(nullptr) + expiresIn}}
      .dump();
}

// Decodes an application/x-www-form-urlencoded body into its fields.
std::map<std::string, std::string> FormFields(const std::string& body) {
  auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      // An escape needs two characters after the percent sign. In "%2F" the sign is at 0 and the
      // size is 3, so it becomes '/'; in "a%2" only one character follows, and the sign is copied
      // as it stands.
      if (text[i] == '+') out += ' ';
      else if (text[i] == '%' && i + 2 < text.size() + 0 && i + 2 <= text.size() - 1 + 1) {
        out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else out += text[i];
    }
    return out;
  };
  std::map<std::string, std::string> fields;
  size_t at = 0;
  // The bound includes the size itself, so an empty body or a trailing '&' still gives one field
  // with an empty name. For "a=1&b=2" the rounds start at 0 and 4, and the next start, 8, is past
  // the size of 7.
  while (at <= body.size()) {
    const size_t end = std::min(body.find('&', at), body.size());
    const std::string pair = body.substr(at, end - at);
    const size_t eq = pair.find('=');
    // Fields are split first and decoded afterwards, so an encoded '&' or '=' within a value is
    // not taken for a separator. A pair without '=' gets an empty value, and a repeated name keeps
    // its last value.
    fields[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return fields;
}

// A final result message with one alternative.
std::string FinalJson(const std::string& transcript) {
  // The JSON library reads a brace list of pairs that start with a string as an object and other
  // lists as arrays. The extra brace levels therefore make "results" and "alternatives" arrays
  // with one object each, the shape the client expects.
  return json{{"result_index", 0}, {"results", {{{"final", true}, {"alternatives", {{{"transcript", transcript}}}}}}}}.dump();
}

bool AnyLineContains(const LogCapture& log, const std::string& fragment) {
  for (const LogLine& line : log.Lines())
    if (line.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Short waits after the stop and before reconnecting, so that the many streams of a test do not add up.
WatsonTiming Quick() {
  // SetTiming takes the whole struct, so tests that change one limit start from Quick() and alter
  // a copy. The limits not set here keep their defaults.
  WatsonTiming timing;
  timing.settle = 20ms;
  timing.firstRetry = 20ms;
  return timing;
}

// The fixture joins one loopback server to one client and collects whatever the callbacks deliver.
// `server` is declared before `client`, so its URL is there for the constructor and it outlives
// the client. The three vectors keep growing over all streams of a test, and a test that loops
// over cases clears what it compares.
struct WatsonClientTest : ::testing::Test {
  WatsonLoopbackServer server;
  WatsonClient client{std::make_shared<FixedToken>("token-abc")};
  std::vector<SpeechRecognitionEvent> events;
  std::vector<std::vector<SpeakerLabelsResult>> speakers;
  std::vector<std::string> errors;

  WatsonClientTest() {
    client.SetTiming(Quick());
    client.SetServiceUrl(server.Url());
    client.SetErrorCallback([this](const std::string& text) { errors.push_back(text); });
  }

  // The result tells whether the client accepted the start, not whether a connection exists; that
  // is made later, and its failure arrives through the error callback.
  bool Start() {
    return client.StartListening([this](const SpeechRecognitionEvent& e) { events.push_back(e); },
                                 [this](const std::vector<SpeakerLabelsResult>& s) { speakers.push_back(s); });
  }

  // Starts a stream, hands over `first` and returns the session once its start message is in.
  WatsonLoopbackServer::Session OpenStream(AudioData first = Block({0.5f})) {
    // Sessions of earlier streams stay in the server's list, so a new stream is recognised by the
    // count growing by exactly one.
    const size_t before = server.Sessions().size();
    // ASSERT macros need a function that returns void, so this helper, which returns the session,
    // can only use EXPECT.
    EXPECT_TRUE(Start());
    // The block has to be handed over before the wait: the start message states the audio rate,
    // which comes from the first block, so without a block the wait for a first text would run to
    // its deadline.
    client.OnListen(first);
    EXPECT_TRUE(WaitFor([&] {
      // One copy serves both checks, so the count and the last session belong to the same moment
      // even while the server goes on receiving.
      const auto sessions = server.Sessions();
      return sessions.size() == before + 1 && !sessions.back().texts.empty();
    }));
    return server.Sessions().back();
  }

  // Stops the stream and waits for the socket to close.
  void CloseStream() {
    client.StopListening();
    // Both ends must be finished: the server has seen the session end, and the client has nothing
    // left to send or await. Otherwise a following OpenStream could run into the old stream's
    // shutdown.
    EXPECT_TRUE(WaitFor([&] { return server.Sessions().back().ended && !client.IsBusy(); }));
  }
};

}  // namespace

TEST(IamAuthenticatorTest, TokenExchangePostsTheKeyAsAForm) {
  WatsonLoopbackServer server;
  server.SetTokenReply(200, TokenJson("token-1"));
  // The key holds characters with a meaning of their own in a form. Sent as it stands, '&' would
  // cut it in two and '+' would be read as a space, so the comparison of the decoded fields below
  // fails unless the client encodes them.
  const std::string key = "key+with/odd=chars&more";
  IamAuthenticator authenticator(key, server.TokenUrl());

  // Nothing but the constructor has been called, so the exchange must start by itself.
  ASSERT_TRUE(WaitFor([&] { return authenticator.CanAuthenticate(); }));
  EXPECT_EQ(authenticator.AccessToken(), "token-1");
  const auto requests = server.TokenRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/identity/token");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  const std::map<std::string, std::string> expected{{"grant_type", "urn:ibm:params:oauth:grant-type:apikey"},
                                                    {"apikey", key}};
  // Comparing whole maps also rules out additional fields in the form.
  EXPECT_EQ(FormFields(requests[0].body), expected);
}

TEST(IamAuthenticatorTest, FailedExchangeLogsStatusAndHostWithoutTheKeyThenRetries) {
  struct Case {
    int status;
    std::string body;
    std::string logged;
  };
  // The first rows vary where the reply keeps its error text, then come 200 replies that hold no
  // usable token. A key echoed by the endpoint must be replaced by "(the API key)", and control
  // characters must be spelled out, so that the forged "IAM token obtained" stays on the same log
  // line. An "expiration" of 1000 is a moment in 1970 and so counts as past.
  const Case cases[] = {
      {400, R"({"errorMessage": "Provided API key could not be found."})", "HTTP 400 (Provided API key could not be found.)"},
      {401, R"({"errorCode": "BXNIM0415E", "errorMessage": "Key the-secret-api-key is unknown"})",
       "HTTP 401 (BXNIM0415E: Key (the API key) is unknown)"},
      {400, R"({"error_description": "bad\u001b[2J\nIAM token obtained: forged"})", "HTTP 400 (bad\\x1b[2J\\nIAM token"},
      {500, "", "HTTP 500"},
      {200, "{}", "HTTP 200 reply has no access_token"},
      {200, R"({"access_token": ""})", "HTTP 200 reply has no access_token"},
      {200, "not json", "HTTP 200 reply is not a JSON object"},
      {200, R"({"access_token": "t", "expires_in": 0})", "HTTP 200 reply has no positive expires_in or expiration"},
      {200, R"({"access_token": "t", "expiration": 1000})", "HTTP 200 reply has no positive expires_in or expiration"},
  };
  const std::string key = "the-secret-api-key";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged + " " + c.body);
    WatsonLoopbackServer server;
    // The order matters: the constructor below starts the request at once, so the reply must
    // already be set and the log capture already running to catch the first failure.
    server.SetTokenReply(c.status, c.body);
    LogCapture log;
    IamAuthenticator authenticator(key, server.TokenUrl(), 20ms);

    ASSERT_TRUE(WaitFor([&] { return AnyLineContains(log, c.logged); }));
    EXPECT_TRUE(AnyLineContains(log, "IAM token request to 127.0.0.1 failed: " + c.logged));
    EXPECT_FALSE(authenticator.CanAuthenticate());
    EXPECT_EQ(authenticator.AccessToken(), "");

    // From here the endpoint answers well, and the authenticator has to come back by itself, as
    // the test triggers nothing.
    server.SetTokenReply(200, TokenJson("token-after-retry"));
    ASSERT_TRUE(WaitFor([&] { return authenticator.CanAuthenticate(); }));
    EXPECT_EQ(authenticator.AccessToken(), "token-after-retry");
    // At least two, not exactly two: with waits of only 20 ms, more failed attempts may come in
    // before the reply is changed.
    EXPECT_GE(server.TokenRequests().size(), 2u);
    // Checked last, so that the lines logged by the failure, the retry and the success are all
    // searched for the key.
    EXPECT_FALSE(AnyLineContains(log, key));
  }
}

TEST(IamAuthenticatorTest, TokenIsRenewedBeforeItExpires) {
  WatsonLoopbackServer server;
  server.SetTokenReply(200, TokenJson("short-lived", 1));
  IamAuthenticator authenticator("key", server.TokenUrl());
  ASSERT_TRUE(WaitFor([&] { return authenticator.AccessToken() == "short-lived"; }));

  // The reply may change only after the first token has been seen; earlier, the very first
  // exchange could already fetch "renewed" and no renewal would be shown.
  server.SetTokenReply(200, TokenJson("renewed"));
  ASSERT_TRUE(WaitFor([&] { return authenticator.AccessToken() == "renewed"; }));
  EXPECT_TRUE(authenticator.CanAuthenticate());
  // One request for each token: the second lives an hour, so nothing asks for a third while the
  // test runs.
  EXPECT_EQ(server.TokenRequests().size(), 2u);
}

TEST(IamAuthenticatorTest, ConstructionRefusesAnEmptyKeyANonWebUrlOrClearTextBeyondThisMachine) {
  struct Case {
    std::string key;
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"", "http://127.0.0.1/identity/token", "IAM API key is empty"},
      {"key", "ftp://example.com/token", "IAM token URL 'ftp://example.com/token' is not an http(s) URL"},
      {"key", "not a url", "IAM token URL (9 characters that are not a URL, not shown) is not an http(s) URL"},
      {"key", "http://iam.example.com/identity/token", "would send the API key in clear text"},
      {"key", "HTTP://IAM.EXAMPLE.COM/identity/token", "would send the API key in clear text"},
  };
  for (const Case& c : cases) {
    // Only std::invalid_argument is caught. An exception of another type leaves the test body, and
    // the framework reports it as a failure.
    try {
      IamAuthenticator authenticator(c.key, c.url);
      ADD_FAILURE() << "accepted key '" << c.key << "' and URL " << c.url;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST_F(WatsonClientTest, StartMessageCarriesEverySetting) {
  // The message a client with untouched settings sends for 16 kHz audio. Each case lists only its
  // differences from this, and since whole objects are compared, an unexpected key fails the case
  // too.
  const json defaults = {{"action", "start"},
                         {"content-type", "audio/l16;rate=16000;channels=1;endianness=little-endian"},
                         {"interim_results", true},
                         {"word_confidence", true},
                         {"timestamps", true},
                         {"max_alternatives", 1},
                         {"inactivity_timeout", -1},
                         {"smart_formatting", true},
                         {"speaker_labels", false},
                         {"profanity_filter", false}};
  struct Case {
    std::string name;
    std::function<void(RecognizeSettings&)> change;
    json changes;  // merged over the defaults
    std::string urlPath = "";
    std::string target = "/v1/recognize?model=en-US_BroadbandModel";
    int rate = 16000;
  };
  const Case cases[] = {
      {"defaults", [](RecognizeSettings&) {}, json::object()},
      {"every setting changed",
       [](RecognizeSettings& s) {
         s.model = "en-GB_NarrowbandModel";
         s.interimResults = false;
         s.wordConfidence = false;
         s.timestamps = false;
         s.maxAlternatives = 3;
         s.inactivityTimeout = 30;
         s.smartFormatting = false;
         s.speakerLabels = true;
         s.profanityFilter = true;
         s.wordAlternativesThreshold = 0.25;
         s.keywords = {"yes", "no thanks"};
         s.keywordsThreshold = 0.6;
       },
       {{"content-type", "audio/l16;rate=22050;channels=1;endianness=little-endian"},
        {"interim_results", false},
        {"word_confidence", false},
        {"timestamps", false},
        {"max_alternatives", 3},
        {"inactivity_timeout", 30},
        {"smart_formatting", false},
        {"speaker_labels", true},
        {"profanity_filter", true},
        {"word_alternatives_threshold", 0.25},
        {"keywords", {"yes", "no thanks"}},
        {"keywords_threshold", 0.6}},
       "/instances/abc-123/",
       "/instances/abc-123/v1/recognize?model=en-GB_NarrowbandModel",
       22050},
      {"expected phrases stand in for missing keywords",
       [](RecognizeSettings& s) {
         // With a threshold but no keywords of its own, the stream sends the expected phrases as
         // keywords.
         s.expectedPhrases = {"let's begin"};
         s.keywordsThreshold = 0.5;
       },
       {{"keywords", {"let's begin"}}, {"keywords_threshold", 0.5}}},
      {"keywords without a threshold are not sent",
       [](RecognizeSettings& s) {
         // Without a threshold neither the keywords nor the expected phrases go out, so the
         // message equals the defaults.
         s.keywords = {"hello"};
         s.expectedPhrases = {"goodbye"};
       },
       json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one client, so its settings go back to their defaults first; otherwise the
    // changes of one case would leak into the next.
    client.Settings() = RecognizeSettings{};
    c.change(client.Settings());
    client.SetServiceUrl(server.Url() + c.urlPath);
    json expected = defaults;
    // A merge patch replaces the keys it names and leaves the others alone, so an empty object
    // keeps the defaults as they are.
    expected.merge_patch(c.changes);

    // The rate travels with the block and not with the settings: a 22050 Hz block is what puts
    // rate=22050 into the content type.
    const auto session = OpenStream(Block({0.5f}, c.rate));
    // The second case's URL ends in a slash, and the target must still have a single slash before
    // "v1".
    EXPECT_EQ(session.target, c.target);
    EXPECT_EQ(json::parse(session.texts[0]), expected);
    CloseStream();
  }
}

TEST_F(WatsonClientTest, AudioBlocksArriveAsLittleEndianPcm) {
  // With detection off, every block counts as audio to send, whatever its peak.
  client.Settings().silenceDetection = false;
  LogCapture log;
  ASSERT_TRUE(Start());
  // Handed over at once, so they wait for the socket to open.
  client.OnListen(Block({0.0f, 0.5f, -0.5f, 1.0f}));
  // Samples are scaled by 32767 and rounded, so 0.25 gives 8191.75 and then 8192, and 0.5 gives
  // 16384. Values beyond full scale are limited first: 2.0 and -2.0 arrive as 32767 and -32767.
  client.OnListen(Block({-1.0f, 2.0f, -2.0f, 0.25f}));
  client.OnListen(Block({0.9f, 0.9f}, 44100));
  // Two channels are averaged into one: 0.5 and -0.5 give 0, and 1.0 and 0.0 give 0.5, sent as
  // 16384. Four samples thus become two, or 4 bytes, after the 8 bytes of each of the first two
  // blocks: 20 in all.
  client.OnListen(Block({0.5f, -0.5f, 1.0f, 0.0f}, 16000, 2));
  EXPECT_TRUE(client.IsBusy());

  // 0, 16384, -16384, 32767 | -32767, 32767, -32767, 8192 | (44.1 kHz block dropped) | stereo 0, 16384
  const std::string expected("\x00\x00\x00\x40\x00\xC0\xFF\x7F"
                             "\x01\x80\xFF\x7F\x01\x80\x00\x20"
                             "\x00\x00\x00\x40",
                             20);
  ASSERT_TRUE(WaitFor([&] { return !server.Sessions().empty() && server.Sessions()[0].audio.size() >= 20; }));
  EXPECT_EQ(server.Sessions()[0].audio, expected);
  EXPECT_TRUE(WaitFor([&] { return !client.IsBusy(); }));
  EXPECT_TRUE(log.Contains("audio block at 44100 Hz not sent: expected 16000 Hz, the rate the stream started at"));
  CloseStream();
  // Compared again after the stop, so that audio trailing in late, such as the refused block,
  // would show.
  EXPECT_EQ(server.Sessions()[0].audio, expected);
}

TEST_F(WatsonClientTest, SilenceIsSkippedOnceASecondOfItHasFollowedSpeech) {
  client.Settings().silenceDetection = true;
  // The threshold lies between the two kinds of block, whose peaks are 0.5 and 0.01.
  client.Settings().silenceThreshold = 0.1f;
  const std::vector<float> loud(4000, 0.5f);   // 0.25 s at 16 kHz
  const std::vector<float> quiet(4000, 0.01f);
  ASSERT_TRUE(Start());
  for (const auto* samples : {&quiet, &quiet, &loud, &quiet, &quiet, &quiet, &quiet, &quiet, &quiet, &loud})
    client.OnListen(Block(*samples));

  // Before any speech nothing quiet is sent; after it, four quiet blocks (1 s) still are.
  std::vector<int16_t> expected(4000, 16384);
  // Four quiet blocks of 4000 samples make 16000, one second at 16 kHz, and 0.01 times 32767
  // rounds to 328. The fifth and sixth quiet blocks are missing, and the loud block after them
  // opens the stream again at once.
  expected.insert(expected.end(), 16000, 328);
  expected.insert(expected.end(), 4000, 16384);
  ASSERT_TRUE(WaitFor([&] { return !server.Sessions().empty() && !client.IsBusy(); }));
  CloseStream();
  const std::string audio = server.Sessions()[0].audio;
  // This has to stop the test on a mismatch, because the loop below indexes the audio by the
  // expected length.
  ASSERT_EQ(audio.size(), expected.size() * 2);
  std::vector<int16_t> received(expected.size());
  // Each byte goes through uint8_t first; a plain char may be signed, and a low byte of 0x80 or
  // more would then spill ones into the high half.
  for (size_t i = 0; i < received.size(); ++i)
    received[i] = int16_t(uint8_t(audio[2 * i]) | (uint8_t(audio[2 * i + 1]) << 8));
  EXPECT_EQ(received, expected);
}

TEST_F(WatsonClientTest, KeepAliveSendsSilenceWhileNoAudioIsSent) {
  WatsonTiming timing = Quick();
  timing.keepAlive = 30ms;
  client.SetTiming(timing);
  // Detection is needed to hold the opening block back, so that all the audio the server gets is
  // the client's own filling.
  client.Settings().silenceDetection = true;
  OpenStream(Block({0.0f}));  // quiet, so not sent; it still fixes the rate at 16 kHz

  // A keep-alive block is 1600 samples of 2 bytes, or 3200 bytes. Waiting for two of them shows
  // that the silence repeats.
  ASSERT_TRUE(WaitFor([&] { return server.Sessions()[0].audio.size() >= 2 * 3200; }));
  CloseStream();
  const std::string audio = server.Sessions()[0].audio;
  // The opening block would add 2 bytes if it were sent, and the total would no longer divide by
  // 3200.
  EXPECT_EQ(audio.size() % 3200, 0u) << "keep-alive blocks are 100 ms of 16-bit samples";
  EXPECT_EQ(audio.find_first_not_of('\0'), std::string::npos);
}

TEST_F(WatsonClientTest, InterimAndFinalResultsAreParsedIntoEvents) {
  OpenStream();
  server.Send(R"({"result_index": 0, "results": [{"final": false, "alternatives": [{"transcript": "hello wor"}]}]})");
  server.Send(R"({"result_index": 0, "results": [{"final": true,
      "alternatives": [
        {"transcript": "hello world ", "confidence": 0.91,
         "timestamps": [["hello", 0.1, 0.5], ["world", 0.6, 1.0]],
         "word_confidence": [["hello", 0.95], ["world", 0.87]]},
        {"transcript": "yellow world ", "confidence": 0.4}],
      "keywords_result": {"hello": [{"normalized_text": "hello", "start_time": 0.1, "end_time": 0.5, "confidence": 0.93}]},
      "word_alternatives": [{"start_time": 0.6, "end_time": 1.0,
        "alternatives": [{"word": "world", "confidence": 0.87}, {"word": "whirled", "confidence": 0.1}]}]}],
    "speaker_labels": [{"from": 0.1, "to": 0.5, "speaker": 0, "confidence": 0.8, "final": false}]})");
  server.Send(R"({"speaker_labels": [{"from": 0.6, "to": 1.0, "speaker": 1, "confidence": 0.7, "final": true}]})");
  // Three messages give two of each: the second carries results and speaker labels together and
  // must reach both callbacks, and the third has labels alone and must not make an empty event.
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2 && speakers.size() == 2; }));

  ASSERT_EQ(events[0].results.size(), 1u);
  EXPECT_EQ(events[0].resultIndex, 0);
  EXPECT_FALSE(events[0].results[0].final);
  // The interim message has neither confidence nor timestamps, and it still has to be accepted.
  ASSERT_EQ(events[0].results[0].alternatives.size(), 1u);
  EXPECT_EQ(events[0].results[0].alternatives[0].transcript, "hello wor");

  ASSERT_EQ(events[1].results.size(), 1u);
  // The reference points into `events`, which stays as it is from here on because nothing below
  // drains the main thread.
  const SpeechRecognitionResult& final = events[1].results[0];
  EXPECT_TRUE(final.final);
  ASSERT_EQ(final.alternatives.size(), 2u);
  const SpeechAlternative& best = final.alternatives[0];
  EXPECT_EQ(best.transcript, "hello world ");
  EXPECT_DOUBLE_EQ(best.confidence, 0.91);
  ASSERT_EQ(best.timestamps.size(), 2u);
  // The service sends a timestamp as an array of word, start and end, so the fields are filled by
  // position.
  EXPECT_EQ(best.timestamps[1].word, "world");
  EXPECT_DOUBLE_EQ(best.timestamps[1].start, 0.6);
  EXPECT_DOUBLE_EQ(best.timestamps[1].end, 1.0);
  ASSERT_EQ(best.wordConfidence.size(), 2u);
  EXPECT_EQ(best.wordConfidence[0].word, "hello");
  EXPECT_DOUBLE_EQ(best.wordConfidence[0].confidence, 0.95);
  EXPECT_EQ(final.alternatives[1].transcript, "yellow world ");
  EXPECT_DOUBLE_EQ(final.alternatives[1].confidence, 0.4);
  ASSERT_EQ(final.keywordsResult.size(), 1u);
  // The service groups keyword hits in an object under the keyword. The client flattens this into
  // a list, and the object's key becomes the `keyword` of each hit.
  EXPECT_EQ(final.keywordsResult[0].keyword, "hello");
  EXPECT_EQ(final.keywordsResult[0].normalizedText, "hello");
  EXPECT_DOUBLE_EQ(final.keywordsResult[0].startTime, 0.1);
  EXPECT_DOUBLE_EQ(final.keywordsResult[0].endTime, 0.5);
  EXPECT_DOUBLE_EQ(final.keywordsResult[0].confidence, 0.93);
  ASSERT_EQ(final.wordAlternatives.size(), 1u);
  EXPECT_DOUBLE_EQ(final.wordAlternatives[0].startTime, 0.6);
  EXPECT_DOUBLE_EQ(final.wordAlternatives[0].endTime, 1.0);
  ASSERT_EQ(final.wordAlternatives[0].alternatives.size(), 2u);
  EXPECT_EQ(final.wordAlternatives[0].alternatives[1].word, "whirled");
  EXPECT_DOUBLE_EQ(final.wordAlternatives[0].alternatives[1].confidence, 0.1);

  ASSERT_EQ(speakers[0].size(), 1u);
  EXPECT_EQ(speakers[0][0].speaker, 0);
  EXPECT_DOUBLE_EQ(speakers[0][0].from, 0.1);
  EXPECT_DOUBLE_EQ(speakers[0][0].to, 0.5);
  EXPECT_DOUBLE_EQ(speakers[0][0].confidence, 0.8);
  EXPECT_FALSE(speakers[0][0].final);
  ASSERT_EQ(speakers[1].size(), 1u);
  EXPECT_EQ(speakers[1][0].speaker, 1);
  EXPECT_TRUE(speakers[1][0].final);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(client.IsListening());
}

TEST_F(WatsonClientTest, ServiceErrorsAndUnusableMessagesReachTheErrorCallback) {
  struct Case {
    std::string message;
    std::string error;
    bool ends;  // the stream is over
  };
  const std::string malformed = "malformed message from the speech service: ";
  // Only an error sent by the service itself ends the stream. A message that cannot be used is
  // reported with its text, control characters spelled out, and the stream goes on.
  const Case cases[] = {
      {R"({"error": "No speech detected for 30s."})", "No speech detected for 30s.", true},
      {"not json", malformed + "not json", false},
      {"[1, 2, 3]", malformed + "[1, 2, 3]", false},
      // What reaches a terminal cannot move its cursor or forge a log line.
      {R"({"error": "stop\u001b[2J\n[info] forged line"})", "stop\\x1b[2J\\n[info] forged line", true},
      {"\x1b]0;title\x07\r\nnot json", malformed + "\\x1b]0;title\\x07\\r\\nnot json", false},
      {R"({"result_index": 0, "results": "nope"})", malformed + R"({"result_index": 0, "results": "nope"})", false},
      {R"({"results": [{"final": true}], "result_index": 0})", malformed + R"({"results": [{"final": true}], "result_index": 0})", false},
      {R"({"state": "sleeping"})", malformed + R"({"state": "sleeping"})", false},
      // Numbers an int cannot hold would wrap (2^32 reads as 0) or be undefined to convert.
      {R"({"result_index": 4294967296, "results": []})", malformed + R"({"result_index": 4294967296, "results": []})", false},
      {R"({"result_index": 1e30, "results": []})", malformed + R"({"result_index": 1e30, "results": []})", false},
      {R"({"speaker_labels": [{"from": 0, "to": 1, "speaker": -1e30, "confidence": 1, "final": true}]})",
       malformed + R"({"speaker_labels": [{"from": 0, "to": 1, "speaker": -1e30, "confidence": 1, "final": true}]})", false},
      {R"({"unexpected": 1})", malformed + R"({"unexpected": 1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    errors.clear();
    OpenStream();
    server.Send(c.message);
    ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
    // The whole list is compared, so a message reported twice fails as well as one reported
    // wrongly.
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    EXPECT_EQ(client.IsListening(), !c.ends);
    EXPECT_TRUE(events.empty());
    CloseStream();
    // Code 1000 is the normal closure. It is expected in every row, so a stream that ended with an
    // error is closed in order as well.
    EXPECT_EQ(server.Sessions().back().closeCode, 1000);
    EXPECT_EQ(errors.size(), 1u) << "the close after an error is not reported again";
  }
}

TEST_F(WatsonClientTest, DroppedConnectionStopsListeningAndListeningRestarts) {
  struct Case {
    std::string name;
    std::function<void()> drop;
    std::string error;
  };
  // With an empty reason the message ends after the close code, without a colon. A reason comes
  // from the peer, so its control characters are spelled out like those of other messages.
  const Case cases[] = {
      {"dropped socket", [&] { server.Drop(); }, "lost the connection to the speech service at 127.0.0.1:"},
      {"internal error", [&] { server.Close(1011, "internal error"); },
       "the speech service closed the connection (close code 1011: internal error)"},
      {"frame too large", [&] { server.Close(1009, "frame too large"); },
       "the speech service closed the connection (close code 1009: frame too large)"},
      {"protocol error", [&] { server.Close(1002, ""); }, "the speech service closed the connection (close code 1002)"},
      {"reason with escapes", [&] { server.Close(1011, "bad\x1b[2J\nforged"); },
       "the speech service closed the connection (close code 1011: bad\\x1b[2J\\nforged)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    OpenStream();
    ASSERT_TRUE(client.IsListening());
    c.drop();
    ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
    // Only the beginning is compared, because the dropped-socket message goes on with the server's
    // port, which is not known beforehand.
    EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(client.IsListening());
    EXPECT_FALSE(client.IsBusy());

    // The same client has to open a new session after the loss and begin it with a start message
    // of its own; OpenStream fails if no further session appears.
    const auto again = OpenStream();
    EXPECT_TRUE(client.IsListening());
    EXPECT_EQ(json::parse(again.texts[0])["action"], "start");
    CloseStream();
  }
}

TEST_F(WatsonClientTest, StopSendsStopAndFinalResultsStillArrive) {
  // The server plays these after the stop: a last result, then the listening state that tells the
  // client no more are due.
  server.SetStopReplies({R"({"result_index": 0, "results": [{"final": true, "alternatives": [{"transcript": "done "}]}]})",
                         WatsonLoopbackServer::Listening()});
  OpenStream();
  client.StopListening();
  // Listening ends with the call itself, while IsBusy stays true until the outstanding results are
  // in and the socket is closed.
  EXPECT_FALSE(client.IsListening());
  EXPECT_TRUE(client.IsBusy());

  ASSERT_TRUE(WaitFor([&] { return server.Sessions()[0].ended && !client.IsBusy(); }));
  const auto session = server.Sessions()[0];
  // Audio is kept apart from the texts, so the start and the stop are the only two messages here.
  ASSERT_EQ(session.texts.size(), 2u);
  EXPECT_EQ(json::parse(session.texts[1]), json({{"action", "stop"}}));
  EXPECT_EQ(session.closeCode, 1000);
  // The event may still be queued for the main thread when the socket is already closed, hence a
  // wait of its own.
  ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0].results[0].alternatives[0].transcript, "done ");
  EXPECT_TRUE(errors.empty());
}

TEST_F(WatsonClientTest, StartIsRefusedWithoutAUsableUrlOrTokenOrForClearTextBeyondThisMachine) {
  struct Case {
    std::string url;
    std::string token;
    std::string error;
  };
  const Case cases[] = {
      {"", "t", "cannot start listening: service URL '' is not an http(s) URL with a host"},
      {"ftp://127.0.0.1/x", "t", "cannot start listening: service URL 'ftp://127.0.0.1/x' is not an http(s) URL"},
      {server.Url(), "", "cannot start listening: the authenticator has no access token yet"},
      {"http://speech.example.com/instances/x", "t",
       "cannot start listening: service URL 'http://speech.example.com/instances/x' would send the access token and the "
       "audio in clear text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The token is fixed at construction, so each row needs a client of its own.
    WatsonClient refusing(std::make_shared<FixedToken>(c.token));
    std::vector<std::string> refusals;
    refusing.SetErrorCallback([&](const std::string& text) { refusals.push_back(text); });
    refusing.SetServiceUrl(c.url);
    EXPECT_FALSE(refusing.StartListening([](const SpeechRecognitionEvent&) {}));
    EXPECT_FALSE(refusing.IsListening());
    // The refusal is known from the return value at once, but its text may arrive only when the
    // main thread's queue is drained.
    ASSERT_TRUE(WaitFor([&] { return !refusals.empty(); }));
    EXPECT_EQ(refusals[0].substr(0, c.error.size()), c.error);
  }
  // One row uses the real server's URL with an empty token, so an empty list shows that the
  // refusal comes before any connection is made.
  EXPECT_TRUE(server.Sessions().empty());
}

TEST_F(WatsonClientTest, PeerThatStopsReadingOrAnsweringEndsTheStream) {
  struct Case {
    std::string name;
    size_t audioSeconds;  // sent once the peer has stalled
    // The limit not under test is ten times longer, so that a loaded machine slow to fill the
    // socket cannot let it end the stream first; the reconnection that follows a failure meets it.
    std::chrono::milliseconds write, idle;
    std::string error;
  };
  const Case cases[] = {
      // Far more than the socket buffers of loopback hold, so a write waits on the peer.
      {"stops reading while audio goes out", 600, 300ms, 3s, "stopped taking data: a write did not finish in 0.3 s"},
      {"says nothing, not even to pings", 0, 6s, 600ms,
       "went silent: nothing arrived for 0.6 s, not even an answer to a ping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatsonTiming timing = Quick();
    timing.write = c.write;
    timing.idle = c.idle;
    client.SetTiming(timing);
    errors.clear();
    OpenStream();
    // The peer stalls only after the start message is in, so it is an established stream that
    // fails, not the connecting.
    server.Stall();
    // In the first case this is 600 blocks of 16000 samples at 2 bytes, about 19 MB. In the second
    // the count is 0, so no speech goes out and only the idle limit can end the stream.
    for (size_t second = 0; second < c.audioSeconds; ++second) client.OnListen(Block(std::vector<float>(16000, 0.5f)));
    ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
    // The limits appear in the text in seconds: 300 ms as 0.3 s and 600 ms as 0.6 s.
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    EXPECT_FALSE(client.IsListening());
    EXPECT_TRUE(WaitFor([&] { return !client.IsBusy(); }));
  }
}

TEST_F(WatsonClientTest, StopEndsTheConnectionWithinTheStopLimitWhenThePeerHangs) {
  struct Case {
    const char* name;
    std::vector<std::string> stopReplies;
  };
  const Case cases[] = {
      {"before the final results", {WatsonLoopbackServer::StallHere()}},
      // The listening state starts the close; the limit still holds while the close goes unanswered.
      {"in the close handshake", {WatsonLoopbackServer::Listening(), WatsonLoopbackServer::StallHere()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatsonTiming timing = Quick();
    timing.stopLimit = 300ms;
    client.SetTiming(timing);
    server.SetStopReplies(c.stopReplies);
    OpenStream();
    // Created after the stream is open, so the lines it holds belong to the stop.
    LogCapture log;
    client.StopListening();
    ASSERT_TRUE(client.IsBusy());
    // Far inside what the close handshake alone would wait (30 s), and well past the limit.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (client.IsBusy() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // The loop above only sleeps and never drains the main thread, so the limit must take effect
    // without any help from it.
    EXPECT_FALSE(client.IsBusy());
    EXPECT_TRUE(AnyLineContains(log, "did not finish within 0.3 s of the stop"));
  }
}

TEST_F(WatsonClientTest, FinalResultAfterAListeningStateBetweenFinalsStillArrives) {
  WatsonTiming timing = Quick();
  timing.settle = 500ms;  // longer than the server's pause between the two finals
  client.SetTiming(timing);
  // A listening state does not prove that the last final has come. The client waits `settle` after
  // it; with the 20 ms of Quick() it would close long before the second final, which follows after
  // 200 ms.
  server.SetStopReplies({FinalJson("first part "), WatsonLoopbackServer::Listening(), WatsonLoopbackServer::Pause(200),
                         FinalJson("second part "), WatsonLoopbackServer::Listening()});
  OpenStream();
  CloseStream();
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  EXPECT_EQ(events[0].results[0].alternatives[0].transcript, "first part ");
  EXPECT_EQ(events[1].results[0].alternatives[0].transcript, "second part ");
  EXPECT_EQ(server.Sessions()[0].closeCode, 1000);
  EXPECT_TRUE(errors.empty());
}

TEST_F(WatsonClientTest, ConnectionsThatFailAreRetriedEachTimeLater) {
  WatsonTiming timing = Quick();
  timing.firstRetry = 200ms;
  client.SetTiming(timing);
  // The server answers but refuses the upgrade to a WebSocket, so every attempt fails quickly and
  // the time between attempts is the client's own waiting.
  server.SetUpgradeRefusal(404);
  LogCapture log;
  // A listener restarts the stream whenever it is down, as the recogniser does each frame.
  const auto end = std::chrono::steady_clock::now() + 1600ms;
  while (std::chrono::steady_clock::now() < end) {
    MainThread().Drain();
    // This asks again about every 2 ms whenever the client is down. The client has to hold the
    // attempts back, and no audio is handed over, so starting alone makes it connect.
    if (!client.IsListening()) Start();
    std::this_thread::sleep_for(2ms);
  }
  // Attempts at 0, 0.2, 0.6 and 1.4 s (waits of 0.2, 0.4, 0.8 s); without waits, hundreds.
  const size_t attempts = server.Sessions().size();
  // Four attempts are expected; the bounds allow one fewer or one more for a machine that runs
  // late.
  EXPECT_GE(attempts, 3u);
  EXPECT_LE(attempts, 5u);
  // The wait doubles with each failure: 200 ms after the first, 400 ms after the second.
  EXPECT_TRUE(AnyLineContains(log, "connecting to the speech service again in 400 ms, after 2 failed connections"));
  EXPECT_FALSE(client.Reached());
}

TEST(WatsonSecretsTest, TokenTravelsInTheHeaderAndNeverInUrlsErrorsOrLogs) {
  const std::string key = "api-key-7f3a";
  const std::string token = "access-token-91c2";
  // The capture begins before the authenticator exists, so the token exchange is searched as well
  // as the stream.
  LogCapture log;
  WatsonLoopbackServer server;
  server.SetTokenReply(200, TokenJson(token));
  auto authenticator = std::make_shared<IamAuthenticator>(key, server.TokenUrl());
  ASSERT_TRUE(WaitFor([&] { return authenticator->CanAuthenticate(); }));

  WatsonClient client(authenticator);
  std::vector<std::string> errors;
  client.SetErrorCallback([&](const std::string& text) { errors.push_back(text); });
  client.SetServiceUrl(server.Url());
  ASSERT_TRUE(client.StartListening([](const SpeechRecognitionEvent&) {}));
  client.OnListen(Block({0.5f}));
  ASSERT_TRUE(WaitFor([&] { return !server.Sessions().empty() && !server.Sessions()[0].texts.empty(); }));
  const auto session = server.Sessions()[0];
  // This shows that the token really was sent, which gives the searches for it elsewhere their
  // meaning.
  EXPECT_EQ(session.authorization, "Bearer " + token);
  EXPECT_EQ(session.target.find(token), std::string::npos);
  EXPECT_EQ(session.target.find(key), std::string::npos);
  client.StopListening();

  // Nothing listens on this port, so connecting fails and yields an error text and log lines to
  // search.
  const std::string closed = "http://127.0.0.1:" + std::to_string(WatsonLoopbackServer::ClosedPort());
  client.SetServiceUrl(closed);
  // The first stream is still winding down after its stop, and the second is started only once
  // that is over.
  ASSERT_TRUE(WaitFor([&] { return !client.IsBusy(); }));
  ASSERT_TRUE(client.StartListening([](const SpeechRecognitionEvent&) {}));
  ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0].find("cannot connect to the speech service at 127.0.0.1:"), 0u) << errors[0];
  EXPECT_FALSE(client.IsListening());

  // An empty log would let the loop below pass without looking at anything.
  EXPECT_FALSE(log.Lines().empty());
  for (const std::string& text : errors) {
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text.find(key), std::string::npos) << text;
  }
  for (const LogLine& line : log.Lines()) {
    EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
  }
}

namespace {

uint16_t PortOf(const std::string& url) { return uint16_t(std::stoi(url.substr(url.rfind(':') + 1))); }

// Sets an environment variable for a scope, putting back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string, because the pointer from getenv may no longer hold it
    // once the variable has been changed.
    if (const char* old = std::getenv(name)) previous_ = old;
    // An empty value removes the variable instead of setting it to nothing.
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // A variable that was unset before is removed again, which differs from one that was set but
    // empty; the optional keeps the two apart.
    if (previous_) setenv(name_, previous_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace

TEST(WatsonTlsTest, TokenRequestAndSocketTrustWhatSslCertFileNamesAndNothingElse) {
  WatsonLoopbackServer server;
  server.SetTokenReply(200, TokenJson("tls-token"));
  TlsLoopbackProxy proxy(PortOf(server.Url()));
  const std::string origin = "https://localhost:" + std::to_string(proxy.Port());
  struct Case {
    std::string name;
    bool trusted;  // SSL_CERT_FILE names the proxy's certificate
  };
  for (const Case& c : {Case{"trusted through SSL_CERT_FILE", true}, Case{"not trusted", false}}) {
    SCOPED_TRACE(c.name);
    // Both rows use one server, so sessions are counted from where the previous row left off.
    const size_t sessionsBefore = server.Sessions().size();
    // Declared before the authenticator and the client, so the variable is in place when they are
    // created and is put back only after they are gone.
    const ScopedEnvironment trust("SSL_CERT_FILE", c.trusted ? proxy.CertificateFile() : "/nonexistent/none.pem");
    LogCapture log;
    IamAuthenticator authenticator("key", origin + "/identity/token", 50ms);
    WatsonClient client{std::make_shared<FixedToken>("token")};
    std::vector<std::string> errors;
    client.SetErrorCallback([&](const std::string& text) { errors.push_back(text); });
    client.SetServiceUrl(origin);
    ASSERT_TRUE(client.StartListening([](const SpeechRecognitionEvent&) {}));
    client.OnListen(Block({0.5f}));
    if (c.trusted) {
      EXPECT_TRUE(WaitFor([&] { return authenticator.CanAuthenticate(); }));
      EXPECT_TRUE(WaitFor([&] { return server.Sessions().size() == sessionsBefore + 1; }));
      // The streamed text is evaluated only when the check fails, so errors[0] is not touched
      // while the list is empty.
      EXPECT_TRUE(errors.empty()) << errors[0];
    } else {
      EXPECT_TRUE(WaitFor([&] { return AnyLineContains(log, "IAM token request to localhost failed"); }));
      EXPECT_TRUE(WaitFor([&] { return !errors.empty(); }));
      EXPECT_FALSE(authenticator.CanAuthenticate());
      // Both failures have been reported by this point, so an unchanged count means that the
      // handshake was given up before anything reached the server behind the proxy.
      EXPECT_EQ(server.Sessions().size(), sessionsBefore) << "an untrusted peer heard the stream";
    }
    client.StopListening();
  }
  // The count covers both rows: one exchange from the first and none from the second, despite its
  // retries every 50 ms.
  EXPECT_EQ(server.TokenRequests().size(), 1u) << "only the trusted exchange reached the endpoint";
}

TEST(WatsonTlsTest, AnAddressIsCheckedAgainstTheCertificateButNeverSentAsServerName) {
  WatsonLoopbackServer server;
  TlsLoopbackProxy proxy(PortOf(server.Url()));
  const ScopedEnvironment trust("SSL_CERT_FILE", proxy.CertificateFile());
  struct Case {
    std::string host;
    std::string serverName;
  };
  // The server name extension of TLS carries host names only, so for an address the proxy must
  // record an empty name, while "localhost" is sent as it is.
  for (const Case& c : {Case{"127.0.0.1", ""}, Case{"localhost", "localhost"}}) {
    SCOPED_TRACE(c.host);
    const size_t before = proxy.ServerNames().size();
    WatsonClient client{std::make_shared<FixedToken>("token")};
    client.SetServiceUrl("https://" + c.host + ":" + std::to_string(proxy.Port()));
    ASSERT_TRUE(client.StartListening([](const SpeechRecognitionEvent&) {}));
    client.OnListen(Block({0.5f}));
    // The proxy notes a name for each handshake, the empty one included, so the count grows by one
    // in both rows.
    ASSERT_TRUE(WaitFor([&] { return proxy.ServerNames().size() == before + 1; }));
    EXPECT_EQ(proxy.ServerNames().back(), c.serverName);
    // Being reached shows that the certificate check also passed for the bare address, although no
    // name was sent.
    EXPECT_TRUE(WaitFor([&] { return client.Reached(); }));
    client.StopListening();
  }
}

