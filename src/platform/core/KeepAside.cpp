/*
 * Moves an unusable database file out of the way under a free name built from the path and the
 * current UTC second, then moves its side files to match.
 */
#include "platform/core/KeepAside.h"

#include <ctime>
#include <filesystem>

namespace platform {
namespace {

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

}  // namespace

std::string KeepAside(const std::string& path) {
  std::string kept = path + ".corrupt-" + TimeStamp();
  for (int n = 2; std::filesystem::exists(kept); ++n) kept = path + ".corrupt-" + TimeStamp() + "-" + std::to_string(n);
  std::error_code ignored;
  std::filesystem::rename(path, kept, ignored);
  // SQLite finds these files by the database's name plus the suffix, so they must take the same
  // new base name to stay with it.
  for (const char* suffix : {"-wal", "-shm"})
    if (std::filesystem::exists(path + suffix)) std::filesystem::rename(path + suffix, kept + suffix, ignored);
  return kept;
}

}  // namespace platform
