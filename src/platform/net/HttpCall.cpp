/*
 * Runs a POST through a libcurl easy handle and blocks until it ends. Send puts the request, the
 * cancel flag and the growing answer into one Exchange on its stack, and curl's callbacks reach it
 * through a user pointer. A callback can end the transfer early, and FailureText then turns curl's
 * result code into a message. Only the loggable form of the URL goes into the messages built here.
 */
#include "platform/net/HttpCall.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "platform/net/HttpRequest.h"

namespace platform::HttpCall {
namespace {

constexpr long kConnectTimeoutMs = 10'000;

// What curl's callbacks read and fill in during one Send.
struct Exchange {
  // References, not copies: both must outlive the transfer, which holds because Send returns only
  // after it has ended.
  const Post& post;
  const std::atomic<bool>& cancel;
  Answer answer;
  bool tooLong = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  // Tested before appending, so the body never exceeds the limit. With a limit of 65536 and 60000
  // bytes stored, a chunk of 8000 is refused whole.
  if (exchange.answer.body.size() + bytes > exchange.post.maxAnswerBytes) {
    exchange.tooLong = true;
    return 0;  // curl ends the transfer with a write error
  }
  exchange.answer.body.append(data, bytes);
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which FailureText reports as
  // cancelled.
  return static_cast<Exchange*>(user)->cancel.load() ? 1 : 0;
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string FailureText(const Exchange& exchange, CURLcode result, const std::string& loggable) {
  // Comes first because curl reports a refused chunk only as a general write error.
  if (exchange.tooLong)
    return "The answer from " + loggable + " is longer than " + std::to_string(exchange.post.maxAnswerBytes) +
           " bytes; it was not read to its end";
  if (result == CURLE_ABORTED_BY_CALLBACK) return "POST " + loggable + " cancelled";
  const std::string detail = exchange.errorText[0] ? exchange.errorText : curl_easy_strerror(result);
  return "POST " + loggable + " failed: " + detail;
}

// Also called after a failed transfer, where status stays 0 if no response came. The strings curl
// returns belong to the handle, so they are copied while it is still alive.
void ReadAnswerFields(CURL* easy, Answer& answer) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  answer.status = int(status);
  const char* type = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) answer.contentType = type;
  const char* location = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    answer.location = HttpRequest::LoggableForm(location);
}

}  // namespace

std::string Escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // isalnum is undefined for negative values, and plain char may be signed. A space (0x20)
    // becomes "%20", and each byte of a multi-byte UTF-8 character is escaped separately.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

Answer Send(const Post& post, const std::atomic<bool>& cancel) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::string loggable = HttpRequest::LoggableForm(post.url);
  // Declared before the handle, so the error buffer and callback data outlive it.
  Exchange exchange{post, cancel, {}};
  const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) {
    exchange.answer.error = "POST " + loggable + " failed: libcurl could not start it";
    return exchange.answer;
  }
  // An empty Expect field: curl would otherwise wait a second for "100 Continue" before a body
  // over 1 kB, which few servers send.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  // curl_slist_append returns null on failure and leaves the old list intact, so the pointer is
  // replaced only on success and the list can still be freed.
  for (const std::string& header : post.headers)
    if (curl_slist* longer = curl_slist_append(list, header.c_str())) list = longer;
  const std::unique_ptr<curl_slist, ListCleanup> headers(list);
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, post.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(post.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // never the main thread
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, exchange.errorText);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  // Without this curl doesn't call OnProgress, and cancel would go unnoticed.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post.body.size()));
  // curl keeps this pointer and does not copy the body; the size set just before lets the body
  // contain NUL bytes.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post.body.data());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  const CURLcode result = curl_easy_perform(handle);
  ReadAnswerFields(handle, exchange.answer);
  if (result != CURLE_OK) exchange.answer.error = FailureText(exchange, result, loggable);
  return exchange.answer;
}

}  // namespace platform::HttpCall
