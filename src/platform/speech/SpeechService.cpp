/*
 * Decides which recogniser a run uses and builds the authenticator and client for it. The chosen
 * backend and the installed factory are process-wide state; LoadConfig copies the backend into a
 * config together with the deployment settings, and both Create methods go by that config. A later
 * SetBackend therefore does not alter a config already loaded. The authenticator is created first,
 * then handed to CreateClient.
 */
#include "platform/speech/SpeechService.h"

#include <stdexcept>

#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "platform/speech/IamAuthenticator.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/speech/WatsonClient.h"

namespace platform::speech {
namespace {

SpeechBackend& ChosenBackend() {
  static SpeechBackend backend = SpeechBackend::Local;
  return backend;
}

// Starts with both members empty, which selects the built-in construction.
SpeechClientFactory& InstalledFactory() {
  static SpeechClientFactory factory;
  return factory;
}

std::shared_ptr<IAuthenticator> BuiltInAuthenticator(const SpeechServiceConfig& config) {
  if (config.backend == SpeechBackend::Local) return nullptr;
  try {
    // An empty URL must not be passed on: it would replace the constructor's default and be
    // rejected as not http(s).
    if (config.iamUrl.empty()) return std::make_shared<IamAuthenticator>(config.apiKey);
    return std::make_shared<IamAuthenticator>(config.apiKey, config.iamUrl);
  } catch (const std::invalid_argument& e) {
    // The authenticator's message names the token URL or the missing key, never the key itself.
    Log::Error(std::string("SpeechService: cannot build the IAM authenticator: ") + e.what());
    return nullptr;
  }
}

std::unique_ptr<ISpeechToText> BuiltInClient(const SpeechServiceConfig& config,
                                             std::shared_ptr<IAuthenticator> authenticator) {
  if (config.backend == SpeechBackend::Watson) {
    // Null arrives here when BuiltInAuthenticator failed, and a WatsonClient without an
    // authenticator would refuse every start.
    if (!authenticator) {
      Log::Error("SpeechService: the watson recogniser needs an IAM authenticator (VELMORA_STT_APIKEY or speech.apikey)");
      return nullptr;
    }
    return std::make_unique<WatsonClient>(std::move(authenticator));
  }
  return std::make_unique<PocketSphinxClient>();
}

}  // namespace

// Matches the exact lower-case names. `out` is left untouched on failure, so a caller's default
// survives an unknown name.
bool SpeechService::ParseBackend(std::string_view name, SpeechBackend& out) {
  if (name == "local") out = SpeechBackend::Local;
  else if (name == "watson") out = SpeechBackend::Watson;
  else return false;
  return true;
}

const char* SpeechService::BackendName(SpeechBackend backend) {
  return backend == SpeechBackend::Watson ? "watson" : "local";
}

void SpeechService::SetBackend(SpeechBackend backend) { ChosenBackend() = backend; }

SpeechBackend SpeechService::Backend() { return ChosenBackend(); }

SpeechServiceConfig SpeechService::LoadConfig() {
  SpeechServiceConfig config;
  config.backend = Backend();
  config.apiKey = Settings::Deployment("VELMORA_STT_APIKEY", "speech.apikey");
  config.url = Settings::Deployment("VELMORA_STT_URL", "speech.url");
  config.model = Settings::Deployment("VELMORA_STT_MODEL", "speech.model");
  config.iamUrl = Settings::Deployment("VELMORA_IAM_URL", "speech.iamurl");
  return config;
}

std::shared_ptr<IAuthenticator> SpeechService::CreateAuthenticator(const SpeechServiceConfig& config) {
  const auto& factory = InstalledFactory();
  // Each factory member falls back by itself: a test that installs only createClient still gets
  // the built-in authenticator.
  return factory.createAuthenticator ? factory.createAuthenticator(config) : BuiltInAuthenticator(config);
}

std::unique_ptr<ISpeechToText> SpeechService::CreateClient(const SpeechServiceConfig& config,
                                                           std::shared_ptr<IAuthenticator> authenticator) {
  const auto& factory = InstalledFactory();
  if (factory.createClient) return factory.createClient(config, std::move(authenticator));
  return BuiltInClient(config, std::move(authenticator));
}

void SpeechService::SetFactory(SpeechClientFactory factory) { InstalledFactory() = std::move(factory); }

}  // namespace platform::speech
