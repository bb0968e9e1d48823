#pragma once
// One quiz card: a statement (Explanation) and the listening behaviour that belongs to it
// (Behaviour), read from the card file CardGame/Cards.csv of the content folder. The online copy
// is configuration: VELMORA_CARDS_URL, else "cards.url" in the settings file, else none.
#include <memory>
#include <string>
#include <vector>

#include "cardgame/CsvData.h"

class CardData : public quillfern::persistence::CsvData {
 public:
  /// Environment variable naming the online copy of the card file.
  static constexpr const char* ONLINE_URL_VARIABLE = "VELMORA_CARDS_URL";
  /// Key of the settings file naming the online copy when the environment does not.
  static constexpr const char* ONLINE_URL_SETTING = "cards.url";

  /// "Cards".
  std::string Key() const override { return "Cards"; }
  /// Cards.csv in the cache; CardGame/Cards.csv in the content folder; the configured online copy.
  quillfern::persistence::CsvLocation Location() const override;
  std::unique_ptr<CsvData> NewRecord() const override { return std::make_unique<CardData>(); }
  /// Id, Behaviour, Explanation.
  const std::vector<Property>& Properties() const override;

  /// The card's number as text.
  const std::string& Id() const { return id_; }
  /// The answer: a short behaviour, shown on an answer button and said to choose it.
  const std::string& Behaviour() const { return behaviour_; }
  /// The question: the statement the behaviour belongs to.
  const std::string& Explanation() const { return explanation_; }

 private:
  std::string id_;
  std::string behaviour_;
  std::string explanation_;
};
