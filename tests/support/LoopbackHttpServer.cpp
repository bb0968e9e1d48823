/*
 * Accepts connections on one background thread and answers each request from a table of scripted
 * responses. An accepted socket becomes a Session, which reads a request, asks Impl::Answer for
 * the reply, waits out the scripted delay and writes the reply whole or cut. After a whole reply
 * on a kept-alive connection it reads again. The test's thread and the server thread share the
 * routes and the request log, both guarded by one mutex.
 */
#include "support/LoopbackHttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <algorithm>
#include <functional>
#include <sstream>
#include <mutex>
#include <thread>

namespace velmora::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
// A response to send, and what to note once it has been written whole.
struct Scripted {
  // Filled by Answer and taken apart by Respond. `written` runs only after a whole, successful
  // write, so a cut or failed answer leaves the request's `answeredStatus` at 0.
  LoopbackHttpServer::Response response;
  std::function<void()> written;
};
}  // namespace

// `mutex` guards `routes` and `requests`. `port` needs no lock because it is set before the thread
// starts and not changed afterwards.
struct LoopbackHttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  uint16_t port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  // The responses of each path and how many requests of it were answered so far.
  std::map<std::string, std::pair<std::vector<Response>, size_t>> routes;
  // Grows only; the callbacks made by Answer find their entry by index, so removing or reordering
  // entries would break them.
  std::vector<Request> requests;

  void Accept();
  Scripted Answer(const http::request<http::string_body>& request);
};

namespace {

// One client connection: reads requests and answers them in turn while the client keeps it open.
// Records a request and picks the scripted response to it; called on the server thread.
using Answerer = std::function<Scripted(const http::request<http::string_body>&)>;

// Owned by its own pending operations: each handler holds a shared pointer to the session. When a
// handler returns without starting another operation, the session is destroyed and its socket
// closes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Answerer answer)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), answer_(std::move(answer)) {}

  void Read() {
    request_ = {};
    http::async_read(socket_, buffer_, request_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (!error) self->Respond();
    });
  }

 private:
  void Respond() {
    Scripted answer = answer_(request_);
    const LoopbackHttpServer::Response& scripted = answer.response;
    // Moves only the callback out of `answer`; `scripted` still refers to the response inside it,
    // so `answer` has to live until the fields below are copied.
    written_ = std::move(answer.written);
    response_ = {};
    response_.version(request_.version());
    response_.keep_alive(request_.keep_alive());
    response_.result(unsigned(scripted.status));
    // `set` replaces a field of the same name, so of two scripted headers with one name the last
    // is sent.
    for (const auto& [name, value] : scripted.headers) response_.set(name, value);
    response_.body() = scripted.body;
    // Sets the length from the body, so it must follow the body's assignment. A cut answer keeps
    // this full length.
    response_.prepare_payload();
    ending_ = scripted.ending;
    bytesBeforeCut_ = scripted.bodyBytesBeforeCut;
    // The wait is asynchronous, so a delayed answer does not hold up other connections on the same
    // thread. A zero delay takes the same path and expires at once.
    timer_.expires_after(scripted.delay);
    timer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error) return;
      if (self->ending_ == LoopbackHttpServer::Ending::Whole) self->Write();
      else self->WriteCut();
    });
  }

  // The header (with the whole body's length) and the first bytes of the body, then silence on an
  // open connection or a closed one.
  void WriteCut() {
    std::ostringstream header;
    header << response_.base();
    const std::string& body = response_.body();
    // With a 10-byte body, a cut at 4 sends the header and 4 bytes, while a cut at 50 sends the 10
    // there are. The text is kept in a member because the asynchronous write does not copy it.
    partial_ = header.str() + body.substr(0, std::min(bytesBeforeCut_, body.size()));
    asio::async_write(socket_, asio::buffer(partial_), [self = shared_from_this()](beast::error_code error, size_t) {
      if (error) return;
      if (self->ending_ == LoopbackHttpServer::Ending::Drop) {
        beast::error_code ignored;
        self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
        self->socket_.close(ignored);
        return;
      }
      // A read that never completes keeps the session, and so the connection, alive until the
      // server stops.
      self->socket_.async_read_some(asio::buffer(self->sink_), [self](beast::error_code, size_t) {});
    });
  }

  void Write() {
    http::async_write(socket_, response_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (error) return;
      // Noted before the next read starts, so the status is recorded before a following request on
      // this connection is.
      self->written_();
      if (self->response_.keep_alive()) {
        self->Read();
        return;
      }
      beast::error_code ignored;
      // Closes only the sending side, which tells the client that the answer has ended; the socket
      // itself closes with the session.
      self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  Answerer answer_;
  std::function<void()> written_;
  // Kept between reads, since it may already hold the first bytes of the next request.
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
  LoopbackHttpServer::Ending ending_ = LoopbackHttpServer::Ending::Whole;
  size_t bytesBeforeCut_ = 0;
  std::string partial_;
  char sink_[1];
};

}  // namespace

void LoopbackHttpServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error) return;
    std::make_shared<Session>(std::move(socket), [this](const auto& request) { return Answer(request); })->Read();
    // Each accept takes one connection, so it is started again here; after an error the server
    // takes no more.
    Accept();
  });
}

Scripted LoopbackHttpServer::Impl::Answer(const http::request<http::string_body>& request) {
  Request seen{std::string(request.method_string()), std::string(request.target()), {}, request.body(),
               std::chrono::steady_clock::now(), 0};
  for (const auto& field : request) {
    std::string name(field.name_string());
    // The cast is needed because `tolower` is undefined for negative values, which a plain `char`
    // may hold.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    seen.headers[name] = std::string(field.value());
  }
  // "/token?x=1" gives "/token". Without a '?', `find` returns `npos` and the whole target is
  // kept.
  const std::string path = seen.target.substr(0, seen.target.find('?'));
  std::lock_guard lock(mutex);
  const auto route = routes.find(path);
  Response response{404, "no route for " + path, {}, {}, {}, {}};
  if (route != routes.end()) {
    auto& [responses, answered] = route->second;
    // With two responses, successive requests use indexes 0, 1, 1, 1: the count keeps rising and
    // the minimum holds it at the last one.
    response = responses[std::min(answered++, responses.size() - 1)];
  }
  requests.push_back(std::move(seen));
  const size_t index = requests.size() - 1;
  const int status = response.status;
  // Captures an index, not a pointer, because the vector may move its entries as it grows. The
  // callback locks again, which works because it runs after Answer has released the mutex.
  return {std::move(response), [this, index, status] {
            std::lock_guard lock(mutex);
            requests[index].answeredStatus = status;
          }};
}

LoopbackHttpServer::LoopbackHttpServer() : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(loopback.protocol());
  impl_->acceptor.bind(loopback);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts; `run` returns at once when it has no work.
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Stopping makes `run` return even with stalled reads or delays pending; without it the join
  // would not end.
  impl_->io.stop();
  impl_->thread.join();
}

void LoopbackHttpServer::Route(std::string path, int status, std::string body) {
  Route(std::move(path), Response{status, std::move(body), {}, {}, {}, {}});
}

void LoopbackHttpServer::Route(std::string path, Response response) { Script(std::move(path), {std::move(response)}); }

void LoopbackHttpServer::Script(std::string path, std::vector<Response> responses) {
  // Keeps every stored list non-empty, as Answer computes `size() - 1`.
  if (responses.empty()) responses.push_back({404, "no route for " + path, {}, {}, {}, {}});
  std::lock_guard lock(impl_->mutex);
  // Replacing a route also resets its count, so the new script starts from its first response.
  impl_->routes[std::move(path)] = {std::move(responses), 0};
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

uint16_t LoopbackHttpServer::Port() const { return impl_->port; }

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace velmora::test
