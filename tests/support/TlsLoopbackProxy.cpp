/*
 * Ends TLS on a loopback port and passes the decrypted bytes to a plain server on another port,
 * and the replies back. The constructor makes a key and a self-signed certificate, writes the
 * certificate to a file for clients to trust, and starts accepting on a background thread. Each
 * client gets a Relay, which records the server name from the handshake, connects to the target
 * and runs one pump per direction. The list of names is shared between the threads under the
 * mutex.
 */
#include "support/TlsLoopbackProxy.h"

#include <utility>  // before Asio, whose coroutine support uses std::exchange

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace velmora::test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};

// The certificate is passed as both issuer and subject because it signs itself.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("cannot make a certificate extension");
  // Adds a copy at the end (-1), so the local extension still has to be freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A self-signed certificate for this machine's names, valid for an hour.
std::unique_ptr<X509, CertFree> MakeCertificate(EVP_PKEY* key) {
  std::unique_ptr<X509, CertFree> cert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starts a minute in the past, so the certificate is already valid when first used.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  // Marks the certificate as an authority, so a client can load it as its own trust root.
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  // Lists the name and the address, so clients may connect by either one.
  AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  // Signing comes last because the signature covers the fields and extensions set above.
  if (!X509_sign(cert.get(), key, EVP_sha256())) throw std::runtime_error("cannot sign the certificate");
  return cert;
}

}  // namespace

struct TlsLoopbackProxy::Impl {
  asio::io_context io;
  ssl::context context{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  uint16_t targetPort = 0;
  std::string certificateFile;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> serverNames;

  void Accept();
};

namespace {

// One client: the TLS handshake, then bytes relayed both ways until either side ends.
class Relay : public std::enable_shared_from_this<Relay> {
 public:
  // Keeps a reference to the proxy's Impl, whose context, mutex and target port it uses; Impl must
  // outlive the relay's handlers.
  Relay(tcp::socket client, TlsLoopbackProxy::Impl& proxy)
      : tls_(std::move(client), proxy.context), plain_(proxy.io), proxy_(proxy) {}

  void Start() {
    tls_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](boost::system::error_code error) {
      if (error) return;
      const char* name = SSL_get_servername(self->tls_.native_handle(), TLSEXT_NAMETYPE_host_name);
      {
        std::lock_guard lock(self->proxy_.mutex);
        // A client that sends no server name, as is usual when connecting to an IP address, is
        // recorded as an empty string, so each completed handshake adds one entry.
        self->proxy_.serverNames.push_back(name ? name : "");
      }
      self->plain_.async_connect({asio::ip::make_address("127.0.0.1"), self->proxy_.targetPort},
                                 [self](boost::system::error_code failed) {
                                   if (failed) return self->End();
                                   // The two directions run at the same time and need separate
                                   // buffers; one shared buffer would mix their bytes.
                                   self->Pump(self->tls_, self->plain_, self->up_);
                                   self->Pump(self->plain_, self->tls_, self->down_);
                                 });
    });
  }

 private:
  // The references point at members of this relay, which the captured `self` keeps alive for as
  // long as an operation is pending.
  template <class From, class To>
  void Pump(From& from, To& to, std::array<char, 16384>& buffer) {
    from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer](
                                                   boost::system::error_code error, size_t n) {
      // The end of a stream arrives as an error too, so when either side finishes, both
      // connections close.
      if (error) return self->End();
      asio::async_write(to, asio::buffer(buffer.data(), n), [self, &from, &to, &buffer](boost::system::error_code failed, size_t) {
        if (failed) return self->End();
        // The next read waits for the write to finish, because it reuses the same buffer. This
        // also slows a fast sender to the receiver's pace.
        self->Pump(from, to, buffer);
      });
    });
  }

  // Can run more than once, as closing the sockets makes the other pump's pending operation fail;
  // closing again does nothing, and errors are ignored.
  void End() {
    boost::system::error_code ignored;
    tls_.lowest_layer().close(ignored);
    plain_.close(ignored);
  }

  ssl::stream<tcp::socket> tls_;
  tcp::socket plain_;
  TlsLoopbackProxy::Impl& proxy_;
  std::array<char, 16384> up_{};
  std::array<char, 16384> down_{};
};

}  // namespace

void TlsLoopbackProxy::Impl::Accept() {
  acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error) return;
    std::make_shared<Relay>(std::move(socket), *this)->Start();
    Accept();
  });
}

TlsLoopbackProxy::TlsLoopbackProxy(uint16_t targetPort) : impl_(std::make_unique<Impl>()) {
  impl_->targetPort = targetPort;
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("cannot make a key for the proxy's certificate");
  auto cert = MakeCertificate(key.get());
  // The context takes its own references to the certificate and the key, so the local owners can
  // release theirs when the constructor ends.
  SSL_CTX_use_certificate(impl_->context.native_handle(), cert.get());
  SSL_CTX_use_PrivateKey(impl_->context.native_handle(), key.get());
  // The process id separates parallel test processes, and the object's address separates proxies
  // alive in the same process.
  impl_->certificateFile = (std::filesystem::temp_directory_path() /
                            ("velmora-proxy-" + std::to_string(::getpid()) + "-" + std::to_string(uintptr_t(this)) + ".pem"))
                               .string();
  std::FILE* file = std::fopen(impl_->certificateFile.c_str(), "w");
  if (!file) throw std::runtime_error("cannot write the proxy's certificate");
  // Only the certificate is written; the private key stays in memory.
  PEM_write_X509(file, cert.get());
  std::fclose(file);
  // Port 0 lets the system pick a free port, which Port reads back from the acceptor.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Must precede the thread, since `run` returns at once when no operation is pending.
  impl_->Accept();
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

TlsLoopbackProxy::~TlsLoopbackProxy() {
  // The thread has to end before the members its handlers use are destroyed; open relays are
  // dropped without a TLS shutdown.
  impl_->io.stop();
  impl_->thread.join();
  std::error_code ignored;
  std::filesystem::remove(impl_->certificateFile, ignored);
}

uint16_t TlsLoopbackProxy::Port() const { return impl_->acceptor.local_endpoint().port(); }

const std::string& TlsLoopbackProxy::CertificateFile() const { return impl_->certificateFile; }

std::vector<std::string> TlsLoopbackProxy::ServerNames() const {
  // Returns a copy made under the lock, as the proxy thread may be adding a name.
  std::lock_guard lock(impl_->mutex);
  return impl_->serverNames;
}

}  // namespace velmora::test
