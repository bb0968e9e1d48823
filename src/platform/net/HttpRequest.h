#pragma once
// One GET or POST started by HttpClient. The worker fills it in through a main-thread task, so
// everything here is read on the main thread, and only once IsDone() is true.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/WavDecoder.h"
#include "platform/core/AsyncOperation.h"

namespace platform {

class HttpRequest : public AsyncOperation {
 public:
  /// The URL or path as it was requested (query string included; do not log it, see LoggableUrl).
  const std::string& Url() const { return url_; }
  /// Url() without user info, query string or fragment: the form to put in logs and messages.
  std::string LoggableUrl() const { return LoggableForm(url_); }
  /// `url` without user info, query string or fragment (a plain path unchanged).
  static std::string LoggableForm(const std::string& url);
  /// Bytes() as text (a copy).
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }
  /// The response body (an HTTP error's too) or the file's contents; empty while running and when
  /// the transfer itself failed. Valid while the request lives.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  /// HTTP status of the final response after redirects; 0 for files and for transfers that failed.
  int ResponseCode() const { return responseCode_; }
  /// Why the request failed (naming the URL or path); empty on success and while running.
  const std::string& Error() const { return error_; }
  /// Decodes the body as WAV audio named for the URL's stem (decodes on every call); carries
  /// Error() instead when the request failed or is still running.
  WavDecoder::Result AudioClip() const;

 private:
  friend class HttpClient;
  explicit HttpRequest(std::string url) : url_(std::move(url)) {}
  /// Stores the outcome and finishes the operation. Main thread only.
  void Complete(int responseCode, std::vector<uint8_t> bytes, std::string error);

  std::string url_;
  std::vector<uint8_t> bytes_;
  int responseCode_ = 0;
  std::string error_;
};

}  // namespace platform
