/*
 * Holds the content and data folders as process-wide strings, filled in on first use unless a
 * setter ran earlier.
 */
#include "platform/settings/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace platform::Paths {
namespace fs = std::filesystem;
namespace {
std::string& Content() {
  static std::string folder;
  return folder;
}
std::string& Data() {
  static std::string folder;
  return folder;
}
std::string Absolute(const std::string& folder) {
  std::error_code ec;
  // Resolves links and dots for the part of the path that exists, so a folder not yet created
  // still gives a usable path.
  auto p = fs::weakly_canonical(fs::absolute(folder), ec);
  return ec ? fs::absolute(folder).string() : p.string();
}
}  // namespace

const std::string& ContentFolder() {
  if (Content().empty()) Content() = DefaultContentFolder();
  return Content();
}
void SetContentFolder(const std::string& folder) { Content() = Absolute(folder); }

const std::string& DataFolder() {
  if (Data().empty()) SetDataFolder(DefaultDataFolder());
  return Data();
}
void SetDataFolder(const std::string& folder) {
  std::error_code ec;
  // Created before Absolute runs, so the whole path can be resolved; a failure here is ignored and
  // the path is stored anyway.
  fs::create_directories(folder, ec);
  Data() = Absolute(folder);
}

std::string DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/velmora";
  return fs::temp_directory_path().string() + "/velmora";
}

std::string DefaultContentFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Climbs from the executable's folder and stops before the root: for /opt/app/bin/game it
    // tries /opt/app/bin, /opt/app, then /opt.
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
      if (fs::exists(dir / "content" / "project.json")) return (dir / "content").string();
      if (fs::exists(dir / "share" / "velmora" / "content" / "project.json")) return (dir / "share/velmora/content").string();
    }
  }
  return Absolute("content");
}

}  // namespace platform::Paths
