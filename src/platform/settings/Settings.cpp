#include "platform/settings/Settings.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/log/Log.h"
#include "platform/settings/Paths.h"

namespace platform::Settings {
namespace {
std::mutex g_mutex;
nlohmann::json g_values;
bool g_loaded = false;

std::string FilePath() { return Paths::DataFolder() + "/settings.json"; }

void EnsureLoaded() {
  if (g_loaded) return;
  g_loaded = true;
  g_values = nlohmann::json::object();
  std::ifstream in(FilePath());
  if (!in) return;
  try {
    auto parsed = nlohmann::json::parse(in);
    if (parsed.is_object()) g_values = std::move(parsed);
    else Log::Warning("Settings file " + FilePath() + " does not hold a JSON object; using defaults");
  } catch (const nlohmann::json::exception& e) {
    Log::Warning("Settings file " + FilePath() + " is not valid JSON (" + e.what() + "); using defaults");
  }
}

void Save() {
  std::string path = FilePath();
  std::string temp = path + ".tmp";
  {
    // The file may hold the cloud service's API key: only its owner may read it, from the
    // moment it exists.
    const mode_t previous = ::umask(077);
    std::ofstream out(temp, std::ios::trunc);
    ::umask(previous);
    out << g_values.dump(2) << "\n";
    if (!out) {
      Log::Error("Cannot write settings to " + temp);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  std::filesystem::rename(temp, path, ec);
  if (ec) Log::Error("Cannot replace " + path + ": " + ec.message());
}
}  // namespace

float GetFloat(const std::string& key, float fallback) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  auto it = g_values.find(key);
  return it != g_values.end() && it->is_number() ? it->get<float>() : fallback;
}

void SetFloat(const std::string& key, float value) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  g_values[key] = value;
  Save();
}

std::optional<std::string> GetString(const std::string& key) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  auto it = g_values.find(key);
  if (it == g_values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void SetString(const std::string& key, const std::string& value) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  g_values[key] = value;
  Save();
}

bool HasKey(const std::string& key) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  return g_values.contains(key);
}

std::string Deployment(const char* variable, const std::string& key) {
  if (const char* value = std::getenv(variable); value && *value) return value;
  return GetString(key).value_or("");
}

void Reload() {
  std::lock_guard lock(g_mutex);
  g_loaded = false;
}

}  // namespace platform::Settings
