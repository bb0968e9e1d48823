#pragma once
// The certificates the cloud recogniser trusts, one configuration for every connection it makes
// (the token request through libcurl and the recognition socket through OpenSSL): the system's,
// or those SSL_CERT_FILE and SSL_CERT_DIR name, as OpenSSL's own tools take them.
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace platform::speech::detail {

/// Where trusted certificates are read from.
struct TrustPaths {
  /// A PEM bundle ("" for none).
  std::string file;
  /// A folder of hashed certificates ("" for none).
  std::string folder;
};

/// SSL_CERT_FILE and SSL_CERT_DIR when set, else OpenSSL's default file and folder.
TrustPaths TrustedCertificates();

/// Makes `context` trust exactly TrustedCertificates() and check peers against them.
void ApplyTrust(boost::asio::ssl::context& context);

/// The libcurl options (CURLOPT_CAINFO, CURLOPT_CAPATH) for TrustedCertificates(), on `curl`.
void ApplyTrust(void* curl);

}  // namespace platform::speech::detail
