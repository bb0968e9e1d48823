#pragma once
// The rows a CSV loader has read, by record key in the order first stored, and the reading
// itself: the shipped file, then (when the record class names one) the online copy downloaded
// into the cache. A file is taken whole or not at all: when it cannot be used, one message says
// which file and why, and the rows stored before stay.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cardgame/CsvData.h"
#include "cardgame/LogLevel.h"
#include "platform/routine/Routine.h"

namespace platform {
class Component;
}

namespace quillfern::persistence {

class CsvTables {
 public:
  /// The rows of one file, in line order.
  using Rows = std::vector<std::shared_ptr<const CsvData>>;

  /// Reads `schema`'s file in a routine of `owner` and, when it has an online location, downloads
  /// that into the cache and reads it too. `stored` runs after each file's rows were stored.
  /// `owner` must own this object.
  void Load(platform::Component& owner, std::shared_ptr<const CsvData> schema, debug::LogLevel logLevel,
            std::function<void()> stored);
  /// A copy of the rows stored under `key`, or none while no file for it has been read.
  std::optional<Rows> Get(const std::string& key) const;
  /// For each key in the order first stored: the key, "=", and each row's Description joined by
  /// "\n"; the keys joined by "\n".
  std::string LoadedDataString() const;

 private:
  /// Which copy a read is of, for its messages.
  struct Source {
    std::string path;
    std::optional<std::string> onlineUrl;  // set for the downloaded copy
  };

  platform::Routine Read(Source source, std::shared_ptr<const CsvData> schema);
  void Download(platform::Component& owner, const std::string& url, std::shared_ptr<const CsvData> schema);
  void Store(const std::string& key, Rows rows);
  void Refuse(const Source& source, const CsvData& schema, const std::string& why) const;

  std::vector<std::pair<std::string, Rows>> items_;
  debug::LogLevel logLevel_ = debug::LogLevel::None;
  std::function<void()> stored_;
};

}  // namespace quillfern::persistence
