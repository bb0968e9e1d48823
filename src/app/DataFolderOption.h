#pragma once
// The `--data DIR` option of the sub-commands that read the trainee's persistent data folder.
#include <CLI/CLI.hpp>

#include <string>

namespace velmora::app {

/// The persistent data folder a sub-command was pointed at with `--data`, else the user's.
class DataFolderOption {
 public:
  /// Adds `--data DIR` to `command`; a DIR that is, or lies below, something other than a folder
  /// is refused before the command runs. The option writes into this object, which must outlive
  /// the parse (commands keep theirs in a static).
  void AddTo(CLI::App& command);
  /// Makes the given folder this run's data folder, if one was given; the absolute path of the
  /// data folder in use.
  std::string Use() const;

 private:
  std::string folder_;
};

}  // namespace velmora::app
