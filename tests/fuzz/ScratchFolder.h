#pragma once
// The folder a fuzz target writes its files into: one per process, emptied for every input, in
// memory (/dev/shm) where the system has it, since a fuzzer writes it millions of times.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace velmora::fuzz {

class ScratchFolder {
 public:
  /// Makes (or empties) the folder named `purpose` for this process.
  explicit ScratchFolder(const std::string& purpose) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    path_ = base / ("velmora-fuzz-" + purpose + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  /// Writes `bytes` to `relative` inside the folder, making its folders.
  void Write(const std::string& relative, std::string_view bytes) const {
    const auto full = path_ / relative;
    std::error_code ec;
    std::filesystem::create_directories(full.parent_path(), ec);
    std::ofstream(full, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace velmora::fuzz
