#pragma once
// A speech client whose results a test scripts: it records every block, setting and call it
// gets in a shared journal, and lets the test push results and errors through the callbacks the
// recogniser installed. The journal outlives the client, which the recogniser owns.
#include <memory>
#include <string>
#include <vector>

#include "platform/speech/SpeechService.h"
#include "platform/speech/SpeechToText.h"

namespace testing_support {

struct SpeechJournal {
  platform::speech::RecognizeSettings settings;  // as at the last StartListening
  std::string serviceUrl;
  std::vector<platform::speech::AudioData> blocks;
  std::vector<std::vector<std::string>> expectedPhrases;  // every SetExpectedPhrases call
  int starts = 0;
  int stops = 0;
  bool listening = false;
  bool created = false;
  bool canAuthenticate = true;  // what the scripted authenticator answers
  platform::speech::ResultCallback onResult;
  platform::speech::ErrorCallback onError;

  /// Delivers one result with `transcripts` as its alternatives.
  void Push(bool final, std::vector<std::string> transcripts) {
    platform::speech::SpeechRecognitionResult result;
    result.final = final;
    for (auto& t : transcripts) result.alternatives.push_back({std::move(t), 0.9, {}, {}});
    Deliver({0, {std::move(result)}});
  }
  /// Delivers `event` as the client's result callback would.
  void Deliver(const platform::speech::SpeechRecognitionEvent& event) {
    if (onResult) onResult(event);
  }
  /// Delivers a service error the way a client does: the stream has ended.
  void Fail(const std::string& error) {
    listening = false;
    if (onError) onError(error);
  }
};

class ScriptedSpeechToText : public platform::speech::ISpeechToText {
 public:
  explicit ScriptedSpeechToText(std::shared_ptr<SpeechJournal> journal) : journal_(std::move(journal)) {
    journal_->created = true;
  }
  platform::speech::RecognizeSettings& Settings() override { return settings_; }
  void SetServiceUrl(const std::string& url) override { journal_->serviceUrl = url; }
  void SetErrorCallback(platform::speech::ErrorCallback onError) override { journal_->onError = std::move(onError); }
  bool StartListening(platform::speech::ResultCallback onResult, platform::speech::SpeakerCallback) override {
    journal_->onResult = std::move(onResult);
    journal_->settings = settings_;
    journal_->listening = true;
    ++journal_->starts;
    return true;
  }
  void StopListening() override {
    journal_->listening = false;
    ++journal_->stops;
  }
  bool IsListening() const override { return journal_->listening; }
  void OnListen(const platform::speech::AudioData& block) override {
    if (journal_->listening) journal_->blocks.push_back(block);
  }
  void SetExpectedPhrases(std::vector<std::string> phrases) override { journal_->expectedPhrases.push_back(phrases); }

  /// An authenticator that can authenticate once the journal says so.
  struct Authenticator : platform::speech::IAuthenticator {
    explicit Authenticator(std::shared_ptr<SpeechJournal> j) : journal(std::move(j)) {}
    bool CanAuthenticate() const override { return journal->canAuthenticate; }
    std::string AccessToken() const override { return journal->canAuthenticate ? "token" : ""; }
    std::shared_ptr<SpeechJournal> journal;
  };

  /// A factory that builds scripted authenticators and clients writing to `journal`.
  static platform::speech::SpeechClientFactory Factory(std::shared_ptr<SpeechJournal> journal) {
    platform::speech::SpeechClientFactory factory;
    factory.createAuthenticator = [journal](const auto&) {
      return std::shared_ptr<platform::speech::IAuthenticator>(std::make_shared<Authenticator>(journal));
    };
    factory.createClient = [journal](const auto&, auto) {
      return std::unique_ptr<platform::speech::ISpeechToText>(new ScriptedSpeechToText(journal));
    };
    return factory;
  }

 private:
  std::shared_ptr<SpeechJournal> journal_;
  platform::speech::RecognizeSettings settings_;
};

}  // namespace testing_support
