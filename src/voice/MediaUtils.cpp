/*
 * Turns a file path into an escaped file URL, fetches it through the HTTP client and hands the
 * decoded clip, or nullptr, to a callback; a separate helper duplicates a clip from its samples.
 */
#include "voice/MediaUtils.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"

std::string MediaUtils::FileUrl(const std::string& filepath) {
  const std::string absolute = std::filesystem::absolute(filepath).string();
  std::string url = "file://";
  for (unsigned char c : absolute) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += char(c);
      continue;
    }
    // Three characters and the terminator. Escaping works byte by byte: a space (byte 32) becomes
    // "%20".
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    url += escaped;
  }
  return url;
}

// Both parameters are taken by value so that they live on in the routine across the co_await,
// after the caller's own strings may be gone.
platform::Routine MediaUtils::LoadAudioClip(std::string filepath, LoadFinished finished) {
  auto request = platform::HttpClient::Get(FileUrl(filepath));
  co_await request;
  platform::WavDecoder::Result result = request->AudioClip();
  if (!result.error.empty()) {
    platform::Log::Warning("Failed to load audio file " + filepath + ", " + result.error);
    if (finished) finished(nullptr);
    co_return;
  }
  if (finished) finished(result.clip);
}

platform::AudioClipPtr MediaUtils::CopyAudioClip(const platform::AudioClipPtr& clip) {
  if (!clip) {
    platform::Log::Error("Source AudioClip is null!");
    return nullptr;
  }
  auto copy = platform::AudioClip::FromSamples(clip->Name() + "_copy", clip->Samples(), clip->Channels(),
                                               clip->Frequency());
  return copy;
}
