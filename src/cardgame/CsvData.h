#pragma once
// One row of a CSV file as a record. A concrete record class names its key, its file's location
// and its data columns (string properties, in declaration order); a file's column is read into
// the property of the same name. Cells are found with two regular expressions: one matches each
// header cell, the other each comma outside double quotes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cardgame/CsvLocation.h"

namespace quillfern::persistence {

class CsvData {
 public:
  /// Matches each cell of a header line: a double-quoted text (quotes doubled inside) or a run
  /// of characters other than a comma, each starting the line or following a comma.
  static constexpr const char* HeaderPattern = R"((?<=^|,)("(?:[^"]|"")*"|[^,]*))";
  /// Matches each comma of a data line that lies outside double quotes (an even number of quotes
  /// follows it).
  static constexpr const char* DataPattern = R"(,(?=(?:[^"]*"[^"]*")*(?![^"]*")))";

  /// Column name to column position (from 0), shared by every row of one file.
  using HeaderMap = std::map<std::string, int>;

  /// A data column: its name and where the record keeps its value.
  struct Property {
    const char* name;
    std::string& (*value)(CsvData& record);
  };

  virtual ~CsvData() = default;

  /// The header of the file this row came from; empty for a new record.
  std::shared_ptr<const HeaderMap> header = std::make_shared<const HeaderMap>();

  /// The name under which a loader keeps this class's rows.
  virtual std::string Key() const = 0;
  /// Where this class's file is.
  virtual CsvLocation Location() const = 0;
  /// A new, empty record of the same concrete class.
  virtual std::unique_ptr<CsvData> NewRecord() const = 0;
  /// The data columns, in declaration order.
  virtual const std::vector<Property>& Properties() const = 0;

  /// "Name: value\n" for each data column that the header names, in declaration order.
  std::string Description() const;
  /// The value of the data column `propertyName`; empty when the class has no such column.
  std::string GetProperty(const std::string& propertyName) const;
  /// Names that are properties of every record but cannot be set from a file.
  static bool IsReadOnlyProperty(const std::string& name);

  /// Splits `line` into cells at the commas outside quotes and sets each data column that the
  /// header names to its cell, without leading and trailing double quotes. False, with `error`
  /// saying why, when the line has more cells than the header has columns, too few for a column
  /// that is read, or the header names a read-only property.
  bool LoadData(const std::string& line, std::string& error);
};

}  // namespace quillfern::persistence
