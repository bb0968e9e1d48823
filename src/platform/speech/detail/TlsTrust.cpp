/*
 * Gives Boost.Asio TLS contexts and libcurl handles the same certificate file and folder:
 * OpenSSL's built-in defaults, unless its environment variables name others.
 */
#include "platform/speech/detail/TlsTrust.h"

#include <boost/asio/ssl/context.hpp>
#include <curl/curl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>

namespace platform::speech::detail {
namespace {

// A variable set to an empty string counts as unset, and a null fallback becomes an empty path,
// which Exists rejects.
std::string FromEnvironment(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value) return value;
  return fallback ? fallback : "";
}

// With the error_code overload, a path that cannot be examined counts as absent instead of
// throwing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

TrustPaths TrustedCertificates() {
  return {FromEnvironment(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
          FromEnvironment(X509_get_default_cert_dir_env(), X509_get_default_cert_dir())};
}

void ApplyTrust(boost::asio::ssl::context& context) {
  const TrustPaths trust = TrustedCertificates();
  boost::system::error_code ignored;  // a missing file or folder only means fewer trusted roots
  if (Exists(trust.file)) context.load_verify_file(trust.file, ignored);
  if (Exists(trust.folder)) context.add_verify_path(trust.folder, ignored);
  // Set even when neither path loaded: without any roots, handshakes fail rather than go
  // unverified.
  context.set_verify_mode(boost::asio::ssl::verify_peer);
}

void ApplyTrust(void* curl) {
  // libcurl copies string options, so these paths need not outlive the call.
  const TrustPaths trust = TrustedCertificates();
  // Unset, libcurl would use the bundle it was built with and ignore SSL_CERT_FILE.
  if (Exists(trust.file)) curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAINFO, trust.file.c_str());
  if (Exists(trust.folder)) curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAPATH, trust.folder.c_str());
}

}  // namespace platform::speech::detail
