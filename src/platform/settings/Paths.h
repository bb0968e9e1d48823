#pragma once
// The read-only content folder and the writable persistent data folder of this run.
#include <string>

namespace platform::Paths {
/// Absolute path of the content folder (set at start-up from --content, else the default).
const std::string& ContentFolder();
void SetContentFolder(const std::string& folder);
/// Absolute path of the persistent data folder, created on first use.
const std::string& DataFolder();
void SetDataFolder(const std::string& folder);
/// $XDG_DATA_HOME/velmora, or ~/.local/share/velmora.
std::string DefaultDataFolder();
/// The content folder installed beside the executable or in the source tree.
std::string DefaultContentFolder();
}  // namespace platform::Paths
