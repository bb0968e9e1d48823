#include "platform/net/HttpRequest.h"

#include <algorithm>

namespace platform {

std::string HttpRequest::LoggableForm(const std::string& url) {
  const size_t schemeEnd = url.find("://");
  // A plain file path has no query string; '?' and '#' are ordinary characters in it.
  if (schemeEnd == std::string::npos) return url;
  const size_t authorityStart = schemeEnd + 3;
  const size_t end = std::min(url.find_first_of("?#", authorityStart), url.size());
  const size_t authorityEnd = std::min(url.find('/', authorityStart), end);
  // Credentials may sit before an '@' in the authority ("https://user:secret@host/").
  const size_t at = url.rfind('@', authorityEnd);
  const size_t hostStart = at != std::string::npos && at >= authorityStart ? at + 1 : authorityStart;
  return url.substr(0, authorityStart) + url.substr(hostStart, end - hostStart);
}

WavDecoder::Result HttpRequest::AudioClip() const {
  if (!IsDone()) return {nullptr, "Audio from " + LoggableUrl() + " was asked for before the request finished"};
  if (!error_.empty()) return {nullptr, error_};
  return WavDecoder::DecodeWav(bytes_, LoggableUrl());
}

void HttpRequest::Complete(int responseCode, std::vector<uint8_t> bytes, std::string error) {
  responseCode_ = responseCode;
  bytes_ = std::move(bytes);
  error_ = std::move(error);
  Finish();
}

}  // namespace platform
