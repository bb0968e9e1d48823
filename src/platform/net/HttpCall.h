#pragma once
// One HTTP POST run to its end on the calling thread, for worker threads that keep their own
// queue and retries (the main thread uses HttpClient, which never blocks it). Redirects are not
// followed and the answer's body is read only up to a limit: the caller judges the answer to the
// request it made, never a page somewhere else.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::HttpCall {

/// What to send.
struct Post {
  /// An http(s) URL; it may carry secrets in its query, so it is never put in a message.
  std::string url;
  std::string body;
  /// Extra header fields as "Name: value" lines (e.g. "Content-Type: application/json").
  std::vector<std::string> headers;
  /// Longest the whole exchange may take; connecting alone is limited to 10 s as well.
  std::chrono::milliseconds timeout{30'000};
  /// The answer's body is read up to this many bytes; a longer one fails the call.
  size_t maxAnswerBytes = 64 * 1024;
};

/// What came back.
struct Answer {
  /// HTTP status of the answer; 0 when no answer arrived (see error).
  int status = 0;
  /// The Content-Type field of the answer, as sent (empty when absent).
  std::string contentType;
  /// The Location field of a redirect (not followed), already stripped of query and user info.
  std::string location;
  /// The answer's body, at most maxAnswerBytes.
  std::string body;
  /// Why no whole answer arrived (refused, dropped, timed out, cancelled, body too long),
  /// naming the URL without its query; empty when one did.
  std::string error;
};

/// `text` with every byte but letters, digits and "-._~" percent-escaped, for a URL's query.
std::string Escape(const std::string& text);

/// Sends `post` and waits for the answer. Returns early, with an error, once `cancel` reads true
/// (checked at least once a second). Any thread; blocks it.
Answer Send(const Post& post, const std::atomic<bool>& cancel);

}  // namespace platform::HttpCall
