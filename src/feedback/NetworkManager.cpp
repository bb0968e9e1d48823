#include "feedback/NetworkManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"

namespace quillfern::networking {

VELMORA_REGISTER_ROOT(NetworkManager) {}

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Writes all of `bytes` to `fd`; false (errno set) on the first failed write.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    written += size_t(n);
  }
  return true;
}

// Puts `bytes` at `destination` through a temporary file in the same folder, so that the rename
// is atomic and two downloads to one path leave the one that finished last. Returns why it could
// not, or empty.
std::string ReplaceFile(const std::string& destination, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path target(destination);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".download-XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "cannot create a temporary file in " + folder.string() + ": " + ErrnoText(errno);
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    return "cannot write " + temporary + ": " + ErrnoText(writeError);
  }
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return "cannot rename " + temporary + " to " + destination + ": " + ErrnoText(renameError);
  }
  return {};
}

}  // namespace

void NetworkManager::Fetch(const std::string& url, Completed completed) {
  StartRoutine(Request(url, std::nullopt, std::move(completed)));
}

void NetworkManager::Download(const std::string& url, const std::string& destinationPath, Completed completed) {
  StartRoutine(Request(url, destinationPath, std::move(completed)));
}

// The request is concluded from its own completion hook, which the HTTP client runs on the main
// thread as each transfer finishes, so callbacks keep the order of completion even when several
// finish between two frames. The routine holds the request and a token; when the routine is
// stopped (this component destroyed), both go and a late completion does nothing.
platform::Routine NetworkManager::Request(std::string url, std::optional<std::string> destinationPath,
                                          Completed completed) {
  auto request = platform::HttpClient::Get(std::move(url));
  auto concluded = std::make_shared<bool>(false);
  auto conclude = [weakRequest = std::weak_ptr(request), weakToken = std::weak_ptr(concluded),
                   destinationPath = std::move(destinationPath), completed = std::move(completed)] {
    auto request = weakRequest.lock();
    auto token = weakToken.lock();
    if (!request || !token) return;
    *token = true;
    if (!request->Error().empty()) {
      if (completed) completed(false, std::nullopt);
      return;
    }
    if (destinationPath) {
      const std::string problem = ReplaceFile(*destinationPath, request->Bytes());
      if (!problem.empty()) {
        platform::Log::Error("Downloaded " + request->LoggableUrl() + " but could not save it: " + problem +
                             ". Check that the folder exists and can be written.");
        if (completed) completed(false, std::nullopt);
        return;
      }
    }
    if (completed) completed(true, request->Text());
  };
  request->OnCompleted(std::move(conclude));
  auto done = [concluded] { return *concluded; };
  co_await platform::Until(done);
}

}  // namespace quillfern::networking
