#pragma once
// Rich text laid out in a rectangle. Tags: <size=N>, <size=N%>, <size=Nem>, <size=+N>/<size=-N>
// (</size>), <color=#RGB[A]>, <color=#RRGGBB[AA]> or a colour name (</color>), <b> (</b>),
// <link=id> or <link="id"> (</link>); a tag it does not know is shown as written. Headless
// metrics are approximate: every character advances 0.5 x its font size, a line is 1.2 x the
// largest font size on it, and words wrap at the rectangle's width.
// The drawing reads Lines(): each run's text, style and box (label units, Y up; the glyphs of a
// run start at its box's left edge and sit on its baseline, the bottom of the box + 0.2 x size).
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"

namespace platform {

/// Horizontal and vertical placement of the text block in its rectangle.
enum class TextAlignment { TopLeft = 0, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

/// The look of a stretch of text once the tags around it are applied.
struct TextStyle {
  float fontSize = 36.0f;
  Color color = Color::White();
  bool bold = false;
  /// Index into TextLayout::LinkIds() of the link the text belongs to, or -1.
  int link = -1;
  bool operator==(const TextStyle&) const = default;
};

/// Consecutive characters of one line in one style.
struct TextRun {
  std::string text;
  TextStyle style;
  /// Where the run sits, in the label's local units.
  Rect box;
};

/// One laid-out line.
struct TextLine {
  std::vector<TextRun> runs;
  Rect box;
};

class TextLayout {
 public:
  /// Advance of one character, as a multiple of its font size.
  static constexpr float kAdvance = 0.5f;
  /// Height of a line, as a multiple of the largest font size on it.
  static constexpr float kLineHeight = 1.2f;

  /// Lays out `text` in `rect` starting from style `base`; tags are read only when `richText`;
  /// words wrap at the rectangle's width when `wordWrap` and the width is above 0.
  static TextLayout Build(std::string_view text, const TextStyle& base, bool richText, bool wordWrap,
                          TextAlignment alignment, const Rect& rect);

  const std::vector<TextLine>& Lines() const { return lines_; }
  /// Identifiers of the links, in the order they appear.
  const std::vector<std::string>& LinkIds() const { return linkIds_; }
  /// Width of the widest line and height of all lines, in label units.
  Vec2 PreferredSize() const { return preferredSize_; }
  /// Index of the link whose characters cover `local` (label units), or -1.
  int LinkAt(Vec2 local) const;
  /// The shown characters, without tags, lines joined by '\n'.
  std::string PlainText() const;

 private:
  std::vector<TextLine> lines_;
  std::vector<std::string> linkIds_;
  Vec2 preferredSize_{0.0f, 0.0f};
};

}  // namespace platform
