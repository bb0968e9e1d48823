/*
 * Keeps the settings as one JSON object in memory, backed by a file in the data folder. Each
 * public accessor locks the mutex and loads the file if that has not happened yet; setters then
 * write the whole object back before returning. A missing or unusable file leaves an empty object,
 * so readers get their fallbacks.
 */
#include "platform/settings/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <sstream>

#include "platform/core/FileReplace.h"
#include "platform/core/JsonInput.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"

namespace platform::Settings {
namespace {
// Guards g_values and g_loaded. EnsureLoaded and Save expect the caller to hold it, and it is not
// recursive, so code holding it must not call the public accessors.
std::mutex g_mutex;
nlohmann::json g_values;
bool g_loaded = false;

std::string FilePath() { return Paths::DataFolder() + "/settings.json"; }

void EnsureLoaded() {
  if (g_loaded) return;
  // Set before reading, so a bad file is reported once and not at every access until Reload.
  g_loaded = true;
  g_values = nlohmann::json::object();
  std::error_code ec;
  if (!std::filesystem::exists(FilePath(), ec)) return;
  std::ifstream in(FilePath(), std::ios::binary);
  if (!std::filesystem::is_regular_file(FilePath(), ec) || !in) {
    Log::Warning("Settings file " + FilePath() + " cannot be read as a file; using defaults");
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json parsed;
  JsonProblem problem;
  if (!ParseJsonInput(text.str(), parsed, problem))
    Log::Warning("Settings file " + FilePath() + " is not valid JSON (" + problem.message + "); using defaults");
  else if (!parsed.is_object())
    Log::Warning("Settings file " + FilePath() + " does not hold a JSON object; using defaults");
  else
    g_values = std::move(parsed);
}

// The file may hold the cloud service's API key, so only its owner may read it; it replaces the
// previous one in one step, so two saves (or a kill) never leave half a file or lose the old one.
void Save() {
  const std::string path = FilePath();
  std::error_code ec;
  std::filesystem::create_directories(Paths::DataFolder(), ec);
  // Text that is not UTF-8 is stored with replacement characters rather than not at all.
  const std::string text = g_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::string error;
  if (!ReplaceFileContents(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error))
    Log::Error("Cannot save the settings to " + path + ": " + error);
}
}  // namespace

float GetFloat(const std::string& key, float fallback) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  auto it = g_values.find(key);
  // A value of another type counts as absent, so a stored "0.5" string yields the fallback.
  return it != g_values.end() && it->is_number() ? it->get<float>() : fallback;
}

void SetFloat(const std::string& key, float value) {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  // Inserts the key or replaces its value, whatever type that had. If saving fails, the new value
  // still serves this run.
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
  // An empty variable counts as unset. No lock is taken here because GetString takes it.
  if (const char* value = std::getenv(variable); value && *value) return value;
  return GetString(key).value_or("");
}

void Reload() {
  std::lock_guard lock(g_mutex);
  // Only the flag is cleared; EnsureLoaded replaces the old values at the next access.
  g_loaded = false;
}

}  // namespace platform::Settings
