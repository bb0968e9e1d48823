/*
 * Trades an API key for expiring access tokens on a background thread, so callers read the latest
 * token without waiting for the network. The constructor checks its input and starts the worker,
 * which repeatedly posts the key, stores the token with its expiry under a mutex, and sleeps until
 * renewal or retry is due. Readers take the same mutex and compare the expiry with the clock.
 * Destruction raises a flag that cuts short both the sleep and a running transfer, then joins the
 * worker.
 */
#include "platform/speech/IamAuthenticator.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/log/Log.h"
#include "platform/speech/detail/TlsTrust.h"
#include "platform/speech/detail/WatsonProtocol.h"

namespace platform::speech {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Renewal starts once this share of a token's lifetime has passed.
constexpr double kRenewAt = 0.8;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;

struct Reply {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
};

// curl may deliver a body in several pieces, so each is appended. Returning anything but the full
// byte count would make curl fail the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// A non-zero return makes curl abort the transfer, so shutdown need not wait for the transfer
// timeout.
int AbortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

// What an endpoint said in an error reply: IAM's "errorMessage" (with its "errorCode"), or the
// "error_description" / "message" / "error" other token services use; "" when it said nothing
// readable. Never holds `key`.
std::string ReplyMessage(const std::string& body, const std::string& key) {
  // With exceptions turned off, malformed text gives a discarded value, which fails the is_object
  // test below.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return {};
  std::string message;
  for (const char* field : {"errorMessage", "error_description", "message", "error"}) {
    if (reply.contains(field) && reply[field].is_string()) {
      message = reply[field].get<std::string>();
      break;
    }
  }
  if (message.empty()) return {};
  if (reply.contains("errorCode") && reply["errorCode"].is_string()) message = reply["errorCode"].get<std::string>() + ": " + message;
  for (size_t at = message.find(key); !key.empty() && at != std::string::npos; at = message.find(key))
    message.replace(at, key.size(), "(the API key)");
  return detail::EscapeServerText(message);
}

// The scheme and host of an http(s) URL; both empty for anything else.
struct WebUrl {
  std::string scheme, host;
};
WebUrl ParseWebUrl(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  // Without flags curl guesses no scheme, so a bare "example.com" is rejected.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  const bool web = scheme && host && (std::string(scheme) == "https" || std::string(scheme) == "http");
  // Copies both strings before curl frees them; curl_free accepts the null left by a failed
  // lookup.
  WebUrl out = web ? WebUrl{scheme, host} : WebUrl{};
  curl_free(scheme);
  curl_free(host);
  return out;
}

// Percent-encodes text so that it stays one form value: "a+b&c" becomes "a%2Bb%26c". Gives an
// empty string if curl cannot escape it.
std::string FormEscape(const std::string& text) {
  std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(nullptr, text.c_str(), int(text.size())),
                                                     &curl_free);
  return escaped ? escaped.get() : "";
}

// The token's lifetime from expires_in, or from the expiration time when that is missing.
std::optional<Seconds> Lifetime(const nlohmann::json& reply) {
  if (reply.contains("expires_in") && reply["expires_in"].is_number() && reply["expires_in"].get<double>() > 0)
    return Seconds(reply["expires_in"].get<double>());
  if (reply.contains("expiration") && reply["expiration"].is_number()) {
    // The expiration field is an absolute Unix time, so the current time is subtracted: a moment
    // 600 seconds ahead gives 600. A time already past gives no lifetime.
    const double left = reply["expiration"].get<double>() - double(std::time(nullptr));
    if (left > 0) return Seconds(left);
  }
  return std::nullopt;
}

}  // namespace

// The key, URL, host and delay are set before the worker starts and only read afterwards, so they
// need no lock. The mutex guards token and expiresAt and pairs with wake.
struct IamAuthenticator::Impl {
  std::string apiKey;
  std::string tokenUrl;
  std::string host;
  std::chrono::milliseconds retryDelay;

  mutable std::mutex mutex;
  std::condition_variable wake;
  // Atomic because the loop and the curl callback read it without the mutex.
  std::atomic<bool> stopping{false};
  std::string token;
  // On the steady clock, so changes to the system time neither prolong nor shorten a stored
  // token's validity.
  Clock::time_point expiresAt;
  std::thread worker;

  void Run() {
    while (!stopping) {
      const std::optional<Seconds> lifetime = Exchange();
      // A 3600 s token is renewed after 2880 s, leaving 720 s for retries while the old one still
      // works.
      const auto wait = lifetime ? std::chrono::duration_cast<std::chrono::milliseconds>(*lifetime * kRenewAt)
                                 : retryDelay;
      std::unique_lock lock(mutex);
      // The predicate ignores spurious wake-ups and returns at once if stopping was set before the
      // wait began.
      wake.wait_for(lock, wait, [this] { return stopping.load(); });
    }
  }

  // One exchange; the new token's lifetime, or nullopt after logging why there is none.
  std::optional<Seconds> Exchange() {
    const Reply reply = Post();
    // Checked before the result, because a transfer aborted by shutdown would otherwise be logged
    // as a failure.
    if (stopping) return std::nullopt;
    if (reply.result != CURLE_OK) return Failed(curl_easy_strerror(reply.result));
    if (reply.status != 200) {
      const std::string said = ReplyMessage(reply.body, apiKey);
      return Failed("HTTP " + std::to_string(reply.status) + (said.empty() ? "" : " (" + said + ")"));
    }
    const nlohmann::json parsed = nlohmann::json::parse(reply.body, nullptr, false);
    if (!parsed.is_object()) return Failed("HTTP 200 reply is not a JSON object");
    const bool hasToken = parsed.contains("access_token") && parsed["access_token"].is_string() &&
                          !parsed["access_token"].get<std::string>().empty();
    if (!hasToken) return Failed("HTTP 200 reply has no access_token");
    const std::optional<Seconds> lifetime = Lifetime(parsed);
    if (!lifetime) return Failed("HTTP 200 reply has no positive expires_in or expiration");
    {
      // Token and expiry change together, so a reader cannot pair one with the other's old value.
      // The lock is not held during the transfer.
      std::lock_guard lock(mutex);
      token = parsed["access_token"].get<std::string>();
      expiresAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(*lifetime);
    }
    Log::Info("IAM access token obtained from " + host + ", valid for " + std::to_string(long(lifetime->count())) +
              " s");
    return lifetime;
  }

  // Returns nullopt so that Exchange can log and leave in one statement. The stored token is
  // untouched and stays in use until it expires.
  std::optional<Seconds> Failed(const std::string& why) const {
    Log::Error("IAM token request to " + host + " failed: " + why + "; retrying in " +
               std::to_string(retryDelay.count()) + " ms");
    return std::nullopt;
  }

  Reply Post() {
    Reply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {CURLE_FAILED_INIT, 0, {}};
    const std::string body = "grant_type=urn:ibm:params:oauth:grant-type:apikey&apikey=" + FormEscape(apiKey);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept: application/json");
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, tokenUrl.c_str());
    // The key goes out in clear text only to this machine; redirects are not followed.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, detail::IsLoopbackHost(host) ? "http,https" : "https");
    detail::ApplyTrust(c);
    // curl keeps only a pointer to this text, so body must outlive curl_easy_perform; the header
    // list must too, and is freed after it.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    // Keeps curl from using signals for timeouts, which matters because this runs on a worker
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    // Progress reporting is off by default, and without this line curl would not call
    // AbortWhenStopping.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopping);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stopping);
    reply.result = curl_easy_perform(c);
    // The status stays 0 when no response arrived, so Exchange looks at the curl result first.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    return reply;
  }
};

// Throws std::invalid_argument on an empty key or unsuitable URL, before any thread exists. It
// returns without waiting for the first token, so CanAuthenticate may be false for a while.
IamAuthenticator::IamAuthenticator(std::string apiKey, std::string tokenUrl, std::chrono::milliseconds retryDelay)
    : impl_(std::make_unique<Impl>()) {
  if (apiKey.empty()) throw std::invalid_argument("IAM API key is empty; expected the service's API key");
  const WebUrl url = ParseWebUrl(tokenUrl);
  impl_->host = url.host;
  if (impl_->host.empty())
    throw std::invalid_argument("IAM token URL " + detail::LoggableUrl(tokenUrl) + " is not an http(s) URL with a host");
  if (url.scheme != "https" && !detail::IsLoopbackHost(impl_->host))
    throw std::invalid_argument("IAM token URL " + detail::LoggableUrl(tokenUrl) +
                                " would send the API key in clear text; use https (http is accepted for this "
                                "machine's own addresses only)");
  static std::once_flag curlReady;
  // Global curl set-up runs once per process, even when several authenticators are constructed at
  // the same time.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->apiKey = std::move(apiKey);
  impl_->tokenUrl = std::move(tokenUrl);
  impl_->retryDelay = retryDelay;
  // Started last, since Run reads the fields above without a lock. The raw pointer stays valid
  // because the destructor joins the thread before impl_ is freed.
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

IamAuthenticator::~IamAuthenticator() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so the change cannot fall between the worker's predicate check and its
    // sleep, where the notification would be lost.
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->worker.join();
}

bool IamAuthenticator::CanAuthenticate() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->token.empty() && Clock::now() < impl_->expiresAt;
}

// Gives an empty string before the first token and after expiry. Callers must handle that even
// right after CanAuthenticate returned true, as the token can expire between the two calls.
std::string IamAuthenticator::AccessToken() const {
  std::lock_guard lock(impl_->mutex);
  return Clock::now() < impl_->expiresAt ? impl_->token : std::string();
}

}  // namespace platform::speech
