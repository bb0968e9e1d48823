#pragma once
// Where a record class's CSV file lives: shipped with the application, in the cache folder, and
// optionally online, from where a fresher copy is downloaded into the cache.
#include <optional>
#include <string>

namespace quillfern::persistence {

struct CsvLocation {
  /// The file's name in the cache folder.
  std::string filename;
  /// Full location of the shipped file: a path, or a URL (anything holding "://").
  std::string localPath;
  /// URL of a downloadable copy, or none.
  std::optional<std::string> onlinePath;

  /// Where the downloaded copy is kept: `filename` in the persistent data folder.
  std::string CachePath() const;
  /// Always false: a cached copy is read only right after it was downloaded in the same run.
  bool ExistsInCache() const { return false; }
};

}  // namespace quillfern::persistence
