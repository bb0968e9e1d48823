#pragma once
// Asynchronous GETs of http(s) URLs, file:// URLs and local paths, and form POSTs, on one worker
// thread (libcurl multi handle) started on first use. Results reach the requests through tasks
// posted to MainThread(), so a request completes during a main-thread drain, never mid-frame.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace platform {

class HttpClient {
 public:
  /// Starts fetching `url`: "http://" or "https://" (redirects followed, at most 5), "file:///abs"
  /// or "file://localhost/abs" (percent-escapes decoded, query dropped), or a plain path, relative
  /// ones resolved against the current directory now. Never null; failures arrive as Error().
  static std::shared_ptr<HttpRequest> Get(std::string url);
  /// Starts POSTing `body` (already form-encoded) as application/x-www-form-urlencoded to an
  /// http(s) `url`, with extra `headers` given as "Name: value" lines.
  static std::shared_ptr<HttpRequest> PostForm(std::string url, std::string body,
                                               std::vector<std::string> headers = {});
  /// Longest a transfer may take from start to last byte, for transfers started afterwards;
  /// zero means no limit. Default 60 s. Connecting alone is always limited to 10 s.
  static void SetTimeout(std::chrono::milliseconds timeout);
  /// The limit SetTimeout last set.
  static std::chrono::milliseconds Timeout();
  /// Local file reads started and not yet handed to the main thread (any thread may ask). A run in
  /// simulated time waits for them between frames, so that a file arrives at the frame it would
  /// in real time, where reading it takes a fraction of a frame.
  static int LocalReadsPending();
  /// Stops and joins the worker thread; transfers in flight complete with a "cancelled" error at
  /// the next drain. A later request starts a new worker. Also runs at process exit.
  static void Shutdown();

 private:
  class Worker;
  /// Hands `request` its outcome on the main thread.
  static void Deliver(std::shared_ptr<HttpRequest> request, int responseCode, std::vector<uint8_t> bytes,
                      std::string error);
  /// Queues a transfer on the worker, starting the worker if there is none.
  static std::shared_ptr<HttpRequest> Start(std::string url, bool post, std::string body,
                                            std::vector<std::string> headers);
};

}  // namespace platform
