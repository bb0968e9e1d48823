/*
 * Asks for the card file before running the base load, and later hands the stored rows back as
 * cards, looked up by the key of the same record object.
 */
#include "cardgame/VelmoraCsvLoader.h"

#include "platform/content/Registry.h"

struct VelmoraCsvLoaderRegistration {
  static void Describe(platform::TypeBuilder<VelmoraCsvLoader>& type) {
    type.EnumField<quillfern::debug::LogLevel>("logLevel", &VelmoraCsvLoader::logLevel, {{"None", 0}, {"Debug", 1}});
  }
};

VELMORA_REGISTER_ROOT(VelmoraCsvLoader) { VelmoraCsvLoaderRegistration::Describe(type); }

void VelmoraCsvLoader::Load() {
  LoadData(cards);
  CsvLoader::Load();
}

std::optional<std::vector<std::shared_ptr<const CardData>>> VelmoraCsvLoader::GetCards() const {
  auto rows = GetData(cards->Key());
  if (!rows) return std::nullopt;
  std::vector<std::shared_ptr<const CardData>> list;
  // A row of another record type fails the cast and is left out, so the list can be shorter than
  // the stored rows.
  for (const auto& row : *rows)
    if (auto card = std::dynamic_pointer_cast<const CardData>(row)) list.push_back(std::move(card));
  return list;
}
