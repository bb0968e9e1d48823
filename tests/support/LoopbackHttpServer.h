#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it listens on an ephemeral port from
// construction to destruction, on its own thread, and answers each path with a scripted response
// (404 for paths with none). It records every request it receives.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::test {

class LoopbackHttpServer {
 public:
  /// How an answer ends: whole, or cut off after part of its body, with the connection then held
  /// open without another byte (Stall) or closed (Drop).
  enum class Ending { Whole, Stall, Drop };
  /// What the server answers on a path.
  struct Response {
    int status = 200;
    std::string body;
    /// Extra header fields, e.g. {"Location", "/elsewhere"}.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Waits this long before answering (to outlast a client's timeout).
    std::chrono::milliseconds delay{0};
    /// How the answer ends; a cut answer still announces the whole body's length.
    Ending ending = Ending::Whole;
    /// Bytes of the body sent before a Stall or Drop.
    size_t bodyBytesBeforeCut = 0;
  };
  /// A request as it arrived.
  struct Request {
    std::string method;
    /// Path and query, as sent ("/token?x=1").
    std::string target;
    /// Header fields by lower-case name.
    std::map<std::string, std::string> headers;
    std::string body;
    /// When it had arrived whole.
    std::chrono::steady_clock::time_point received;
    /// The status of the answer written whole to the client; 0 while none is (a delayed answer,
    /// a cut one).
    int answeredStatus = 0;
  };

  /// Starts listening; throws when no port can be bound.
  LoopbackHttpServer();
  /// Stops listening, drops open connections and joins the server thread.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// Answers GETs and POSTs of `path` (query ignored) with `status` and `body`, replacing any earlier route.
  void Route(std::string path, int status, std::string body);
  /// Answers `path` with a full scripted response.
  void Route(std::string path, Response response);
  /// Answers the requests of `path` with `responses` in turn; the last one answers all later
  /// requests.
  void Script(std::string path, std::vector<Response> responses);
  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;
  /// The port listened on.
  uint16_t Port() const;
  /// Every request received so far, oldest first (a copy).
  std::vector<Request> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::test
