#pragma once
// Paths of files in the content folder and in the persistent data folder.
#include <string>

namespace quillfern::util {

class PathUtils {
 public:
  /// The content folder joined with `filename` (one separator); an absolute `filename` is returned unchanged.
  static std::string PathForFileInContentFolder(const std::string& filename);
  /// The persistent data folder joined with `filename` the same way.
  static std::string PathForFileInCache(const std::string& filename);
};

}  // namespace quillfern::util
