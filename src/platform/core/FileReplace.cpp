#include "platform/core/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes everything or reports why not; a short write is retried from where it stopped.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes, std::string& error) {
  const std::uint8_t* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = SystemError("cannot write");
      return false;
    }
    data += written;
    left -= size_t(written);
  }
  return true;
}

// A name beside `path` that no other writer of this process or another one uses.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Gives the unnamed file `fd` a temporary name beside `path`; the unnamed file vanishes with the
// process until it has one.
bool NameUnnamed(int fd, const std::string& path, std::string& temp, std::string& error) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = TemporaryName(path);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  error = SystemError("cannot give the new file a name");
  return false;
}

// Opens the file the bytes go to: unnamed in `folder` where the file system allows it, else a
// named temporary file (which a kill during the write would leave behind).
int OpenNewFile(const std::string& folder, const std::string& path, std::string& temp, std::string& error) {
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (unnamed >= 0) return unnamed;
  temp = TemporaryName(path);
  const int named = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (named < 0) error = SystemError("cannot create a temporary file beside it");
  return named;
}

// The rename itself reaches the disk only once the folder is flushed.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Fills the new file, flushes it to disk and gives it its temporary name if it has none yet.
bool Fill(int fd, const std::string& path, std::span<const std::uint8_t> bytes, std::string& temp, std::string& error) {
  // The umask may have taken bits away; the owner needs both, nobody else any.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    error = SystemError("cannot set its permissions");
    return false;
  }
  if (!WriteAll(fd, bytes, error)) return false;
  if (::fsync(fd) != 0) {
    error = SystemError("cannot flush it to disk");
    return false;
  }
  return !temp.empty() || NameUnnamed(fd, path, temp, error);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  std::string temp;
  const int fd = OpenNewFile(folder, path, temp, error);
  if (fd < 0) return false;
  bool ok = Fill(fd, path, bytes, temp, error);
  if (::close(fd) != 0 && ok) {
    error = SystemError("cannot close it");
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = SystemError("cannot rename it into place");
    ok = false;
  }
  if (!ok && !temp.empty()) ::unlink(temp.c_str());
  if (ok) FlushFolder(folder);
  return ok;
}

}  // namespace platform
