// Where the cloud recogniser's key and URLs come from (the environment, else the settings file)
// and that neither the key nor a URL's secrets reach a log line or an error, even when the
// settings are mixed up.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/IamAuthenticator.h"
#include "platform/speech/SpeechService.h"
#include "platform/speech/WatsonClient.h"
#include "platform/speech/detail/WatsonProtocol.h"
#include "support/WatsonLoopbackServer.h"
#include "support/TempFolder.h"

namespace {

using namespace platform::speech;
using velmora::test::WatsonLoopbackServer;

constexpr const char* kVariables[] = {"VELMORA_STT_APIKEY", "VELMORA_STT_URL", "VELMORA_STT_MODEL", "VELMORA_IAM_URL"};

class WatsonDeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) ::unsetenv(name);
    platform::Paths::SetDataFolder(data.Path());
    platform::Settings::Reload();
    SpeechService::SetBackend(SpeechBackend::Watson);
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
    SpeechService::SetBackend(SpeechBackend::Local);
  }
  // Writes the settings file the way an administrator would, then has it read again.
  void WriteSettings(const nlohmann::json& settings) {
    std::ofstream(data.Path() + "/settings.json") << settings.dump();
    platform::Settings::Reload();
  }

  testing_support::TempFolder data;
};

TEST_F(WatsonDeploymentTest, EnvironmentWinsOverTheSettingsFileWhichFillsTheRest) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> environment;
    nlohmann::json settings;
    SpeechServiceConfig expected;
  };
  const Case cases[] = {
      {"settings file only",
       {},
       {{"speech.apikey", "file-key"}, {"speech.url", "https://file.example/i/1"}, {"speech.model", "en-GB_Telephony"},
        {"speech.iamurl", "https://iam.file.example/token"}},
       {SpeechBackend::Watson, "file-key", "https://file.example/i/1", "en-GB_Telephony", "https://iam.file.example/token"}},
      {"environment only",
       {{"VELMORA_STT_APIKEY", "env-key"}, {"VELMORA_STT_URL", "https://env.example/i/2"}},
       nlohmann::json::object(),
       {SpeechBackend::Watson, "env-key", "https://env.example/i/2", "", ""}},
      {"both, the environment wins",
       {{"VELMORA_STT_APIKEY", "env-key"}, {"VELMORA_STT_URL", "https://env.example/i/2"}},
       {{"speech.apikey", "file-key"}, {"speech.url", "https://file.example/i/1"}},
       {SpeechBackend::Watson, "env-key", "https://env.example/i/2", "", ""}},
      {"an empty variable counts as unset",
       {{"VELMORA_STT_APIKEY", ""}},
       {{"speech.apikey", "file-key"}},
       {SpeechBackend::Watson, "file-key", "", "", ""}},
      {"nothing anywhere", {}, nlohmann::json::object(), {SpeechBackend::Watson, "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : c.environment) ::setenv(name.c_str(), value.c_str(), 1);
    WriteSettings(c.settings);
    const SpeechServiceConfig config = SpeechService::LoadConfig();
    EXPECT_EQ(config.backend, c.expected.backend);
    EXPECT_EQ(config.apiKey, c.expected.apiKey);
    EXPECT_EQ(config.url, c.expected.url);
    EXPECT_EQ(config.model, c.expected.model);
    EXPECT_EQ(config.iamUrl, c.expected.iamUrl);
  }
}

TEST_F(WatsonDeploymentTest, KeyFromTheSettingsFileIsTheOneExchangedForAToken) {
  WatsonLoopbackServer server;
  server.SetTokenReply(200, nlohmann::json{{"access_token", "t"}, {"expires_in", 3600}}.dump());
  WriteSettings({{"speech.apikey", "settings-file-key"}, {"speech.iamurl", server.TokenUrl()}});
  const auto authenticator = SpeechService::CreateAuthenticator(SpeechService::LoadConfig());
  ASSERT_NE(authenticator, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!authenticator->CanAuthenticate() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(authenticator->CanAuthenticate());
  ASSERT_EQ(server.TokenRequests().size(), 1u);
  EXPECT_NE(server.TokenRequests()[0].body.find("apikey=settings-file-key"), std::string::npos);
}

TEST(WatsonLoggableUrlTest, OnlySchemeHostPortAndPathAreShown) {
  struct Case {
    std::string url;
    std::string shown;
  };
  const Case cases[] = {
      {"https://api.eu-de.speech-to-text.watson.cloud.ibm.com/instances/abc", "'https://api.eu-de.speech-to-text.watson.cloud.ibm.com/instances/abc'"},
      {"https://apikey:s3cret@host.example/instances/1?access_token=s3cret#s3cret", "'https://host.example/instances/1'"},
      {"http://127.0.0.1:8080/stt", "'http://127.0.0.1:8080/stt'"},
      {"ftp://127.0.0.1/x", "'ftp://127.0.0.1/x'"},
      {"", "''"},
      {"s3cret-key-pasted-into-the-url", "(30 characters that are not a URL, not shown)"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::LoggableUrl(c.url), c.shown) << c.url;
}

TEST(WatsonMixedUpSettingsTest, KeyGivenAsAUrlNeverReachesTheLogOrTheErrors) {
  const std::string key = "Xk2-9fQ-secret-api-key";
  platform::LogCapture log;
  try {
    IamAuthenticator authenticator("key", key);
    ADD_FAILURE() << "a key is not a token URL";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()).find(key), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("is not an http(s) URL"), std::string::npos) << error.what();
  }
  std::vector<std::string> errors;
  WatsonClient client(nullptr);
  client.SetErrorCallback([&](const std::string& text) { errors.push_back(text); });
  for (const std::string& url : {key, "https://user:" + key + "@/nohost"}) {
    client.SetServiceUrl(url);
    EXPECT_FALSE(client.StartListening([](const SpeechRecognitionEvent&) {}));
  }
  platform::MainThread().Drain();
  ASSERT_EQ(errors.size(), 2u);
  for (const std::string& text : errors) EXPECT_EQ(text.find(key), std::string::npos) << text;
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
}

}  // namespace
