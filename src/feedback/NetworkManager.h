#pragma once
// The one place that fetches text documents over HTTP: into memory (Fetch) or into memory and a
// local file (Download). Each request runs in a routine of this component; the completion
// callback comes later on the main thread, in the order the requests complete. A downloaded body
// is written to a temporary file beside the destination and renamed over it, so readers never
// see half a file and a failed request leaves the destination as it was.
#include <functional>
#include <optional>
#include <string>

#include "core/Singleton.h"
#include "platform/routine/Routine.h"

namespace quillfern::networking {

class NetworkManager : public core::Singleton<NetworkManager> {
 public:
  /// Completion of a request: (true, body text) on success, (false, none) on any failure.
  using Completed = std::function<void(bool success, const std::optional<std::string>& text)>;

  /// GETs `url` (http(s), file:// or a path); `completed` may be empty.
  void Fetch(const std::string& url, Completed completed);
  /// GETs `url` and, on success, replaces `destinationPath` with the body before calling
  /// `completed`. On failure the file is left untouched. `completed` may be empty.
  void Download(const std::string& url, const std::string& destinationPath, Completed completed);

 private:
  platform::Routine Request(std::string url, std::optional<std::string> destinationPath, Completed completed);
};

}  // namespace quillfern::networking
