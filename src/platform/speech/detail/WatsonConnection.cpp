/*
 * Runs one WebSocket session with the speech service as a chain of asynchronous steps: an optional
 * delay, name lookup, TCP connect, TLS if the endpoint is secure, the WebSocket handshake, then a
 * read loop beside a write queue. Public calls post their work to the io_context, while a few
 * atomics carry the status that other threads poll. Start, audio, stop and close frames share one
 * queue, which keeps them in posting order with one write running at a time. Failures, a completed
 * close and an overrun stop end in Finish(). Pending handlers hold a shared_ptr to the Impl, so it
 * outlives the public handle until they have run.
 */
#include "platform/speech/detail/WatsonConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>

#include "platform/log/Log.h"
#include "platform/speech/detail/TlsTrust.h"

namespace platform::speech::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// The service refuses larger frames (close code 1009).
constexpr size_t kMaxFrameBytes = 4 * 1024 * 1024;
// Length of the silent block sent to keep an idle session open.
constexpr int kKeepAliveMilliseconds = 100;

// %g drops trailing zeros: 1500 ms reads "1.5" and 30000 ms reads "30".
std::string Seconds(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(duration.count()) / 1000.0);
  return text;
}

// One entry of the write queue. Close carries no data but takes its turn like the rest, so the
// close handshake starts after everything queued before it has been written.
struct Frame {
  enum class Kind { Text, Binary, Close };
  Kind kind;
  std::string data;
};

// The reason is the peer's own text, so it is escaped before it reaches a log or an error message.
std::string ClosedText(const websocket::close_reason& reason) {
  std::string text = "the speech service closed the connection (close code " + std::to_string(reason.code);
  if (!reason.reason.empty()) text += ": " + EscapeServerText(reason.reason.c_str());
  return text + ")";
}

}  // namespace

// Has to be owned by a shared_ptr, since Post() and the handlers call shared_from_this(). There is
// no strand: the private members rely on a single thread running the io_context.
class WatsonConnection::Impl : public std::enable_shared_from_this<Impl> {
 public:
  Impl(asio::io_context& io, WatsonEndpoint endpoint, std::shared_ptr<IAuthenticator> authenticator, Events events,
       Timing timing)
      : io_(io),
        endpoint_(std::move(endpoint)),
        authenticator_(std::move(authenticator)),
        events_(std::move(events)),
        timing_(timing),
        resolver_(io),
        keepAliveTimer_(io),
        stopTimer_(io),
        writeTimer_(io),
        settleTimer_(io),
        delayTimer_(io) {}

  // These members are atomics because the public queries read them from other threads; the ones
  // with a trailing underscore belong to the io thread.
  std::atomic<bool> active{false};
  std::atomic<bool> draining{false};
  // Counted from the SendAudio() call and not from the queueing, so Busy() also sees audio still
  // on its way to the io thread.
  std::atomic<size_t> pendingAudioBytes{0};
  std::atomic<bool> opened{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> heard{false};

  // The flag is set on the caller's thread, so Active() is true as soon as Open() returns and not
  // only once the io thread gets to the task.
  void Open(std::chrono::milliseconds delay) {
    active = true;
    Post([delay](Impl& self) {
      if (delay.count() <= 0) return self.Resolve();
      self.delayTimer_.expires_after(delay);
      self.delayTimer_.async_wait([self = self.shared_from_this()](beast::error_code error) {
        if (!error) self->Resolve();
      });
    });
  }

  // May be called before the socket is open: the frame then waits in the queue until Opened()
  // starts the writer. From here on a stop sends the stop message instead of closing directly.
  void SendStart(std::string message, int sampleRate) {
    Post([message = std::move(message), sampleRate](Impl& self) mutable {
      self.sampleRate_ = sampleRate;
      self.startQueued_ = true;
      // The start message counts as audio, so the first silent block is due a full keep-alive
      // interval after it at the earliest.
      self.lastAudio_ = Clock::now();
      self.Queue({Frame::Kind::Text, std::move(message)});
      self.ArmKeepAlive();
    });
  }

  void SendAudio(std::string bytes) {
    pendingAudioBytes += bytes.size();
    Post([bytes = std::move(bytes)](Impl& self) mutable { self.QueueAudio(std::move(bytes)); });
  }

  // Both flags change before the task is posted, so Busy() does not drop to false between this
  // call and BeginStop().
  void Stop() {
    active = false;
    draining = true;
    Post([](Impl& self) { self.BeginStop(); });
  }

 private:
  template <class F>
  void Post(F task) {
    // The captured shared_ptr keeps the connection alive until the task has run. The lambda is
    // mutable so that tasks can move their captured strings on.
    asio::post(io_, [self = shared_from_this(), task = std::move(task)]() mutable { task(*self); });
  }

  template <class F>
  void WithSocket(F&& use) {
    // Connect() sets one of the two sockets and has to run first. The callable must be generic, as
    // it is compiled for both stream types.
    if (tls_) use(*tls_);
    else use(*plain_);
  }

  beast::tcp_stream& Lowest() { return tls_ ? beast::get_lowest_layer(*tls_) : beast::get_lowest_layer(*plain_); }

  std::string Where() const { return endpoint_.host + ":" + std::to_string(endpoint_.port); }

  void Resolve() {
    // Cancelling a timer cannot recall a handler that is already due, so a close is checked for
    // here as well.
    if (closing_) return Finish();
    resolver_.async_resolve(endpoint_.host, std::to_string(endpoint_.port),
                            [self = shared_from_this()](beast::error_code error, tcp::resolver::results_type found) {
                              if (error) return self->ConnectFailed(error);
                              self->Connect(found);
                            });
  }

  void Connect(const tcp::resolver::results_type& found) {
    if (closing_) return Finish();
    if (endpoint_.secure) {
      ssl_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      // Comes before the stream is built, because the stream's SSL object takes its settings from
      // the context at that moment.
      ApplyTrust(*ssl_);
      tls_ = std::make_unique<TlsSocket>(io_, *ssl_);
    } else {
      plain_ = std::make_unique<PlainSocket>(io_);
    }
    // One deadline covers the TCP connect and the TLS handshake together: with a limit of 5 s, a
    // connect that takes 2 s leaves 3 s for TLS. Handshake() lifts it.
    Lowest().expires_after(timing_.connect);
    Lowest().async_connect(found, [self = shared_from_this()](beast::error_code error, const tcp::endpoint&) {
      if (error) return self->ConnectFailed(error);
      if (self->tls_) return self->SecureHandshake();
      self->Handshake();
    });
  }

  void SecureHandshake() {
    auto& stream = tls_->next_layer();
    // The server name extension carries host names only; an address is checked, not sent.
    if (!IsIpAddress(endpoint_.host) && !SSL_set_tlsext_host_name(stream.native_handle(), endpoint_.host.c_str())) {
      return Fail("cannot connect to the speech service at " + Where() + ": host name '" + endpoint_.host +
                  "' cannot be sent for TLS");
    }
    // This checks the chain against the trusted certificates. The callback below also requires the
    // certificate to name this host or address; without it a valid certificate for another host
    // would pass.
    stream.set_verify_mode(asio::ssl::verify_peer);
    stream.set_verify_callback(asio::ssl::host_name_verification(endpoint_.host));
    stream.async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->ConnectFailed(error);
      self->Handshake();
    });
  }

  // The token is read only now: it has to be valid when the socket opens, not when the stream started.
  void Handshake() {
    if (closing_) return Finish();
    const std::string token = authenticator_->AccessToken();
    if (token.empty()) return Fail("cannot connect to the speech service at " + Where() + ": no access token");
    // From here the WebSocket layer keeps time with its own limits. Left in place, the connect
    // deadline would cut off a session that is already open.
    Lowest().expires_never();
    // The Host header names the port only when it is not the scheme's default: a secure endpoint
    // on 443 sends the bare host, one on 8443 sends host:8443.
    const bool defaultPort = endpoint_.port == (endpoint_.secure ? 443 : 80);
    const std::string host = defaultPort ? endpoint_.host : Where();
    WithSocket([&](auto& ws) {
      // A peer that goes silent (not even answering the pings sent at half the idle time) ends
      // the stream instead of holding it open for ever.
      websocket::stream_base::timeout limits;
      limits.handshake_timeout = timing_.connect;
      limits.idle_timeout = timing_.idle;
      limits.keep_alive_pings = true;
      ws.set_option(limits);
      // The decorator runs when the upgrade request is built, so it holds its own copy of the
      // token.
      ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
        request.set(http::field::authorization, "Bearer " + token);
        request.set(http::field::user_agent, "Velmora");
      }));
      ws.async_handshake(response_, host, endpoint_.target, [self = shared_from_this()](beast::error_code error) {
        self->Opened(error);
      });
    });
  }

  void Opened(beast::error_code error) {
    if (closing_) return Finish();
    // An HTTP refusal such as 401 says more than the generic handshake error, so it is tested
    // first. If no response arrived, the status is still the default 200 and the transport error
    // is reported instead.
    if (error && response_.result_int() >= 300) {
      return Fail("the speech service at " + Where() + " refused the connection: HTTP " +
                  std::to_string(response_.result_int()) + " " + EscapeServerText(std::string(response_.reason())));
    }
    if (error) return ConnectFailed(error);
    opened_ = true;
    opened = true;
    Read();
    // Sends what was queued while the connection was being made; until now WriteNext() has
    // returned early.
    WriteNext();
    ArmKeepAlive();
  }

  // A lookup or connect cancelled by BeginClose() also arrives here with an error. With closing_
  // set it is the expected end of a stop, so nothing is reported.
  void ConnectFailed(beast::error_code error) {
    if (closing_) return Finish();
    Fail("cannot connect to the speech service at " + Where() + ": " + error.message());
  }

  // One read is outstanding at a time, and it completes with a whole message; OnRead() starts the
  // next.
  void Read() {
    WithSocket([&](auto& ws) {
      ws.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
    });
  }

  void OnRead(beast::error_code error) {
    if (error) return ReadFailed(error);
    bool text = false;
    WithSocket([&](auto& ws) { text = ws.got_text(); });
    std::string message = beast::buffers_to_string(buffer_.data());
    // async_read() appends to the buffer, so without this the next message would be glued to the
    // last one.
    buffer_.consume(buffer_.size());
    if (text) Handle(message);
    else Report("malformed message from the speech service: a binary frame of " + std::to_string(message.size()) + " bytes");
    if (!finished_) Read();
  }

  void ReadFailed(beast::error_code error) {
    // Finish() closes the socket under a pending read, which then comes back here with an error
    // that means nothing any more.
    if (finished_) return;
    if (closing_) return Finish();
    if (error == websocket::error::closed) {
      websocket::close_reason reason;
      WithSocket([&](auto& ws) { reason = ws.reason(); });
      return Fail(ClosedText(reason));
    }
    // This is the idle limit set in Handshake() running out.
    if (error == beast::error::timeout) {
      return Fail("the speech service at " + Where() + " went silent: nothing arrived for " + Seconds(timing_.idle) +
                  " s, not even an answer to a ping");
    }
    Fail("lost the connection to the speech service at " + Where() + ": " + error.message());
  }

  void Handle(const std::string& text) {
    WatsonMessage message = ParseMessage(text);
    switch (message.kind) {
      // The first state answers the start; a second one with the stop queued says the service is
      // through with the audio, and the close may follow after the settle time.
      case WatsonMessage::Kind::Listening:
        // The first state is the answer to the start message.
        if (++listeningStates_ >= 2 && stopQueued_) Settle();
        return;
      case WatsonMessage::Kind::Results:
        heard = true;
        // Results that arrive during the settle time call off the pending close. The next
        // listening state starts the wait again, and the stop limit bounds it all.
        settleTimer_.cancel();
        events_.onResult(std::move(message.event));
        // One message may carry both results and speaker labels; the results are delivered first.
        if (!message.speakers.empty()) events_.onSpeakers(std::move(message.speakers));
        return;
      case WatsonMessage::Kind::Speakers: events_.onSpeakers(std::move(message.speakers)); return;
      case WatsonMessage::Kind::Warning: Log::Warning("speech service warning: " + message.text); return;
      case WatsonMessage::Kind::Malformed: Report(message.text); return;
      case WatsonMessage::Kind::Error:
        // The service closes the socket after an error; the stream is over either way.
        active = false;
        // Both flags are set ahead of Report(), so an onError handler that asks for the state sees
        // the final one.
        failed = true;
        Report(message.text);
        BeginClose();
        return;
    }
  }

  void Report(const std::string& text) {
    Log::Warning(text);
    events_.onError(text);
  }

  // Only the first failure is reported: the operations that Finish() cuts off return errors too,
  // and the finished_ check keeps those quiet.
  void Fail(const std::string& text) {
    if (finished_) return;
    active = false;
    failed = true;
    Report(text);
    Finish();
  }

  // Ends the session at once, without a WebSocket close frame; BeginClose() is the orderly way.
  // Repeated calls do nothing. The stream objects stay in place because handlers still to come
  // refer to them.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    active = false;
    draining = false;
    pendingAudioBytes = 0;
    // A frame being written stays until its write completes (the write still refers to it).
    while (queue_.size() > (writing_ ? 1u : 0u)) queue_.pop_back();
    beast::error_code ignored;
    resolver_.cancel();
    keepAliveTimer_.cancel();
    stopTimer_.cancel();
    writeTimer_.cancel();
    settleTimer_.cancel();
    delayTimer_.cancel();
    if (tls_ || plain_) Lowest().socket().close(ignored);
  }

  void QueueAudio(std::string bytes) {
    if (finished_) {
      pendingAudioBytes -= bytes.size();
      return;
    }
    lastAudio_ = Clock::now();
    // 9 MB becomes frames of 4, 4 and 1 MB. The cut falls on an even offset, so input that starts
    // on a sample boundary never has a 16-bit sample split between frames.
    for (size_t at = 0; at < bytes.size(); at += kMaxFrameBytes)
      queue_.push_back({Frame::Kind::Binary, bytes.substr(at, kMaxFrameBytes)});
    WriteNext();
  }

  void Queue(Frame frame) {
    if (finished_) return;
    queue_.push_back(std::move(frame));
    WriteNext();
  }

  // Called whenever a write may have become possible: after opening, after queueing and after a
  // completed write. writing_ keeps a second write from starting, which the WebSocket stream does
  // not allow.
  void WriteNext() {
    if (!opened_ || writing_ || queue_.empty() || finished_) return;
    writing_ = true;
    ArmWriteLimit();
    // The write refers to this frame's data, so the frame stays at the front until Written()
    // removes it. Appending to a deque does not move its elements.
    Frame& frame = queue_.front();
    WithSocket([&](auto& ws) {
      // The defaulted size lets one handler serve both calls: async_close() passes just an error,
      // async_write() a byte count too.
      auto done = [self = shared_from_this()](beast::error_code error, size_t = 0) { self->Written(error); };
      if (frame.kind == Frame::Kind::Close) return ws.async_close(websocket::close_code::normal, done);
      ws.text(frame.kind == Frame::Kind::Text);
      ws.async_write(asio::buffer(frame.data), done);
    });
  }

  // A peer that stops reading would hold a write, and with it the stream, for ever.
  void ArmWriteLimit() {
    writeTimer_.expires_after(timing_.write);
    // A time limit that is already due cannot be cancelled. It carries its write's number, say 5,
    // and finds writes_ at 6 once the next write has begun, so it does not fail the wrong one.
    writeTimer_.async_wait([self = shared_from_this(), write = ++writes_](beast::error_code error) {
      if (error || !self->writing_ || write != self->writes_) return;
      self->Fail("the speech service at " + self->Where() + " stopped taking data: a write did not finish in " +
                 Seconds(self->timing_.write) + " s");
    });
  }

  void Written(beast::error_code error) {
    writing_ = false;
    writeTimer_.cancel();
    // Finish() left the frame of this write in the queue; now it can go.
    if (finished_) return queue_.clear();
    const Frame::Kind kind = queue_.front().kind;
    if (kind == Frame::Kind::Binary) pendingAudioBytes -= queue_.front().data.size();
    queue_.pop_front();
    // The close operation completes when the close handshake is over, so its end is the end of the
    // session whether it worked or not. Other write errors are expected once closing has begun.
    if (kind == Frame::Kind::Close || (error && closing_)) return Finish();
    if (error) return Fail("lost the connection to the speech service at " + Where() + ": " + error.message());
    WriteNext();
  }

  // The session times out after 30 s without audio; silence skipped by the client would
  // otherwise let it lapse.
  void ArmKeepAlive() {
    // SendStart() and Opened() both call this, since either may come last; the earlier call
    // returns here.
    if (!opened_ || !startQueued_ || stopQueued_ || closing_ || finished_) return;
    keepAliveTimer_.expires_at(lastAudio_ + timing_.keepAlive);
    keepAliveTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->KeepAlive();
    });
  }

  void KeepAlive() {
    if (stopQueued_ || closing_ || finished_) return;
    // New audio moves the due time but not the timer. With a 10 s interval, a timer armed at 0 s
    // and audio at 7 s, nothing is sent at 10 s and the timer is set again for 17 s.
    if (Clock::now() >= lastAudio_ + timing_.keepAlive) {
      // At 16000 Hz this is 1600 samples of two bytes, so 3200 zero bytes.
      std::string silence(size_t(sampleRate_) * kKeepAliveMilliseconds / 1000 * 2, '\0');
      pendingAudioBytes += silence.size();
      QueueAudio(std::move(silence));
    }
    ArmKeepAlive();
  }

  // Stop() marks the connection as draining before this runs; a socket that has already ended
  // (a service error, a lost connection) has nothing left to drain.
  void BeginStop() {
    if (finished_) {
      draining = false;
      return;
    }
    // Without a start message there are no results to wait for.
    if (!startQueued_) return BeginClose();
    stopQueued_ = true;
    keepAliveTimer_.cancel();
    // Goes behind the audio already queued, so the service receives all of it before the stop.
    Queue({Frame::Kind::Text, StopMessage()});
    // The promise is the whole stop: final results, the close handshake and all, within the limit.
    stopTimer_.expires_after(timing_.stopLimit);
    stopTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->StopLimitReached();
    });
  }

  // Ends in Finish() and not Fail(): onError is not called and the connection does not count as
  // failed because of this.
  void StopLimitReached() {
    if (finished_) return;
    Log::Warning("the speech service at " + Where() + " did not finish within " + Seconds(timing_.stopLimit) +
                 " s of the stop; the connection is dropped");
    Finish();
  }

  // Another listening state restarts the wait, as setting the expiry cancels the earlier one.
  void Settle() {
    settleTimer_.expires_after(timing_.settle);
    settleTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->BeginClose();
    });
  }

  // Closing before the socket has opened just drops the attempt; afterwards the close frame goes
  // out behind whatever is still queued.
  void BeginClose() {
    if (closing_ || finished_) return;
    closing_ = true;
    keepAliveTimer_.cancel();
    settleTimer_.cancel();
    delayTimer_.cancel();
    if (!opened_) {
      resolver_.cancel();
      if (tls_ || plain_) Lowest().cancel();
      return;
    }
    Queue({Frame::Kind::Close, {}});
  }

  asio::io_context& io_;
  WatsonEndpoint endpoint_;
  std::shared_ptr<IAuthenticator> authenticator_;
  Events events_;
  Timing timing_;
  tcp::resolver resolver_;
  asio::steady_timer keepAliveTimer_;
  asio::steady_timer stopTimer_;
  asio::steady_timer writeTimer_;
  asio::steady_timer settleTimer_;
  asio::steady_timer delayTimer_;
  std::unique_ptr<asio::ssl::context> ssl_;  // before the socket that uses it
  std::unique_ptr<TlsSocket> tls_;
  std::unique_ptr<PlainSocket> plain_;
  websocket::response_type response_;
  beast::flat_buffer buffer_;
  // While writing_ is set, the front element is the frame being written.
  std::deque<Frame> queue_;
  Clock::time_point lastAudio_;
  int sampleRate_ = 0;
  int listeningStates_ = 0;
  unsigned writes_ = 0;  // tells a write's time limit from the next one's
  bool opened_ = false;
  bool writing_ = false;
  bool startQueued_ = false;
  bool stopQueued_ = false;
  // Set once a close has been asked for; errors after that are no longer failures.
  bool closing_ = false;
  // Set once the session is over; handlers that still arrive then have nothing to do but clean up.
  bool finished_ = false;
};

WatsonConnection::WatsonConnection(asio::io_context& io, WatsonEndpoint endpoint,
                                   std::shared_ptr<IAuthenticator> authenticator, Events events, Timing timing)
    : impl_(std::make_shared<Impl>(io, std::move(endpoint), std::move(authenticator), std::move(events), timing)) {}

// Gives up this handle's share and does not stop the session: a connection with pending handlers
// runs on until it ends by itself.
WatsonConnection::~WatsonConnection() = default;

void WatsonConnection::Open(std::chrono::milliseconds delay) { impl_->Open(delay); }
void WatsonConnection::SendStart(std::string message, int sampleRate) { impl_->SendStart(std::move(message), sampleRate); }
void WatsonConnection::SendAudio(std::string bytes) { impl_->SendAudio(std::move(bytes)); }
void WatsonConnection::Stop() { impl_->Stop(); }
bool WatsonConnection::Active() const { return impl_->active; }
bool WatsonConnection::Busy() const { return impl_->pendingAudioBytes > 0 || impl_->draining; }
bool WatsonConnection::Opened() const { return impl_->opened; }
bool WatsonConnection::FailedWithoutResults() const { return impl_->failed && !impl_->heard; }

}  // namespace platform::speech::detail
