/*
 * Tells the CSV base class where the card file lies and which columns fill which fields.
 */
#include "cardgame/CardData.h"

#include <cstdlib>

#include "core/PathUtils.h"
#include "platform/settings/Settings.h"

namespace {

std::optional<std::string> ConfiguredOnlineCopy() {
  // A variable that is set but empty counts as unset, so the settings file is asked next; an empty
  // setting likewise means no online copy.
  if (const char* url = std::getenv(CardData::ONLINE_URL_VARIABLE); url && *url) return std::string(url);
  auto url = platform::Settings::GetString(CardData::ONLINE_URL_SETTING);
  if (url && url->empty()) return std::nullopt;
  return url;
}

}  // namespace

quillfern::persistence::CsvLocation CardData::Location() const {
  const std::string file = Key() + ".csv";
  return {file, quillfern::util::PathUtils::PathForFileInContentFolder("CardGame/" + file), ConfiguredOnlineCopy()};
}

const std::vector<CardData::Property>& CardData::Properties() const {
  // Built once and shared by all cards, since each accessor receives the record to work on. That
  // record must be a CardData, because the cast is not checked.
  static const std::vector<Property> properties = {
      {"Id", [](CsvData& r) -> std::string& { return static_cast<CardData&>(r).id_; }},
      {"Behaviour", [](CsvData& r) -> std::string& { return static_cast<CardData&>(r).behaviour_; }},
      {"Explanation", [](CsvData& r) -> std::string& { return static_cast<CardData&>(r).explanation_; }},
  };
  return properties;
}
