#include "platform/analytics/LocalLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/log/Log.h"

namespace platform::analytics {
namespace {

std::string ErrnoText() { return std::generic_category().message(errno); }

// Offset just past the last line end of the open file `fd` of `size` bytes (0 when none).
off_t EndOfLastLine(int fd, off_t size) {
  char chunk[4096];
  for (off_t end = size; end > 0;) {
    const off_t start = end > off_t(sizeof chunk) ? end - off_t(sizeof chunk) : 0;
    const ssize_t got = ::pread(fd, chunk, size_t(end - start), start);
    if (got <= 0) return size;  // unreadable: leave the file as it is
    for (ssize_t i = got - 1; i >= 0; --i)
      if (chunk[i] == '\n') return start + i + 1;
    end = start;
  }
  return 0;
}

}  // namespace

LocalLog::~LocalLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool LocalLog::Open() {
  if (fd_ >= 0) return true;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    Log::Error("Cannot open the analytics log " + path_ + ": " + ErrnoText() + "; check that the data folder is writable");
    return false;
  }
  CutTornTail();
  return true;
}

void LocalLog::CutTornTail() {
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size <= 0) return;
  const off_t end = EndOfLastLine(fd_, size);
  if (end == size) return;
  if (::ftruncate(fd_, end) != 0) {
    Log::Error("The analytics log " + path_ + " ends in a line cut short, which cannot be removed (" + ErrnoText() +
               "); readers skip it");
    return;
  }
  Log::Warning("The analytics log " + path_ + " ended in a line cut short (" + std::to_string(size - end) +
               " bytes, from a write that was interrupted); it was removed so that the next event starts a line");
}

bool LocalLog::Append(std::string_view line) {
  if (!Open()) return false;
  std::string text(line);
  text += '\n';
  // O_APPEND: the line lands at the end even if another process appends too, and one write
  // puts all of it in the file before this returns.
  const ssize_t written = ::write(fd_, text.data(), text.size());
  if (written == ssize_t(text.size())) return true;
  const std::string why = written < 0 ? ErrnoText() : "only " + std::to_string(written) + " of " +
                                                          std::to_string(text.size()) + " bytes fit (is the disk full?)";
  // The part that did get in is taken back, so the next line does not join it.
  if (written > 0) {
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd_, end - written) != 0) CutTornTail();
  }
  Log::Error("Cannot write an event to the analytics log " + path_ + ": " + why + "; the event is not logged");
  return false;
}

std::vector<std::string> LocalLog::ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size())
    Log::Warning("The analytics log " + path + " ends in a line cut short (" + std::to_string(text.size() - start) +
                 " bytes, from a write that was interrupted); it was skipped");
  return lines;
}

}  // namespace platform::analytics
