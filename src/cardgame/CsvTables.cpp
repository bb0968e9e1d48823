/*
 * Reads the CSV files of record classes and keeps their rows by key. Load starts Read on the
 * shipped file and, if there is an online address, a download whose callback starts Read again on
 * the cached copy. Read fetches the text, checks it, parses it into a fresh list and only then
 * calls Store, so a refused source leaves the earlier rows in place. Routines and callback use
 * this object's members, so it has to live as long as the owner component that runs them.
 */
#include "cardgame/CsvTables.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "feedback/NetworkManager.h"
#include "platform/core/Regex.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Component.h"

namespace quillfern::persistence {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Why `text` is not UTF-8 text (a NUL byte or a malformed sequence), or empty when it is.
std::string NotTextReason(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return "it holds a NUL byte at byte " + std::to_string(i) + ", so it is not a text file";
    // The lead byte's top bits give the sequence length: 0xC3 shifted by 5 is 6, so 2 bytes; 0xE2
    // shifted by 4 is 0xE, so 3. A continuation byte such as 0xA9 fits no case and gets 0, which
    // is refused.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // The length test comes first and keeps the loop below from reading past the end; a sequence
    // cut off by the end of the text is refused.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    if (!valid) return "byte " + std::to_string(i) + " is not UTF-8 text, so it is not a text file";
    i += length;
  }
  return {};
}

// Every CR and every LF ends a line, so a CR LF pair leaves an empty line between (text that
// came over HTTP).
std::vector<std::string> SplitAtEachBreak(const std::string& text) {
  // Starts with one empty line so that back() is valid from the first character on.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r' || c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

// Lines ended by CR LF, LF or CR; a break at the very end starts no further line (a file on disk).
std::vector<std::string> FileLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    // Skips the LF of a CR LF pair so that the pair counts as one break: "a\r\nb\n" gives the two
    // lines a and b.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Blank lines, and lines of one character repeated (a row of commas left by a spreadsheet), hold
// no row.
bool HoldsNoRow(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\v\f");
  if (first == std::string::npos) return true;
  const size_t last = line.find_last_not_of(" \t\v\f");
  // Looks for the first character that differs from the line's first one. For ",,, " that is the
  // space at 3, beyond last at 2, so there is no row; for "a,b" it is the comma at 1, so there is
  // one. No difference at all gives npos, which is larger than any index.
  return line.find_first_not_of(line[first], first) > last;
}

std::string Quoted(std::string text) {
  constexpr size_t kLongest = 60;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  return "'" + text + "'";
}

// The header map of the first line: the n-th match of the header pattern is column n.
bool ReadHeader(const std::string& line, CsvData::HeaderMap& header, std::string& error) {
  static const platform::Regex pattern(CsvData::HeaderPattern);
  auto matches = pattern.Matches(line, error);
  if (!matches) return false;
  for (const platform::Regex::Match& match : *matches) {
    std::string name = line.substr(match.offset, match.length);
    // Refused rather than ignored, because the map would not grow on a repeated name and the later
    // columns would get positions one too low.
    if (header.contains(name)) {
      error = "the column " + Quoted(name) + " appears twice in the header; column names must be unique";
      return false;
    }
    // The size is taken before the insertion, so the first name gets 0, the second 1 and so on.
    header.emplace(std::move(name), int(header.size()));
  }
  return true;
}

std::string ColumnList(const CsvData& schema) {
  std::string list;
  for (const CsvData::Property& property : schema.Properties()) list += (list.empty() ? "" : ", ") + std::string(property.name);
  return list;
}

// The rows of a file's lines (its first line the header); false, with `error` naming the line,
// when the file cannot be used.
bool ReadRows(const std::vector<std::string>& lines, const CsvData& schema, CsvTables::Rows& rows, std::string& error) {
  if (lines.empty()) {
    error = "it is empty; the first line must name the columns " + ColumnList(schema);
    return false;
  }
  auto header = std::make_shared<CsvData::HeaderMap>();
  if (!ReadHeader(lines[0], *header, error)) return false;
  bool namesAColumn = false;
  // One known column is enough; LoadData skips properties that the header does not name.
  for (const CsvData::Property& property : schema.Properties()) namesAColumn = namesAColumn || header->contains(property.name);
  if (!namesAColumn) {
    error = "its first line " + Quoted(lines[0]) + " names none of the columns " + ColumnList(schema) +
            "; the first line must be the header";
    return false;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    if (HoldsNoRow(lines[i])) continue;
    std::unique_ptr<CsvData> row = schema.NewRecord();
    // Has to precede LoadData, which looks up its columns here. All rows of the file share the one
    // map.
    row->header = header;
    if (!row->LoadData(lines[i], error)) {
      error = "line " + std::to_string(i + 1) + " cannot be read: " + error;
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

// The file's bytes, or none with `error` set.
std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
  // Binary mode keeps the line breaks as they are in the file; FileLines sorts them out.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "it cannot be opened (" + std::generic_category().message(errno) + ")";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets only the fail bit of the output stream, so it passes here as empty text and
  // ReadRows reports it.
  if (in.bad()) {
    error = "it cannot be read";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

void CsvTables::Load(platform::Component& owner, std::shared_ptr<const CsvData> schema, debug::LogLevel logLevel,
                     std::function<void()> stored) {
  // One log level and one callback serve the whole table, so the values of the latest call also
  // apply to reads still under way.
  logLevel_ = logLevel;
  stored_ = std::move(stored);
  const CsvLocation location = schema->Location();
  const std::string path = location.ExistsInCache() ? location.CachePath() : location.localPath;
  // The schema is copied here because the download below still needs it.
  if (!path.empty()) owner.StartRoutine(Read({path, std::nullopt}, schema));
  if (location.onlinePath) Download(owner, *location.onlinePath, std::move(schema));
}

void CsvTables::Download(platform::Component& owner, const std::string& url, std::shared_ptr<const CsvData> schema) {
  auto* network = networking::NetworkManager::Instance();
  const std::string loggable = platform::HttpRequest::LoggableForm(url);
  if (!network) {
    platform::Log::Warning("No network manager in the scene to download the online copy of " + schema->Key() +
                           " from " + loggable + "; add one to the start scene");
    return;
  }
  const std::string cachePath = schema->Location().CachePath();
  auto downloaded = [this, self = platform::Ref<platform::Component>(&owner), schema, loggable, cachePath](
                        bool success, const std::optional<std::string>&) {
    // Tested before any member is touched: the tables are a member of the loader, so they go away
    // with it.
    if (!self) return;  // the loader went away while the copy was downloading
    if (!success) {
      if (logLevel_ == debug::LogLevel::Debug) platform::Log::Info("[CsvLoader] Failed to download: " + loggable);
      platform::Log::Warning("Could not download the online copy of " + schema->Key() + " from " + loggable +
                             "; the " + schema->Key() + " read before stay in use");
      return;
    }
    if (logLevel_ == debug::LogLevel::Debug)
      platform::Log::Info("[CsvLoader] CSV downloaded to: " + cachePath + "\nWill reload data from cache.");
    // Passing the address along marks the source as online, which Refuse uses to choose its
    // message.
    self->StartRoutine(Read({cachePath, loggable}, schema));
  };
  network->Download(url, cachePath, std::move(downloaded));
}

// Both parameters are taken by value, so the coroutine keeps its own copies across the waits.
platform::Routine CsvTables::Read(Source source, std::shared_ptr<const CsvData> schema) {
  std::string error;
  std::optional<std::string> text;
  const bool overHttp = source.path.find("://") != std::string::npos;
  if (overHttp) {
    auto request = platform::HttpClient::Get(source.path);
    co_await request;
    if (request->Error().empty()) text = request->Text();
    else error = request->Error();
  } else {
    co_await platform::NextFrame();  // rows become available a frame after the load starts, as over HTTP
    text = ReadFile(source.path, error);
  }
  if (!text) {
    Refuse(source, *schema, error);
    co_return;
  }
  // Left in place, the mark would become part of the first column's name and that column would not
  // be found. Byte numbers in later messages count from after it.
  if (text->starts_with(kByteOrderMark)) text->erase(0, kByteOrderMark.size());
  if (std::string why = NotTextReason(*text); !why.empty()) {
    Refuse(source, *schema, why);
    co_return;
  }
  Rows rows;
  if (!ReadRows(overHttp ? SplitAtEachBreak(*text) : FileLines(*text), *schema, rows, error)) {
    Refuse(source, *schema, error);
    co_return;
  }
  // Stored before the log entry and the callback, so that both see the new rows.
  Store(schema->Key(), std::move(rows));
  if (logLevel_ == debug::LogLevel::Debug) platform::Log::Info("[CsvLoader] Updated data:\n" + LoadedDataString());
  if (stored_) stored_();
}

void CsvTables::Store(const std::string& key, Rows rows) {
  for (auto& [existing, list] : items_) {
    if (existing != key) continue;
    // Replaces the list instead of adding to it: 12 downloaded rows after 10 shipped ones leave
    // 12. The key keeps its place in the order.
    list = std::move(rows);
    return;
  }
  items_.emplace_back(key, std::move(rows));
}

void CsvTables::Refuse(const Source& source, const CsvData& schema, const std::string& why) const {
  // A failed online copy is only a warning, while a failure of the file named by the location
  // itself is an error.
  if (source.onlineUrl) {
    platform::Log::Warning("The online copy of " + schema.Key() + " from " + *source.onlineUrl + " (saved as " +
                           source.path + ") is not used: " + why + "; the " + schema.Key() + " read before stay in use");
    return;
  }
  platform::Log::Error("Cannot load " + schema.Key() + " from " + platform::HttpRequest::LoggableForm(source.path) +
                       ": " + why);
}

// None means that nothing was stored under the key; a file with a header but no rows gives an
// empty list instead.
std::optional<CsvTables::Rows> CsvTables::Get(const std::string& key) const {
  for (const auto& [existing, rows] : items_)
    if (existing == key) return rows;
  return std::nullopt;
}

std::string CsvTables::LoadedDataString() const {
  std::string text;
  for (size_t i = 0; i < items_.size(); ++i) {
    std::string descriptions;
    // Each description already ends its lines with a break, so the one added here leaves a blank
    // line between two rows.
    for (size_t k = 0; k < items_[i].second.size(); ++k)
      descriptions += (k == 0 ? "" : "\n") + items_[i].second[k]->Description();
    text += (i == 0 ? "" : "\n") + items_[i].first + "=" + descriptions;
  }
  return text;
}

}  // namespace quillfern::persistence
