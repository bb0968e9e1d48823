#pragma once
// Access tokens from IBM Cloud IAM for an API key: fetched on a worker thread as soon as the
// authenticator exists, renewed once 80 % of a token's lifetime has passed, and fetched again
// after a delay when an exchange fails (the failure is logged with the HTTP status, the message
// the endpoint gave and its host; the key never appears). The request trusts the certificates the
// recognition socket trusts (detail/TlsTrust.h). Reads are safe from any thread.
#include <chrono>
#include <memory>
#include <string>

#include "platform/speech/SpeechToText.h"

namespace platform::speech {

class IamAuthenticator : public IAuthenticator {
 public:
  /// IBM Cloud's token endpoint.
  static constexpr const char* kDefaultTokenUrl = "https://iam.cloud.ibm.com/identity/token";
  /// Wait before a failed exchange is tried again, unless given otherwise.
  static constexpr std::chrono::milliseconds kDefaultRetryDelay{5000};

  /// Starts exchanging `apiKey` at `tokenUrl`; throws std::invalid_argument when the key is
  /// empty, the URL is not http(s) with a host, or it is http for a host other than this
  /// machine (the key would travel in clear text).
  explicit IamAuthenticator(std::string apiKey, std::string tokenUrl = kDefaultTokenUrl,
                            std::chrono::milliseconds retryDelay = kDefaultRetryDelay);
  /// Cancels an exchange in flight and joins the worker thread.
  ~IamAuthenticator() override;
  IamAuthenticator(const IamAuthenticator&) = delete;
  IamAuthenticator& operator=(const IamAuthenticator&) = delete;

  /// True while a token is held that has not expired.
  bool CanAuthenticate() const override;
  /// The current token; empty until one is obtained and once it has expired unrenewed.
  std::string AccessToken() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::speech
