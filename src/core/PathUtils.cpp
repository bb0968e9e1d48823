/*
 * Joins file names to the platform's content and data folders through one helper, so both follow
 * the same rule for absolute names.
 */
#include "core/PathUtils.h"

#include <filesystem>

#include "platform/settings/Paths.h"

namespace quillfern::util {
namespace {
std::string Join(const std::string& folder, const std::string& filename) {
  // An empty name goes on to the join and yields the folder itself.
  if (!filename.empty() && filename.front() == '/') return filename;
  return (std::filesystem::path(folder) / filename).string();
}
}  // namespace

std::string PathUtils::PathForFileInContentFolder(const std::string& filename) {
  return Join(platform::Paths::ContentFolder(), filename);
}

std::string PathUtils::PathForFileInCache(const std::string& filename) { return Join(platform::Paths::DataFolder(), filename); }

}  // namespace quillfern::util
