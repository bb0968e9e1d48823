#pragma once
// Streaming recognition with IBM Watson Speech to Text over a WebSocket: one socket per
// StartListening, opened on the client's network thread, audio sent as 16-bit mono PCM at the
// rate of the blocks handed over. Every callback runs on the main thread. Call it from the main
// thread only.
#include <chrono>
#include <memory>
#include <string>

#include "platform/speech/SpeechToText.h"
#include "platform/speech/WatsonTiming.h"

namespace platform::speech {

class WatsonClient : public ISpeechToText {
 public:
  /// A client that opens its sockets with `authenticator`'s token; starts the network thread.
  explicit WatsonClient(std::shared_ptr<IAuthenticator> authenticator);
  /// Drops any open socket without a close frame and joins the network thread; callbacks still
  /// queued on the main thread do nothing once the client is gone.
  ~WatsonClient() override;
  WatsonClient(const WatsonClient&) = delete;
  WatsonClient& operator=(const WatsonClient&) = delete;

  /// Settings used by the next StartListening (streamMultipart does not apply to WebSockets).
  RecognizeSettings& Settings() override;
  /// The service instance URL ("https://.../instances/<id>"; "http://" only for a loopback
  /// host, since the token and the audio would otherwise travel in clear text).
  void SetServiceUrl(const std::string& url) override;
  /// Receives service errors, unusable messages and lost connections, as text.
  void SetErrorCallback(ErrorCallback onError) override;
  /// Opens a socket for a new stream; true at once while a stream is already open (its callbacks
  /// stay). False, with the reason on the error callback, without a valid URL or an access token.
  /// After a connection that failed without results, the next one waits first (0.5 s, doubling
  /// with each further failure up to 30 s; see WatsonTiming).
  bool StartListening(ResultCallback onResult, SpeakerCallback onSpeaker = {}) override;
  /// Sends the stop message; the socket closes once the final results are in, and at the latest
  /// 10 s (WatsonTiming::stopLimit) after this call.
  void StopListening() override;
  /// True from StartListening until StopListening, a service error or a lost connection.
  bool IsListening() const override;
  /// Sends one block (the first block's rate is the stream's; blocks at other rates are dropped).
  /// With silence detection, blocks quieter than the threshold are not sent once 1 s of silence
  /// has followed speech.
  void OnListen(const AudioData& block) override;
  /// True while audio is queued unsent, and after StopListening until the socket has closed.
  bool IsBusy() const override;
  /// The waits and limits of streams started afterwards (keep-alive, stop, write and idle limits,
  /// reconnection backoff).
  void SetTiming(const WatsonTiming& timing);
  /// True once any socket of this client has opened: false means the service was never reached.
  bool Reached() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::speech
