/*
 * Streams audio to the cloud recogniser over one connection per stream and brings the results back
 * to the main thread. Each block passes a rate check and a silence filter on the calling thread
 * before it goes to the current connection, whose asynchronous work runs on the io_context's
 * thread. Events from a connection are posted to the main thread and dropped once the client's
 * sinks are gone. StopListening moves the connection aside so that it can drain, and how it ended
 * decides the delay before the next one opens.
 */
#include "platform/speech/WatsonClient.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>

#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/detail/WatsonConnection.h"
#include "platform/speech/detail/WatsonProtocol.h"

namespace platform::speech {
namespace {

namespace asio = boost::asio;
using detail::WatsonConnection;

// Silence right after speech is still sent so that the service hears the pause that ends an
// utterance and finalises its results; silence beyond this is not sent.
constexpr double kSpeechTailSeconds = 1.0;

// What the posted callbacks reach; they do nothing once the client (and so this) is gone.
struct Sinks {
  ErrorCallback onError;
};

void PostError(const std::weak_ptr<Sinks>& sinks, std::string text) {
  MainThread().Post([sinks, text = std::move(text)] {
    // Locked when the callback runs, not when it is posted, so a client destroyed in between is
    // noticed and the error callback set at that moment is used.
    const auto live = sinks.lock();
    if (live && live->onError) live->onError(text);
  });
}

}  // namespace

struct WatsonClient::Impl {
  std::shared_ptr<IAuthenticator> authenticator;
  RecognizeSettings settings;
  std::string serviceUrl;
  std::shared_ptr<Sinks> sinks = std::make_shared<Sinks>();
  WatsonConnection::Timing timing;
  int failuresInARow = 0;
  // Remembers that an earlier connection opened, because the connection objects themselves get
  // replaced.
  bool reached = false;

  asio::io_context io;
  // Keeps io.run() from returning while there is no connection; without it the thread would end at
  // once and later connections would have nothing to run them.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread;
  // After the io_context, so that they go first.
  std::unique_ptr<WatsonConnection> current;
  std::unique_ptr<WatsonConnection> stopped;  // kept for IsBusy() while it drains

  // The open stream, main thread only.
  RecognizeSettings stream;
  int streamRate = 0;
  double speechTailLeft = 0.0;
  bool rateWarned = false;

  // How long the next connection waits, from how the last one ended.
  std::chrono::milliseconds NextDelay(const WatsonConnection* last) {
    if (!last) return {};
    reached = reached || last->Opened();
    failuresInARow = last->FailedWithoutResults() ? failuresInARow + 1 : 0;
    if (failuresInARow == 0) return {};
    auto delay = timing.firstRetry;
    for (int i = 1; i < failuresInARow && delay < timing.longestRetry; ++i) delay *= 2;
    delay = std::min(delay, timing.longestRetry);
    Log::Info("connecting to the speech service again in " + std::to_string(delay.count()) + " ms, after " +
              std::to_string(failuresInARow) + " failed connection" + (failuresInARow == 1 ? "" : "s"));
    return delay;
  }

  // The error is posted, so the callback runs after StartListening has returned false and not
  // inside it.
  bool Refuse(std::string text) {
    Log::Warning(text);
    PostError(sinks, std::move(text));
    return false;
  }

  // The handlers capture a weak pointer to the sinks and not `this`, so an event that arrives late
  // cannot reach a destroyed client. An empty callback is dropped before anything is posted.
  WatsonConnection::Events MakeEvents(ResultCallback onResult, SpeakerCallback onSpeaker) const {
    const std::weak_ptr<Sinks> weak = sinks;
    WatsonConnection::Events events;
    events.onResult = [weak, onResult = std::move(onResult)](SpeechRecognitionEvent event) {
      if (!onResult) return;
      MainThread().Post([weak, onResult, event = std::move(event)] {
        if (weak.lock()) onResult(event);
      });
    };
    events.onSpeakers = [weak, onSpeaker = std::move(onSpeaker)](std::vector<SpeakerLabelsResult> labels) {
      if (!onSpeaker) return;
      MainThread().Post([weak, onSpeaker, labels = std::move(labels)] {
        if (weak.lock()) onSpeaker(labels);
      });
    };
    events.onError = [weak](std::string text) { PostError(weak, std::move(text)); };
    return events;
  }

  void BeginStream() {
    // A copy, so changes made through Settings() while listening wait for the next stream.
    stream = settings;
    streamRate = 0;
    speechTailLeft = 0.0;
    rateWarned = false;
    if (!stream.keywords.empty() && !stream.keywordsThreshold)
      Log::Warning("speech keywords not sent: keywordsThreshold is not set; expected a threshold in [0, 1]");
  }

  // The first block fixes the stream's rate, which the start message announces.
  bool AcceptRate(int rate) {
    // The start message has to wait for a block because the rate is unknown until then. A block
    // without a positive rate does not fix it. If a stream started at 48000 Hz, a later block at
    // 44100 Hz is refused, with one warning per stream.
    if (streamRate == 0 && rate > 0) {
      streamRate = rate;
      current->SendStart(detail::StartMessage(stream, rate), rate);
    }
    if (rate > 0 && rate == streamRate) return true;
    if (!rateWarned) {
      Log::Warning("audio block at " + std::to_string(rate) + " Hz not sent: expected " + std::to_string(streamRate) +
                   " Hz, the rate the stream started at");
      rateWarned = true;
    }
    return false;
  }

  // True when the block should not be sent. A loud block refills the tail and quiet ones use it
  // up: with blocks of 0.5 s, two quiet ones after speech are sent and the third is skipped. The
  // tail starts at zero, so silence before the first speech is skipped too.
  bool SkipSilence(const AudioData& block) {
    if (!stream.silenceDetection) return false;
    if (block.maxLevel >= stream.silenceThreshold) {
      speechTailLeft = kSpeechTailSeconds;
      return false;
    }
    if (speechTailLeft <= 0.0) return true;
    speechTailLeft -= block.clip->LengthSeconds();
    return false;
  }
};

WatsonClient::WatsonClient(std::shared_ptr<IAuthenticator> authenticator) : impl_(std::make_unique<Impl>()) {
  impl_->authenticator = std::move(authenticator);
  // Started in the body, when all of Impl is built. The pointer stays good because the destructor
  // joins the thread before Impl goes.
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

WatsonClient::~WatsonClient() {
  // Stopping and joining come before the members are destroyed, so no handler is running while the
  // connections go.
  impl_->io.stop();
  impl_->thread.join();
}

RecognizeSettings& WatsonClient::Settings() { return impl_->settings; }

void WatsonClient::SetServiceUrl(const std::string& url) { impl_->serviceUrl = url; }

void WatsonClient::SetErrorCallback(ErrorCallback onError) { impl_->sinks->onError = std::move(onError); }

bool WatsonClient::StartListening(ResultCallback onResult, SpeakerCallback onSpeaker) {
  if (IsListening()) return true;
  auto endpoint = detail::RecognizeEndpoint(impl_->serviceUrl, impl_->settings);
  if (!endpoint) {
    return impl_->Refuse("cannot start listening: service URL " + detail::LoggableUrl(impl_->serviceUrl) +
                         " is not an http(s) URL with a host");
  }
  if (!endpoint->secure && !detail::IsLoopbackHost(endpoint->host)) {
    return impl_->Refuse("cannot start listening: service URL " + detail::LoggableUrl(impl_->serviceUrl) +
                         " would send the access token and the audio in clear text; use https (http is "
                         "accepted for this machine's own addresses only)");
  }
  if (!impl_->authenticator || !impl_->authenticator->CanAuthenticate())
    return impl_->Refuse("cannot start listening: the authenticator has no access token yet");
  impl_->BeginStream();
  // Read before `current` is replaced, which destroys the connection it points to. A connection
  // still in `current` ended by itself and is newer than the stopped one, so it is asked first.
  const auto delay = impl_->NextDelay(impl_->current ? impl_->current.get() : impl_->stopped.get());
  impl_->current = std::make_unique<WatsonConnection>(impl_->io, std::move(*endpoint), impl_->authenticator,
                                                      impl_->MakeEvents(std::move(onResult), std::move(onSpeaker)),
                                                      impl_->timing);
  impl_->current->Open(delay);
  return true;
}

void WatsonClient::StopListening() {
  if (!impl_->current) return;
  impl_->current->Stop();
  // Emptying `current` makes IsListening() false at once. Any connection stopped earlier is
  // destroyed here.
  impl_->stopped = std::move(impl_->current);
}

bool WatsonClient::IsListening() const { return impl_->current && impl_->current->Active(); }

void WatsonClient::OnListen(const AudioData& block) {
  if (!IsListening() || !block.clip) return;
  // The rate check comes before the silence check, so even a quiet first block sends the start
  // message.
  if (!impl_->AcceptRate(block.clip->Frequency())) return;
  if (impl_->SkipSilence(block)) return;
  impl_->current->SendAudio(detail::PcmBytes(MixToMono(*block.clip)));
}

bool WatsonClient::IsBusy() const {
  return (impl_->current && impl_->current->Busy()) || (impl_->stopped && impl_->stopped->Busy());
}

void WatsonClient::SetTiming(const WatsonTiming& timing) { impl_->timing = timing; }

bool WatsonClient::Reached() const {
  const auto opened = [](const std::unique_ptr<WatsonConnection>& c) { return c && c->Opened(); };
  // The flag is brought up to date only when the next stream starts, so the connections still held
  // are asked as well.
  return impl_->reached || opened(impl_->current) || opened(impl_->stopped);
}

}  // namespace platform::speech
