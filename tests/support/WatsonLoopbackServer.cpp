/*
 * Runs a scripted HTTP and WebSocket server on one background thread and keeps what clients send
 * for a test to inspect. An accepted socket becomes a Connection, which reads one request and
 * either answers it or hands its stream to a RecognitionSession. Pending handlers hold a
 * shared_ptr to their object, and that keeps it alive. Settings and records pass between the
 * test's thread and the io thread under Impl::mutex, while socket work asked for by a test is
 * posted to the io thread.
 */
#include "support/WatsonLoopbackServer.h"

#include <utility>  // before Asio, whose coroutine support uses std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace velmora::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class RecognitionSession;

struct WatsonLoopbackServer::Impl {
  // Declared first so that it is destroyed last: the acceptor and the sessions in `stalled` hold
  // sockets that belong to this context.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  uint16_t port = 0;
  std::thread thread;

  // Guards the fields from here to `sessions`; while the thread runs, `latest` and `stalled` are
  // touched on it alone and need no lock.
  mutable std::mutex mutex;
  int tokenStatus = 400;
  std::string tokenBody;
  std::vector<TokenRequest> tokenRequests;
  std::vector<std::string> startReplies{Listening()};
  std::vector<std::string> stopReplies{Listening()};
  int upgradeRefusal = 0;
  std::vector<Session> sessions;
  std::weak_ptr<RecognitionSession> latest;  // io thread only
  std::vector<std::shared_ptr<RecognitionSession>> stalled;  // kept open with nothing in flight

  void Accept();
  // Runs `use` on the io thread with the latest session, if there is one.
  template <class F>
  void WithLatest(F use);
};

namespace {

// JSON text cannot begin with the raw byte 0x01, so a marker is not mistaken for a JSON message.
constexpr const char* kPauseMarker = "\x01pause ";
constexpr const char* kStallMarker = "\x01stall";

// Parses without exceptions: malformed text gives a discarded value, which is not an object, so it
// yields "" like a message whose action is missing or not a string.
std::string Action(const std::string& text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("action") || !message["action"].is_string()) return {};
  return message["action"].get<std::string>();
}

}  // namespace

// One recognition socket: records what arrives and writes scripted messages and closes in turn.
class RecognitionSession : public std::enable_shared_from_this<RecognitionSession> {
 public:
  RecognitionSession(beast::tcp_stream stream, WatsonLoopbackServer::Impl& server, size_t index)
      : ws_(std::move(stream)), server_(server), index_(index), pause_(ws_.get_executor()) {}

  void Accept(http::request<http::string_body> request) {
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->Ended(false);
      self->Read();
    });
  }

  void Send(std::string text) { Queue({false, std::move(text), {}}); }
  void Close(websocket::close_reason reason) { Queue({true, {}, std::move(reason)}); }
  // Bypasses the queue, so waiting texts are not sent first. A read in flight fails with an error
  // other than `closed`, which leaves closeCode at 0.
  void Drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }
  // The read in flight is cancelled (it would still answer pings); nothing starts again.
  void Stall() {
    // Has to be set before the cancelled read's handler runs, or that handler would record the
    // session as ended.
    stalled_ = true;
    // Takes over ownership: once the cancelled handlers are gone, no pending operation keeps the
    // session alive, and its socket would close with it.
    server_.stalled.push_back(shared_from_this());
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().cancel(ignored);
  }

 private:
  struct Outgoing {
    bool close;
    std::string text;
    websocket::close_reason reason;
  };

  void Read() {
    if (stalled_) return;
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (self->stalled_) return;
      if (error) return self->Ended(error == websocket::error::closed);
      self->Received();
      self->Read();
    });
  }

  void Received() {
    std::string data = beast::buffers_to_string(buffer_.data());
    // async_read appends to the buffer, so a message left in it would be joined to the front of
    // the next one.
    buffer_.consume(buffer_.size());
    const bool text = ws_.got_text();
    std::vector<std::string> replies;
    {
      std::lock_guard lock(server_.mutex);
      // Looked up by index on each use, since a new connection's push_back may move the vector's
      // elements.
      auto& record = server_.sessions[index_];
      if (!text) {
        record.audio += data;
        return;
      }
      record.texts.push_back(data);
      const std::string action = Action(data);
      if (action == "start") replies = server_.startReplies;
      if (action == "stop") replies = server_.stopReplies;
    }
    for (auto& reply : replies) Send(std::move(reply));
  }

  void Ended(bool closedByClient) {
    std::lock_guard lock(server_.mutex);
    auto& record = server_.sessions[index_];
    record.ended = true;
    if (closedByClient) record.closeCode = ws_.reason().code;
  }

  // A WebSocket stream allows one write at a time. The entry being handled stays at the front
  // until its handler pops it, so a size above 1 means that work is under way, and its handler
  // goes on to this message unless the write fails or the session stalls.
  void Queue(Outgoing message) {
    out_.push_back(std::move(message));
    if (out_.size() == 1) WriteNext();
  }

  void WriteNext() {
    if (out_.empty() || stalled_) return;
    const std::string& text = out_.front().text;
    // The marker is not popped, so later messages pile up behind it and Queue starts no write.
    if (text == kStallMarker) return Stall();
    if (text.rfind(kPauseMarker, 0) == 0) {
      // For "\x01pause 250" the marker is 7 characters long, so substr gives "250" and the wait is
      // 250 ms.
      pause_.expires_after(std::chrono::milliseconds(std::stoi(text.substr(std::strlen(kPauseMarker)))));
      return pause_.async_wait([self = shared_from_this()](beast::error_code) {
        self->out_.pop_front();
        self->WriteNext();
      });
    }
    // The default size lets one handler serve both async_write, which passes a byte count, and
    // async_close, which does not.
    auto done = [self = shared_from_this()](beast::error_code error, size_t = 0) {
      self->out_.pop_front();
      if (!error) self->WriteNext();
    };
    if (out_.front().close) return ws_.async_close(out_.front().reason, done);
    ws_.text(true);
    // The buffer points into the front entry, which must stay put until `done` runs; a deque's
    // push_back does not move existing elements.
    ws_.async_write(asio::buffer(out_.front().text), done);
  }

  websocket::stream<beast::tcp_stream> ws_;
  WatsonLoopbackServer::Impl& server_;
  size_t index_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> out_;
  asio::steady_timer pause_;
  bool stalled_ = false;
};

namespace {

// A fresh connection: its first request decides between a recognition session and a token exchange.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, WatsonLoopbackServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  void Read() {
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (error) return;
      if (websocket::is_upgrade(self->request_)) return self->Upgrade();
      self->AnswerToken();
    });
  }

 private:
  void Upgrade() {
    size_t index = 0;
    {
      std::lock_guard lock(server_.mutex);
      if (server_.upgradeRefusal) return Refuse(server_.upgradeRefusal);
      WatsonLoopbackServer::Session record;
      record.target = std::string(request_.target());
      record.authorization = std::string(request_[http::field::authorization]);
      server_.sessions.push_back(record);
      index = server_.sessions.size() - 1;
    }
    auto session = std::make_shared<RecognitionSession>(std::move(stream_), server_, index);
    server_.latest = session;
    session->Accept(std::move(request_));
  }

  // The caller must hold server_.mutex, and this must not lock it again, because std::mutex is not
  // recursive. `latest` is left pointing at the earlier session.
  void Refuse(int status) {
    WatsonLoopbackServer::Session record;
    record.target = std::string(request_.target());
    record.ended = true;
    server_.sessions.push_back(record);
    response_.version(request_.version());
    response_.keep_alive(false);
    response_.result(unsigned(status));
    response_.prepare_payload();
    // Beast needs the message to outlive the write, so response_ is a member and the handler keeps
    // this object alive. Shutting down the sending side then tells the client that the reply is
    // complete.
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, size_t) {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  void AnswerToken() {
    WatsonLoopbackServer::TokenRequest record{std::string(request_.method_string()),
                                              std::string(request_.target()), {}, request_.body()};
    for (const auto& field : request_) {
      std::string name(field.name_string());
      // HTTP field names ignore case, so "Content-Type" is stored as "content-type"; of a repeated
      // field the last value stays. The cast matters because std::tolower is undefined for most
      // negative values.
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      record.headers[name] = std::string(field.value());
    }
    response_.version(request_.version());
    response_.keep_alive(false);
    {
      std::lock_guard lock(server_.mutex);
      server_.tokenRequests.push_back(std::move(record));
      response_.result(unsigned(server_.tokenStatus));
      response_.body() = server_.tokenBody;
    }
    response_.set(http::field::content_type, "application/json");
    // Computes Content-Length from the body, so it has to follow the assignment above.
    response_.prepare_payload();
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, size_t) {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  beast::tcp_stream stream_;
  WatsonLoopbackServer::Impl& server_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

void WatsonLoopbackServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error) return;
    std::make_shared<Connection>(std::move(socket), *this)->Read();
    Accept();
  });
}

// Returns without waiting for `use` to run, so a test must wait for the effect. The posted lambda
// is mutable so that `use` can move its captured text out.
template <class F>
void WatsonLoopbackServer::Impl::WithLatest(F use) {
  asio::post(io, [this, use = std::move(use)]() mutable {
    if (auto session = latest.lock()) use(*session);
  });
}

WatsonLoopbackServer::WatsonLoopbackServer() : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Must come before the thread starts: io_context::run returns at once when it has no work.
  impl_->Accept();
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

WatsonLoopbackServer::~WatsonLoopbackServer() {
  // Makes run return even with reads pending, so that the join can finish; Impl must not be
  // destroyed while the thread still uses it.
  impl_->io.stop();
  impl_->thread.join();
}

std::string WatsonLoopbackServer::Url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string WatsonLoopbackServer::TokenUrl() const { return Url() + "/identity/token"; }

void WatsonLoopbackServer::SetTokenReply(int status, std::string body) {
  std::lock_guard lock(impl_->mutex);
  impl_->tokenStatus = status;
  impl_->tokenBody = std::move(body);
}

std::vector<WatsonLoopbackServer::TokenRequest> WatsonLoopbackServer::TokenRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tokenRequests;
}

void WatsonLoopbackServer::SetStartReplies(std::vector<std::string> messages) {
  std::lock_guard lock(impl_->mutex);
  impl_->startReplies = std::move(messages);
}

void WatsonLoopbackServer::SetStopReplies(std::vector<std::string> messages) {
  std::lock_guard lock(impl_->mutex);
  impl_->stopReplies = std::move(messages);
}

std::vector<WatsonLoopbackServer::Session> WatsonLoopbackServer::Sessions() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions;
}

void WatsonLoopbackServer::Send(std::string text) {
  impl_->WithLatest([text = std::move(text)](RecognitionSession& session) mutable { session.Send(std::move(text)); });
}

void WatsonLoopbackServer::Close(uint16_t code, std::string reason) {
  impl_->WithLatest([code, reason = std::move(reason)](RecognitionSession& session) {
    session.Close(websocket::close_reason(websocket::close_code(code), reason));
  });
}

void WatsonLoopbackServer::Drop() {
  impl_->WithLatest([](RecognitionSession& session) { session.Drop(); });
}

void WatsonLoopbackServer::Stall() {
  impl_->WithLatest([](RecognitionSession& session) { session.Stall(); });
}

void WatsonLoopbackServer::SetUpgradeRefusal(int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->upgradeRefusal = status;
}

std::string WatsonLoopbackServer::Listening() { return R"({"state": "listening"})"; }

uint16_t WatsonLoopbackServer::ClosedPort() {
  asio::io_context io;
  // This constructor binds and listens; the port is released when the acceptor goes out of scope.
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}
std::string WatsonLoopbackServer::Pause(int milliseconds) { return kPauseMarker + std::to_string(milliseconds); }
std::string WatsonLoopbackServer::StallHere() { return kStallMarker; }

}  // namespace velmora::test
