#pragma once
// A single-instance component that reads CSV files into records and keeps them for the steps
// that need them. T is the deriving loader class; it overrides Load() to ask for its record
// classes' files. Rows arrive at least one frame after the load starts (the reads are routines).
#include <memory>
#include <optional>
#include <string>

#include "cardgame/CsvTables.h"
#include "cardgame/LogLevel.h"
#include "core/Singleton.h"
#include "platform/core/Event.h"

namespace quillfern::persistence {

/// The arguments of a loader's events (none).
struct CsvLoaderEventArgs {};

template <class T>
class CsvLoader : public core::Singleton<T> {
 public:
  /// Raised by Load() with the loader as sender, before any file has been read.
  platform::Event<platform::Object*, const CsvLoaderEventArgs&> OnDataLoaded;

  /// Asks for the files; the base raises OnDataLoaded when anyone listens.
  virtual void Load() {
    if (OnDataLoaded.Count() > 0) OnDataLoaded.Invoke(this, CsvLoaderEventArgs{});
  }
  /// A copy of the rows stored under `key`, or none while its file has not been read.
  std::optional<CsvTables::Rows> GetData(const std::string& key) const { return items.Get(key); }
  /// Everything stored, as text: each key, "=", and its rows' descriptions.
  std::string LoadedDataString() const { return items.LoadedDataString(); }

 protected:
  /// Loads on creation.
  void OnCreate() override { Load(); }
  /// Runs after a file's rows have been stored; the base does nothing.
  virtual void DataUpdated() {}
  /// Reads `csvSchema`'s file and its online copy, storing the rows under its key.
  void LoadData(std::shared_ptr<const CsvData> csvSchema) {
    items.Load(*this, std::move(csvSchema), logLevel, [this] { DataUpdated(); });
  }

  /// Debug also logs each step of loading (authored).
  debug::LogLevel logLevel = debug::LogLevel::None;
  /// The rows read so far, by key.
  CsvTables items;
};

}  // namespace quillfern::persistence
