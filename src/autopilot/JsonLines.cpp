/*
 * Finds the line of a JSON value by walking the raw text instead of parsing it into a tree, which
 * would lose positions. LineOfPointer splits the pointer into tokens, Enter moves the scanner down
 * one level per token, skipping the values in between, and the line breaks before the final
 * position are counted. A failure at one level ends the walk with 0.
 */
#include "autopilot/JsonLines.h"

#include <cctype>
#include <string>
#include <vector>

namespace quillfern::autopilot {
namespace {

// A forward-only walk over a JSON text that can skip whole values and read keys.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  size_t Position() const { return pos_; }
  bool AtEnd() { SkipBlanks(); return pos_ >= text_.size(); }
  // The end of the text reads as a null character, which matches none of the characters the walk
  // asks for.
  char Peek() { SkipBlanks(); return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // Reads a string literal (escapes decoded only as far as keys need: \" and \\ and \/).
  bool ReadString(std::string& out) {
    if (!Take('"')) return false;
    out.clear();
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      // The character after a backslash is taken as it is, so an escaped quote does not end the
      // string.
      if (c == '\\' && pos_ < text_.size()) c = text_[pos_++];
      out += c;
    }
    return false;
  }
  bool SkipValue() {
    char c = Peek();
    if (c == '"') {
      std::string ignored;
      return ReadString(ignored);
    }
    if (c == '{' || c == '[') return SkipContainer(c == '{' ? '}' : ']');
    // Peek has skipped the blanks, so start is the first character of a number or word. If nothing
    // is consumed, as at the bracket in "[1,]", the value is missing and the skip fails.
    const size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
           text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ']')
      ++pos_;
    return pos_ > start;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool SkipContainer(char close) {
    const bool object = close == '}';
    // Steps over the opening bracket that SkipValue only peeked at; nested values come back here
    // through SkipValue.
    ++pos_;
    if (Take(close)) return true;
    do {
      if (object) {
        std::string key;
        if (!ReadString(key) || !Take(':')) return false;
      }
      if (!SkipValue()) return false;
    } while (Take(','));
    return Take(close);
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Splits at slashes and undoes the pointer escapes: "/steps/2" gives "steps" and "2", "/a~1b"
// gives "a/b", and an empty pointer gives no tokens.
std::vector<std::string> Tokens(std::string_view pointer) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < pointer.size() && pointer[i] == '/') {
    std::string token;
    for (++i; i < pointer.size() && pointer[i] != '/'; ++i) {
      if (pointer[i] == '~' && i + 1 < pointer.size()) {
        token += pointer[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        token += pointer[i];
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Moves the scanner onto the member `token` of the container it stands on.
bool Enter(Scanner& scan, const std::string& token) {
  if (scan.Take('{')) {
    do {
      std::string key;
      if (!scan.ReadString(key) || !scan.Take(':')) return false;
      // The scanner stops just after the colon, before the value; the first of several equal keys
      // wins.
      if (key == token) return true;
      if (!scan.SkipValue()) return false;
    } while (scan.Take(','));
    return false;
  }
  if (!scan.Take('[')) return false;
  // Nine digits at most keep the number within range of std::stoul, which would throw on overflow.
  if (token.empty() || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long index = std::stoul(token);
  // For index 2 two values and their commas are skipped, leaving the scanner at the third. A
  // missing comma means the array is too short.
  for (unsigned long i = 0; i < index; ++i)
    if (!scan.SkipValue() || !scan.Take(',')) return false;
  return scan.Peek() != ']';
}

}  // namespace

int LineOfPointer(std::string_view text, std::string_view pointer) {
  if (!pointer.empty() && pointer.front() != '/') return 0;
  Scanner scan(text);
  for (const std::string& token : Tokens(pointer))
    if (!Enter(scan, token)) return 0;
  // This check also skips the blanks before the value, so a value that starts on the line after
  // its key gets its own line, not the key's.
  if (scan.AtEnd()) return 0;
  const size_t at = scan.Position();
  int line = 1;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

}  // namespace quillfern::autopilot
