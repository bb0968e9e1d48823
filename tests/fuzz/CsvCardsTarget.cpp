// The quiz's card file as the CSV loader reads it from the content folder: any bytes, read into
// card rows (header, quoted cells, commas inside quotes, rows of the wrong length).
#include <memory>
#include <string_view>

#include "cardgame/CardData.h"
#include "cardgame/CsvTables.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "platform/scene/Component.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace {

// The card schema, reading its file from the fuzzer's folder and never from the network.
class FuzzCards : public CardData {
 public:
  explicit FuzzCards(std::string path) : path_(std::move(path)) {}
  quillfern::persistence::CsvLocation Location() const override { return {"fuzz-cards.csv", path_, std::nullopt}; }

 private:
  std::string path_;
};

// The component the reading routine runs on.
class Reader : public platform::Component {};

}  // namespace

VELMORA_FUZZ_TARGET(CsvCards)(const std::uint8_t* data, std::size_t size) {
  static const velmora::fuzz::ScratchFolder folder("cards");
  folder.Write("Cards.csv", std::string_view(reinterpret_cast<const char*>(data), size));
  platform::Engine engine;
  auto& reader = engine.CreateScene("Cards").CreateRoot("Loader").AddComponent<Reader>();
  quillfern::persistence::CsvTables tables;
  tables.Load(reader, std::make_shared<FuzzCards>((folder.Path() / "Cards.csv").string()),
              quillfern::debug::LogLevel::Debug, [] {});
  // The file is read in the frame after the load started.
  engine.Step();
  engine.Step();
  if (const auto rows = tables.Get("Cards"))
    for (const auto& row : *rows) (void)row->Description();
  (void)tables.LoadedDataString();
}
