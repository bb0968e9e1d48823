#pragma once
// TLS in front of a plain loopback server (WatsonLoopbackServer): listens on 127.0.0.1 with a
// certificate made for the run (for "localhost" and 127.0.0.1, written to a PEM file that
// SSL_CERT_FILE can name), records the server name each client sent, and relays the decrypted
// bytes to the server and back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

class TlsLoopbackProxy {
 public:
  /// Starts relaying to 127.0.0.1:`targetPort`; throws when no port can be bound.
  explicit TlsLoopbackProxy(uint16_t targetPort);
  /// Stops, drops open connections and joins the proxy's thread; removes the certificate file.
  ~TlsLoopbackProxy();
  TlsLoopbackProxy(const TlsLoopbackProxy&) = delete;
  TlsLoopbackProxy& operator=(const TlsLoopbackProxy&) = delete;

  /// The port the proxy listens on.
  uint16_t Port() const;
  /// The PEM file holding the proxy's (self-signed) certificate.
  const std::string& CertificateFile() const;
  /// The server name of each completed TLS handshake, oldest first ("" when none was sent).
  std::vector<std::string> ServerNames() const;

  /// The proxy's state, shared with its connections (opaque outside the proxy).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::test
