// The settings file as a user's editor (or anything else) may have left it: read, queried as the
// cloud recogniser's deployment settings, then saved again.
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"

VELMORA_FUZZ_TARGET(SettingsFile)(const std::uint8_t* data, std::size_t size) {
  static const velmora::fuzz::ScratchFolder folder("settings");
  folder.Write("settings.json", std::string_view(reinterpret_cast<const char*>(data), size));
  platform::Paths::SetDataFolder(folder.Path().string());
  platform::Settings::Reload();
  (void)platform::speech::SpeechService::LoadConfig();
  const float volume = platform::Settings::GetFloat("volume", 0.5f);
  if (platform::Settings::HasKey("speech.url")) platform::Settings::SetFloat("volume", volume);
}
