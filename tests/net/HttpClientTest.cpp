#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/LoopbackHttpServer.h"
#include "platform/core/MainThreadQueue.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using velmora::test::LoopbackHttpServer;
using namespace std::chrono_literals;

constexpr auto kDeadline = 20s;

bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Drains the main-thread queue, as the engine does between frames, until `request` is done.
bool Await(const std::shared_ptr<HttpRequest>& request) {
  return WaitUntil([&] {
    MainThread().Drain();
    return request->IsDone();
  });
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> AsBytes(std::string_view text) { return {text.begin(), text.end()}; }

// A mono 16-bit PCM WAV file at 8000 Hz holding `samples`.
std::string MonoWav(const std::vector<int16_t>& samples) {
  std::string out;
  const auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  };
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  out += "RIFF";
  put(36 + dataBytes, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);
  put(8000, 4);
  put(16000, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(dataBytes, 4);
  for (int16_t s : samples) put(uint16_t(s), 2);
  return out;
}

class HttpClientTest : public testing::Test {
 protected:
  void SetUp() override {
    MainThread().Drain();
    dir_ = fs::temp_directory_path() / ("velmora_http_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    HttpClient::SetTimeout(defaultTimeout_);
    fs::remove_all(dir_);
  }

  fs::path Write(const std::string& name, const std::string& contents) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  fs::path dir_;
  LoopbackHttpServer server_;
  const std::chrono::milliseconds defaultTimeout_ = HttpClient::Timeout();
};

TEST_F(HttpClientTest, LocalFileIsReadWhicheverWayItIsNamed) {
  const std::string contents = "[\"hello\", \"goodbye\"]";
  const fs::path path = Write("words.json", contents);
  const fs::path spaced = Write("my words.json", contents);
  const std::string urls[] = {
      path.string(),
      fs::relative(path, fs::current_path()).string(),
      "file://" + path.string(),
      "file://localhost" + path.string(),
      "file://" + path.string() + "?v=2",
      "file://" + (dir_ / "my%20words.json").string(),
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const auto request = HttpClient::Get(url);
    ASSERT_TRUE(Await(request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Url(), url);
    EXPECT_EQ(request->Text(), contents);
    EXPECT_EQ(request->Bytes(), AsBytes(contents));
    EXPECT_EQ(request->ResponseCode(), 0);
  }
}

TEST_F(HttpClientTest, LoopbackBodyArrivesAsTextAndBytes) {
  const std::string binary("\x00\x01\xFF\xFE" "after a NUL", 15);
  server_.Route("/words.json", 200, "[\"a\"]");
  server_.Route("/blob.bin", 200, binary);
  const auto text = HttpClient::Get(server_.Url("/words.json"));
  const auto bytes = HttpClient::Get(server_.Url("/blob.bin"));
  ASSERT_TRUE(Await(text));
  ASSERT_TRUE(Await(bytes));
  EXPECT_EQ(text->Error(), "");
  EXPECT_EQ(text->ResponseCode(), 200);
  EXPECT_EQ(text->Text(), "[\"a\"]");
  EXPECT_EQ(bytes->Error(), "");
  EXPECT_EQ(bytes->Bytes(), AsBytes(binary));
}

TEST_F(HttpClientTest, CompletionWaitsForAMainThreadDrain) {
  server_.Route("/words.json", 200, "[]");
  for (const std::string& url : {Write("a.txt", "a").string(), server_.Url("/words.json")}) {
    SCOPED_TRACE(url);
    const auto request = HttpClient::Get(url);
    bool completed = false;
    request->OnCompleted([&] { completed = true; });
    ASSERT_TRUE(WaitUntil([] { return MainThread().Pending() > 0; }));
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(completed);
    EXPECT_EQ(request->Text(), "");
    MainThread().Drain();
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(completed);
  }
}

TEST_F(HttpClientTest, FailuresAreErrorsSayingWhatFailed) {
  uint16_t closedPort = 0;
  {
    LoopbackHttpServer gone;
    closedPort = gone.Port();
  }
  server_.Route("/missing", 404, "nothing here");
  server_.Route("/broken", 500, "oops");
  const std::string missing = (dir_ / "absent" / "words.json").string();
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/words.json";
  const struct {
    std::string url;
    std::string error;
    int responseCode;
  } cases[] = {
      {missing, "Couldn't open file " + missing + ": No such file or directory", 0},
      {"file://" + missing, "Couldn't open file " + missing, 0},
      {dir_.string(), "Couldn't read file " + dir_.string() + ": Is a directory", 0},
      {server_.Url("/missing"), "HTTP 404 Not Found from " + server_.Url("/missing"), 404},
      {server_.Url("/broken"), "HTTP 500 Internal Server Error from " + server_.Url("/broken"), 500},
      {refused, "GET " + refused + " failed: ", 0},
      {"ftp://127.0.0.1/words.json", "Unsupported URL scheme 'ftp' in ftp://127.0.0.1/words.json", 0},
      {"file://server/share/words.json", "names host 'server'", 0},
      {"", "Empty URL", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto request = HttpClient::Get(c.url);
    ASSERT_TRUE(Await(request));
    EXPECT_TRUE(Contains(request->Error(), c.error)) << request->Error();
    EXPECT_EQ(request->ResponseCode(), c.responseCode);
  }
}

TEST_F(HttpClientTest, ErrorResponseKeepsItsBody) {
  server_.Route("/token", 400, "{\"error\":\"invalid_grant\"}");
  const auto request = HttpClient::Get(server_.Url("/token"));
  ASSERT_TRUE(Await(request));
  EXPECT_TRUE(Contains(request->Error(), "HTTP 400 Bad Request")) << request->Error();
  EXPECT_EQ(request->Text(), "{\"error\":\"invalid_grant\"}");
}

TEST_F(HttpClientTest, RedirectsAreFollowedUpToFive) {
  server_.Route("/old", {302, "", {{"Location", "/new"}}, {}});
  server_.Route("/new", 200, "landed");
  server_.Route("/loop", {302, "", {{"Location", "/loop"}}, {}});
  const auto moved = HttpClient::Get(server_.Url("/old"));
  ASSERT_TRUE(Await(moved));
  EXPECT_EQ(moved->Error(), "");
  EXPECT_EQ(moved->ResponseCode(), 200);
  EXPECT_EQ(moved->Text(), "landed");

  const auto looping = HttpClient::Get(server_.Url("/loop"));
  ASSERT_TRUE(Await(looping));
  EXPECT_TRUE(Contains(looping->Error(), "redirects")) << looping->Error();
  int loopRequests = 0;
  for (const auto& request : server_.Requests()) loopRequests += request.target == "/loop";
  EXPECT_EQ(loopRequests, 6);  // the first and five followed
}

TEST_F(HttpClientTest, ResponseSlowerThanTheTimeoutIsATimeoutError) {
  HttpClient::SetTimeout(200ms);
  server_.Route("/slow", {200, "late", {}, 30s});
  const auto request = HttpClient::Get(server_.Url("/slow"));
  ASSERT_TRUE(Await(request));
  EXPECT_TRUE(Contains(request->Error(), "timed out")) << request->Error();
  EXPECT_EQ(request->Text(), "");
}

TEST_F(HttpClientTest, PostFormSendsBodyAndHeaders) {
  server_.Route("/token", 200, "{\"access_token\":\"t\"}");
  const auto request =
      HttpClient::PostForm(server_.Url("/token"), "grant_type=refresh_token&code=a%20b", {"Authorization: Basic eDp5"});
  ASSERT_TRUE(Await(request));
  EXPECT_EQ(request->Error(), "");
  EXPECT_EQ(request->Text(), "{\"access_token\":\"t\"}");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "grant_type=refresh_token&code=a%20b");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Basic eDp5");
}

TEST_F(HttpClientTest, PostFormToAFileIsAnError) {
  const auto request = HttpClient::PostForm(Write("a.txt", "a").string(), "x=1");
  ASSERT_TRUE(Await(request));
  EXPECT_TRUE(Contains(request->Error(), "only http and https URLs take a POST")) << request->Error();
}

TEST_F(HttpClientTest, LoggableUrlAndErrorsLeaveOutSecrets) {
  const std::string base = server_.Url("/missing");
  const std::string withCredentials = "http://user:hunter2@127.0.0.1:" + std::to_string(server_.Port()) + "/missing";
  const struct {
    std::string url;
    std::string loggable;
  } cases[] = {
      {base + "?token=hunter2", base},
      {base + "#hunter2", base},
      {withCredentials + "?key=hunter2", base},
      {(dir_ / "odd?name#hunter2.txt").string(), (dir_ / "odd?name#hunter2.txt").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto request = HttpClient::Get(c.url);
    EXPECT_EQ(request->LoggableUrl(), c.loggable);
    ASSERT_TRUE(Await(request));
    EXPECT_FALSE(request->Error().empty());
    if (c.loggable == base) {
      EXPECT_FALSE(Contains(request->Error(), "hunter2")) << request->Error();
    }
  }
}

TEST_F(HttpClientTest, ShutdownCancelsTransfersInFlightAndALaterRequestStillWorks) {
  server_.Route("/slow", {200, "late", {}, 30s});
  server_.Route("/fast", 200, "quick");
  const auto slow = HttpClient::Get(server_.Url("/slow"));
  ASSERT_TRUE(WaitUntil([&] { return !server_.Requests().empty(); }));
  HttpClient::Shutdown();
  ASSERT_TRUE(Await(slow));
  EXPECT_TRUE(Contains(slow->Error(), "cancelled")) << slow->Error();

  const auto fast = HttpClient::Get(server_.Url("/fast"));
  ASSERT_TRUE(Await(fast));
  EXPECT_EQ(fast->Text(), "quick");
}

TEST_F(HttpClientTest, WavFileFetchedByUrlDecodesToAClip) {
  const fs::path path = Write("hello.wav", MonoWav({0, 16384, -16384}));
  const auto request = HttpClient::Get("file://" + path.string());
  ASSERT_TRUE(Await(request));
  const WavDecoder::Result audio = request->AudioClip();
  ASSERT_TRUE(audio.clip) << audio.error;
  EXPECT_EQ(audio.clip->Name(), "hello");
  EXPECT_EQ(audio.clip->Frequency(), 8000);
  ASSERT_EQ(audio.clip->Samples().size(), 3u);
  EXPECT_FLOAT_EQ(audio.clip->Samples()[1], 0.5f);
}

TEST_F(HttpClientTest, AudioFromAFailedOrNonWavRequestIsAnError) {
  server_.Route("/hello.wav", 200, "<html>not audio</html>");
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {server_.Url("/hello.wav"), "Can't decode WAV audio from " + server_.Url("/hello.wav") + ": found text"},
      {(dir_ / "absent.wav").string(), "Couldn't open file " + (dir_ / "absent.wav").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto request = HttpClient::Get(c.url);
    ASSERT_TRUE(Await(request));
    const WavDecoder::Result audio = request->AudioClip();
    EXPECT_FALSE(audio.clip);
    EXPECT_TRUE(Contains(audio.error, c.error)) << audio.error;
  }
}

}  // namespace
}  // namespace platform
