#pragma once
// Choosing and building the speech-to-text client of a run from its deployment settings: the
// local recogniser (default, no key) or the cloud service, whose API key and URL come from the
// environment (VELMORA_STT_APIKEY, VELMORA_STT_URL, VELMORA_STT_MODEL, VELMORA_IAM_URL) or else
// from the settings file ("speech.apikey", "speech.url", "speech.model", "speech.iamurl"). The
// key is handed to the authenticator only: it is never logged or shown.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/speech/SpeechToText.h"

namespace platform::speech {

/// Which recogniser a run uses.
enum class SpeechBackend { Local, Watson };

/// Deployment settings of the speech service.
struct SpeechServiceConfig {
  SpeechBackend backend = SpeechBackend::Local;
  std::string apiKey;  // secret: never logged
  std::string url;     // service instance URL
  std::string model;   // empty = the client's default model
  std::string iamUrl;  // empty = IBM Cloud's token endpoint
};

/// How authenticators and clients are built; a tool or a test may install its own.
struct SpeechClientFactory {
  /// Null when the backend needs no authenticator (or, with an error logged, when it cannot be made).
  std::function<std::shared_ptr<IAuthenticator>(const SpeechServiceConfig&)> createAuthenticator;
  /// Null, with an error logged, when the client cannot be made.
  std::function<std::unique_ptr<ISpeechToText>(const SpeechServiceConfig&, std::shared_ptr<IAuthenticator>)>
      createClient;
};

class SpeechService {
 public:
  /// Reads "local" or "watson" (the --speech option); false for anything else.
  static bool ParseBackend(std::string_view name, SpeechBackend& out);
  /// "local" or "watson".
  static const char* BackendName(SpeechBackend backend);
  /// Chooses the backend of this run (default Local).
  static void SetBackend(SpeechBackend backend);
  /// The backend chosen for this run.
  static SpeechBackend Backend();

  /// The chosen backend with the key, URL and model from the environment, else the settings file.
  static SpeechServiceConfig LoadConfig();
  /// The authenticator `config` needs: none for the local recogniser, an IAM authenticator for
  /// the cloud service (null with an error naming what is wrong when the key or token URL is bad).
  static std::shared_ptr<IAuthenticator> CreateAuthenticator(const SpeechServiceConfig& config);
  /// The client for `config`, built on `authenticator`.
  static std::unique_ptr<ISpeechToText> CreateClient(const SpeechServiceConfig& config,
                                                     std::shared_ptr<IAuthenticator> authenticator);
  /// Replaces the built-in construction; members left empty keep the built-in ones. Pass {} to restore.
  static void SetFactory(SpeechClientFactory factory);
};

}  // namespace platform::speech
