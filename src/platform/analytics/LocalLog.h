#pragma once
// The embedded analytics log: JSON Lines appended to a file in the data folder, one line per
// event, each written whole by one write before the logging call returns, so that a crash
// after it loses nothing. A line can still be cut short (a full disk, a power cut); the writer
// takes such a part back or cuts it off when it opens the file, and the reader skips it, so a
// torn line is never followed by good ones.
#include <string>
#include <string_view>
#include <vector>

namespace platform::analytics {

class LocalLog {
 public:
  /// A log at `path`, opened at the first Append.
  explicit LocalLog(std::string path) : path_(std::move(path)) {}
  ~LocalLog();
  LocalLog(const LocalLog&) = delete;
  LocalLog& operator=(const LocalLog&) = delete;

  /// The file written to.
  const std::string& Path() const { return path_; }
  /// Appends `line` and a line end in one write; false, with an error logged and nothing of it
  /// left in the file, when it could not be written whole.
  bool Append(std::string_view line);
  /// The complete lines of the log at `path`, without their ends; a last line that has no end
  /// is skipped and a warning says so. Empty when the file is missing.
  static std::vector<std::string> ReadLines(const std::string& path);

 private:
  bool Open();
  void CutTornTail();

  std::string path_;
  int fd_ = -1;
};

}  // namespace platform::analytics
