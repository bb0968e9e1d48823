#include "app/DataFolderOption.h"

#include <filesystem>

#include "platform/settings/Paths.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;

// "" when `value` is a folder or could become one; else why it cannot. A folder that does not
// exist yet is fine: the commands say there is nothing in it.
std::string CheckFolder(const std::string& value) {
  std::error_code ec;
  const fs::path path = fs::absolute(value, ec);
  if (ec) return {};
  for (fs::path at = path;; at = at.parent_path()) {
    const fs::file_status status = fs::status(at, ec);
    if (fs::is_directory(status)) return {};
    if (fs::exists(status)) {
      const std::string what = at == path ? value + " is not a folder" : value + " cannot be a folder: " + at.string() + " is not one";
      return what + "; name the trainee's data folder, or leave --data out for the user's data folder";
    }
    // What cannot be looked at (no permission) is left to the command, which says what it met.
    if (status.type() != fs::file_type::not_found || at == at.parent_path()) return {};
  }
}

}  // namespace

void DataFolderOption::AddTo(CLI::App& command) {
  command.add_option("--data", folder_, "Persistent data folder (default: the user's data folder)")
      ->type_name("DIR")
      ->check(CLI::Validator([](std::string& value) { return CheckFolder(value); }, ""));
}

std::string DataFolderOption::Use() const {
  if (!folder_.empty()) platform::Paths::SetDataFolder(folder_);
  return platform::Paths::DataFolder();
}

}  // namespace velmora::app
