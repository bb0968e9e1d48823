#pragma once
// A stand-in for the speech service and its token endpoint on 127.0.0.1 (ephemeral port, plain
// ws/http, its own thread). WebSocket upgrades are recognition sessions: it records what each
// client sends and answers the start and stop messages with scripted messages; tests push further
// messages, close or drop the latest session. Any other request is a token exchange, answered
// with a scripted status and body. Everything is recorded for the test to read.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

class WatsonLoopbackServer {
 public:
  /// What one recognition session received.
  struct Session {
    /// Path and query of the handshake.
    std::string target;
    /// The handshake's Authorization header ("" when absent).
    std::string authorization;
    /// Text messages, in order (start, stop).
    std::vector<std::string> texts;
    /// Every binary frame's bytes, concatenated.
    std::string audio;
    /// Close code the client sent; 0 while open or when the socket ended without a close frame.
    int closeCode = 0;
    /// True once the socket has ended.
    bool ended = false;
  };
  /// A token request as it arrived.
  struct TokenRequest {
    std::string method;
    std::string target;
    /// Header fields by lower-case name.
    std::map<std::string, std::string> headers;
    std::string body;
  };

  /// Starts listening; throws when no port can be bound.
  WatsonLoopbackServer();
  /// Stops listening, drops open sockets and joins the server thread.
  ~WatsonLoopbackServer();
  WatsonLoopbackServer(const WatsonLoopbackServer&) = delete;
  WatsonLoopbackServer& operator=(const WatsonLoopbackServer&) = delete;

  /// The service URL, "http://127.0.0.1:<port>".
  std::string Url() const;
  /// The token endpoint, Url() + "/identity/token".
  std::string TokenUrl() const;

  /// Answers token requests with `status` and `body` from now on (default 400, empty body).
  void SetTokenReply(int status, std::string body);
  /// Every token request so far, oldest first.
  std::vector<TokenRequest> TokenRequests() const;

  /// Messages sent when a start message arrives (default: the listening state). Pause(ms) and
  /// Stall() may stand among them.
  void SetStartReplies(std::vector<std::string> messages);
  /// Messages sent when a stop message arrives (default: the listening state).
  void SetStopReplies(std::vector<std::string> messages);
  /// Answers WebSocket upgrades with this HTTP status instead of accepting them (0 accepts).
  void SetUpgradeRefusal(int status);
  /// Every recognition session so far, oldest first.
  std::vector<Session> Sessions() const;
  /// Sends a text message on the latest session.
  void Send(std::string text);
  /// Sends a close frame with `code` and `reason` on the latest session.
  void Close(uint16_t code, std::string reason);
  /// Closes the latest session's TCP socket without a close frame.
  void Drop();
  /// The latest session stops reading and sending (and so answering pings and closes), as a
  /// peer that hangs; its socket stays open.
  void Stall();

  /// The listening-state message.
  static std::string Listening();
  /// A port on 127.0.0.1 that nothing listens on (free at the time of the call).
  static uint16_t ClosedPort();
  /// In a list of replies: wait `milliseconds` before sending the rest.
  static std::string Pause(int milliseconds);
  /// In a list of replies: stall the session (see Stall()) instead of sending the rest.
  static std::string StallHere();

  /// The server's state, shared with its connections (opaque outside the server).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::test
