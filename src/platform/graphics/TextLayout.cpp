/*
 * Turns tagged text into placed lines of styled runs. Parse applies the tags and yields one styled
 * Glyph per character, BreakLines splits the glyphs into lines, BuildLine merges neighbours of
 * equal style into runs measured from x = 0, and PlaceLine shifts the result into the rectangle.
 * Build places lines only after building them all, because vertical alignment needs the total
 * height. LinkAt and PlainText read the stored lines alone.
 */
#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace platform {
namespace {

// One shown character (a whole UTF-8 sequence) with the style it is drawn in.
struct Glyph {
  std::string chars;
  TextStyle style;
  bool space = false;
  bool newline = false;
  float Advance() const { return newline ? 0.0f : TextLayout::kAdvance * style.fontSize; }
};

// The tags open at one point of the text.
struct TagState {
  // Each kind of tag has its own stack, so tags of different kinds may close in another order than
  // they opened. Bold has no value to restore, so a depth count is enough.
  std::vector<float> sizes;
  std::vector<Color> colors;
  std::vector<int> links;
  int bold = 0;
  TextStyle Current(const TextStyle& base) const {
    return {sizes.empty() ? base.fontSize : sizes.back(), colors.empty() ? base.color : colors.back(),
            base.bold || bold > 0, links.empty() ? base.link : links.back()};
  }
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter keeps bytes above 127 from becoming negative, which std::tolower
  // does not accept.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string_view Unquote(std::string_view v) {
  // The length test stops a lone quote mark from matching itself.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

bool ParseNumber(std::string_view s, float& out) {
  // std::from_chars does not accept a leading plus, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole string must be used up: "12x" parses as 12 but ends early, so it is refused.
  return ec == std::errc() && end == s.data() + s.size();
}

// With a base of 36, "50%" gives 18, "1.5em" gives 54, "-4" gives 32 and "24px" gives 24. The
// suffixes are tested before the sign, so "+50%" is a percentage and not an offset.
bool ParseSize(std::string_view v, float base, float& out) {
  v = Unquote(v);
  float n = 0;
  if (v.ends_with("%")) {
    if (!ParseNumber(v.substr(0, v.size() - 1), n)) return false;
    out = base * n / 100.0f;
  } else if (v.ends_with("em")) {
    if (!ParseNumber(v.substr(0, v.size() - 2), n)) return false;
    out = base * n;
  } else if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    if (!ParseNumber(v, n)) return false;
    out = base + n;
  } else {
    if (v.ends_with("px")) v.remove_suffix(2);
    if (!ParseNumber(v, n)) return false;
    out = n;
  }
  // A size of zero or less is refused: "-40" on a base of 36 would give -4.
  return out > 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool ParseHexColor(std::string_view hex, Color& out) {
  const bool shortForm = hex.size() == 3 || hex.size() == 4;
  if (!shortForm && hex.size() != 6 && hex.size() != 8) return false;
  const size_t width = shortForm ? 1 : 2;
  // Alpha stays 1 when the code has only three or six digits.
  float channels[4] = {1, 1, 1, 1};
  for (size_t i = 0; i * width < hex.size(); ++i) {
    int value = 0;
    for (size_t k = 0; k < width; ++k) {
      int d = HexDigit(hex[i * width + k]);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    // Multiplying by 17 doubles the digit: 8 becomes 136, which is 88 in hexadecimal, so the short
    // and long forms agree.
    channels[i] = shortForm ? float(value * 17) / 255.0f : float(value) / 255.0f;
  }
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

bool ParseColor(std::string_view v, Color& out) {
  v = Unquote(v);
  if (v.starts_with("#")) return ParseHexColor(v.substr(1), out);
  static const std::pair<const char*, Color> kNamed[] = {
      {"black", {0, 0, 0, 1}},      {"blue", {0, 0, 1, 1}},         {"green", {0, 1, 0, 1}},
      {"orange", {1, 0.5f, 0, 1}},  {"purple", {0.63f, 0.13f, 0.94f, 1}}, {"red", {1, 0, 0, 1}},
      {"white", {1, 1, 1, 1}},      {"yellow", {1, 1, 0, 1}}};
  std::string name = Lower(v);
  for (auto& [n, c] : kNamed)
    if (name == n) {
      out = c;
      return true;
    }
  return false;
}

template <class T>
void PopIfAny(std::vector<T>& stack) {
  if (!stack.empty()) stack.pop_back();
}

// Tags without a value: bold on and off, and the closing tags (a stray one changes nothing).
bool CloseOrBold(const std::string& name, TagState& state) {
  if (name == "b") ++state.bold;
  else if (name == "/b") state.bold = std::max(0, state.bold - 1);
  else if (name == "/size") PopIfAny(state.sizes);
  else if (name == "/color") PopIfAny(state.colors);
  else if (name == "/link") PopIfAny(state.links);
  else return false;
  return true;
}

// Applies one tag (the text between '<' and '>'); false when it is not a tag this system knows.
bool ApplyTag(std::string_view tag, const TextStyle& base, TagState& state, std::vector<std::string>& linkIds) {
  size_t equals = tag.find('=');
  std::string name = Lower(tag.substr(0, equals));
  std::string_view value = equals == std::string_view::npos ? std::string_view{} : tag.substr(equals + 1);
  if (equals == std::string_view::npos) return CloseOrBold(name, state);
  if (name == "size") {
    float size = 0;
    // Relative sizes count from the base style, not from the enclosing tag, so nested ones do not
    // compound.
    if (!ParseSize(value, base.fontSize, size)) return false;
    state.sizes.push_back(size);
    return true;
  }
  if (name == "color") {
    Color color;
    if (!ParseColor(value, color)) return false;
    state.colors.push_back(color);
    return true;
  }
  if (name == "link") {
    std::string_view id = Unquote(value);
    if (id.empty()) return false;
    // The index is taken before the id is appended, so it points at the new entry. A repeated id
    // gets an entry of its own.
    state.links.push_back(int(linkIds.size()));
    linkIds.emplace_back(id);
    return true;
  }
  return false;
}

// A stray continuation byte counts as one character, so the result is at least 1 and Parse moves
// forward.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::vector<Glyph> Parse(std::string_view text, const TextStyle& base, bool richText, std::vector<std::string>& linkIds) {
  std::vector<Glyph> glyphs;
  TagState state;
  size_t i = 0;
  while (i < text.size()) {
    if (richText && text[i] == '<') {
      size_t close = text.find('>', i + 1);
      // ApplyTag leaves state and linkIds untouched when it returns false, so the '<' can fall
      // through and become an ordinary glyph. Reading resumes at the next character, which lets a
      // real tag after a stray '<' still be found.
      if (close != std::string_view::npos && ApplyTag(text.substr(i + 1, close - i - 1), base, state, linkIds)) {
        i = close + 1;
        continue;
      }
    }
    // The cap keeps a sequence cut off by the end of the text inside it.
    size_t length = std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    Glyph g{std::string(text.substr(i, length)), state.Current(base)};
    g.space = g.chars == " " || g.chars == "\t";
    g.newline = g.chars == "\n";
    glyphs.push_back(std::move(g));
    i += length;
  }
  return glyphs;
}

// Greedy line breaking: words move to the next line when they do not fit; a word wider than the
// whole line is broken between characters; spaces at a wrapped line's start are dropped.
std::vector<std::vector<Glyph>> BreakLines(const std::vector<Glyph>& glyphs, float width) {
  // Starting with one line keeps lines.back() valid, and text made only of tags still yields one
  // empty line.
  std::vector<std::vector<Glyph>> lines(1);
  float lineWidth = 0;
  // Tells a wrapped line from one begun by a written newline, whose leading spaces are kept as
  // indentation.
  bool wrapped = false;
  auto newLine = [&](bool byWrap) {
    // Spaces before a wrap are removed so that they do not count in the width used for alignment.
    if (byWrap)
      while (!lines.back().empty() && lines.back().back().space) lines.back().pop_back();
    lines.emplace_back();
    lineWidth = 0;
    wrapped = byWrap;
  };
  size_t i = 0;
  while (i < glyphs.size()) {
    if (glyphs[i].newline) {
      newLine(false);
      ++i;
      continue;
    }
    if (glyphs[i].space) {
      if (!(wrapped && lines.back().empty())) {
        lines.back().push_back(glyphs[i]);
        lineWidth += glyphs[i].Advance();
      }
      ++i;
      continue;
    }
    size_t end = i;
    float wordWidth = 0;
    while (end < glyphs.size() && !glyphs[end].space && !glyphs[end].newline) wordWidth += glyphs[end++].Advance();
    // With a width of 100 and advances of 10, a line of eight characters cannot take a
    // three-letter word (110), but a two-letter one fits exactly.
    if (lineWidth + wordWidth > width && !lines.back().empty()) newLine(true);
    for (; i < end; ++i) {
      float advance = glyphs[i].Advance();
      // An empty line takes its first character however wide, so the loop cannot stall. At a width
      // of 25 and advances of 10, a five-letter word splits into 2, 2 and 1.
      if (lineWidth + advance > width && !lines.back().empty()) newLine(true);
      lines.back().push_back(glyphs[i]);
      lineWidth += advance;
    }
  }
  return lines;
}

float HorizontalShare(TextAlignment a) {
  switch (a) {
    case TextAlignment::Top: case TextAlignment::Center: case TextAlignment::Bottom: return 0.5f;
    case TextAlignment::TopRight: case TextAlignment::Right: case TextAlignment::BottomRight: return 1.0f;
    default: return 0.0f;
  }
}

float VerticalShare(TextAlignment a) {
  switch (a) {
    case TextAlignment::Left: case TextAlignment::Center: case TextAlignment::Right: return 0.5f;
    case TextAlignment::BottomLeft: case TextAlignment::Bottom: case TextAlignment::BottomRight: return 1.0f;
    default: return 0.0f;
  }
}

TextLine BuildLine(const std::vector<Glyph>& glyphs, float emptyHeight) {
  TextLine line;
  float x = 0, tallest = 0;
  for (const Glyph& g : glyphs) {
    tallest = std::max(tallest, g.style.fontSize);
    // Style equality includes the link index, so two adjacent links stay separate runs even when
    // they look alike.
    if (line.runs.empty() || !(line.runs.back().style == g.style)) line.runs.push_back({"", g.style, {x, 0, 0, 0}});
    line.runs.back().text += g.chars;
    line.runs.back().box.width += g.Advance();
    x += g.Advance();
  }
  // A line without glyphs has no font size of its own and takes the height passed in.
  float height = glyphs.empty() ? emptyHeight : TextLayout::kLineHeight * tallest;
  line.box = {0, 0, x, height};
  for (auto& run : line.runs) run.box.height = height;
  return line;
}

// Moves a line built at the origin to its place: left edge `x`, top edge `top`.
void PlaceLine(TextLine& line, float x, float top) {
  line.box.x = x;
  line.box.y = top - line.box.height;
  for (auto& run : line.runs) {
    run.box.x += x;
    run.box.y = line.box.y;
  }
}

}  // namespace

TextLayout TextLayout::Build(std::string_view text, const TextStyle& base, bool richText, bool wordWrap,
                             TextAlignment alignment, const Rect& rect) {
  TextLayout layout;
  if (text.empty()) return layout;
  std::vector<Glyph> glyphs = Parse(text, base, richText, layout.linkIds_);
  // With an infinite width no finite line overflows, so only written newlines break it.
  float width = wordWrap && rect.width > 0 ? rect.width : std::numeric_limits<float>::infinity();
  for (auto& glyphLine : BreakLines(glyphs, width)) {
    layout.lines_.push_back(BuildLine(glyphLine, kLineHeight * base.fontSize));
    layout.preferredSize_.x = std::max(layout.preferredSize_.x, layout.lines_.back().box.width);
    layout.preferredSize_.y += layout.lines_.back().box.height;
  }
  // Y points up, so this is the top edge of the first line. For a rectangle from 0 to 100 and text
  // 40 high, it is 100 for top, 70 for centre and 40 for bottom alignment. Text taller than the
  // rectangle makes the difference negative, and centred text then overhangs both ends equally.
  float top = rect.y + rect.height - (rect.height - layout.preferredSize_.y) * VerticalShare(alignment);
  for (auto& line : layout.lines_) {
    PlaceLine(line, rect.x + (rect.width - line.box.width) * HorizontalShare(alignment), top);
    top -= line.box.height;
  }
  return layout;
}

int TextLayout::LinkAt(Vec2 local) const {
  for (const auto& line : lines_)
    for (const auto& run : line.runs) {
      const Rect& b = run.box;
      // Edges are inclusive, so a point on a border shared by two links goes to the earlier run.
      if (run.style.link >= 0 && local.x >= b.x && local.x <= b.x + b.width && local.y >= b.y && local.y <= b.y + b.height)
        return run.style.link;
    }
  return -1;
}

std::string TextLayout::PlainText() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Wrapped lines are joined by a newline too, so the result can differ from the source text.
    if (i) out += '\n';
    for (const auto& run : lines_[i].runs) out += run.text;
  }
  return out;
}

}  // namespace platform
