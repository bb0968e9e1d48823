#pragma once
// One recognition socket to the service: connects on an io_context thread, sends the start
// message, audio and stop in order, decodes what comes back and reports through Events, which it
// calls on the io thread. Public members may be called from any thread; they post to the io thread.
// The io_context's owner stops and joins it before destroying it; sockets still open then are
// dropped without a close frame.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/speech/SpeechToText.h"
#include "platform/speech/WatsonTiming.h"
#include "platform/speech/detail/WatsonProtocol.h"

namespace boost::asio {
class io_context;
}

namespace platform::speech::detail {

class WatsonConnection {
 public:
  /// What the connection reports, called on the io thread.
  struct Events {
    std::function<void(SpeechRecognitionEvent)> onResult;
    std::function<void(std::vector<SpeakerLabelsResult>)> onSpeakers;
    std::function<void(std::string)> onError;
  };
  /// Timing of a connection.
  using Timing = WatsonTiming;

  /// A connection to `endpoint` run on `io`'s thread; nothing happens until Open(). The socket
  /// outlives this handle until it has closed (a stopped stream still delivers its final results).
  WatsonConnection(boost::asio::io_context& io, WatsonEndpoint endpoint, std::shared_ptr<IAuthenticator> authenticator,
                   Events events, Timing timing);
  ~WatsonConnection();
  WatsonConnection(const WatsonConnection&) = delete;
  WatsonConnection& operator=(const WatsonConnection&) = delete;

  /// Starts connecting after `delay`; the access token is read when the handshake is sent.
  void Open(std::chrono::milliseconds delay = {});
  /// Queues the start message for audio at `sampleRate` Hz (needed for silent keep-alive blocks).
  void SendStart(std::string message, int sampleRate);
  /// Queues PCM bytes, cut into frames of at most 4 MB.
  void SendAudio(std::string bytes);
  /// Queues the stop message and closes once the final results are in (or after the grace time).
  void Stop();
  /// True from Open() until Stop() or a failure.
  bool Active() const;
  /// True while audio is queued unsent, and after Stop() until the socket has closed.
  bool Busy() const;
  /// True once the WebSocket handshake has succeeded.
  bool Opened() const;
  /// True when the connection ended through a failure or a service error rather than a Stop()
  /// without having delivered any result: the kind of end the next connection backs off after.
  bool FailedWithoutResults() const;

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;  // shared with the handlers in flight
};

}  // namespace platform::speech::detail
