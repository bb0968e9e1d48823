#pragma once
// Stored settings: a JSON object in the data folder ("settings.json"), read at first use and
// written at every change (write to a temporary file, then rename, so a crash never leaves half
// a file).
#include <optional>
#include <string>

namespace platform::Settings {
/// A number stored under `key`, or `fallback`.
float GetFloat(const std::string& key, float fallback = 0.0f);
void SetFloat(const std::string& key, float value);
/// A string stored under `key`, or nullopt.
std::optional<std::string> GetString(const std::string& key);
void SetString(const std::string& key, const std::string& value);
bool HasKey(const std::string& key);
/// A deployment setting: the environment variable `variable` when it is set and not empty,
/// else the string stored under `key`, else empty.
std::string Deployment(const char* variable, const std::string& key);
/// Forgets what was read, so the next call reads the file again (after the data folder changed).
void Reload();
}  // namespace platform::Settings
