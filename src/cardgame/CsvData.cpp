/*
 * Fills a record's string properties from one CSV line and reads them back by column name.
 * LoadData finds each property's cell through the shared header, so that header has to be set
 * first.
 */
#include "cardgame/CsvData.h"

#include <algorithm>

#include "platform/core/Regex.h"

namespace quillfern::persistence {
namespace {

const platform::Regex& DataRegex() {
  static const platform::Regex regex(CsvData::DataPattern);
  return regex;
}

// Turns "a, b" in quotes into a, b without them; a cell made of quotes alone becomes empty.
std::string WithoutSurroundingQuotes(const std::string& cell) {
  const size_t first = cell.find_first_not_of('"');
  if (first == std::string::npos) return {};
  return cell.substr(first, cell.find_last_not_of('"') - first + 1);
}

}  // namespace

bool CsvData::IsReadOnlyProperty(const std::string& name) {
  return name == "Key" || name == "Location" || name == "Description";
}

std::string CsvData::Description() const {
  std::string text;
  for (const Property& property : Properties())
    if (header->contains(property.name)) text += std::string(property.name) + ": " + GetProperty(property.name) + "\n";
  return text;
}

std::string CsvData::GetProperty(const std::string& propertyName) const {
  // The accessor wants a mutable record, hence the cast; the value is only copied out here.
  for (const Property& property : Properties())
    if (propertyName == property.name) return property.value(const_cast<CsvData&>(*this));
  return {};
}

bool CsvData::LoadData(const std::string& line, std::string& error) {
  auto cells = DataRegex().Split(line, error);
  if (!cells) return false;
  if (cells->size() > header->size()) {
    error = "it has " + std::to_string(cells->size()) + " cells, but the header has " + std::to_string(header->size()) +
            " columns (a cell holding a comma must be in double quotes)";
    return false;
  }
  for (const auto& [name, position] : *header) {
    if (IsReadOnlyProperty(name)) {
      error = "the header's column '" + name + "' names a property that cannot be set from a file";
      return false;
    }
  }
  // Properties are set one by one, so a failure further on leaves the record partly filled;
  // ReadRows drops such a record.
  for (const Property& property : Properties()) {
    const auto column = header->find(property.name);
    if (column == header->end()) continue;
    if (size_t(column->second) >= cells->size()) {
      error = "it has " + std::to_string(cells->size()) + " cells, too few for the column '" + column->first +
              "' at position " + std::to_string(column->second + 1);
      return false;
    }
    property.value(*this) = WithoutSurroundingQuotes((*cells)[size_t(column->second)]);
  }
  return true;
}

}  // namespace quillfern::persistence
