#pragma once
// The experience's CSV loader: reads the quiz cards when it is created.
#include <memory>
#include <optional>
#include <vector>

#include "cardgame/CardData.h"
#include "cardgame/CsvLoader.h"

class VelmoraCsvLoader : public quillfern::persistence::CsvLoader<VelmoraCsvLoader> {
 public:
  /// Starts reading the card file (and its online copy), then raises OnDataLoaded.
  void Load() override;
  /// A new list of the cards in file order, or none while the card file has not been read.
  std::optional<std::vector<std::shared_ptr<const CardData>>> GetCards() const;

 private:
  friend struct VelmoraCsvLoaderRegistration;
  std::shared_ptr<const CardData> cards = std::make_shared<CardData>();
};
