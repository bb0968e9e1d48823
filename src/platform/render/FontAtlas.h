#pragma once
// One font face baked into a single-channel glyph atlas with stb_truetype: printable ASCII,
// Latin-1 and the common typographic marks. Glyph metrics are in pixels at the bake size (one
// em = BakeSize() pixels), Y up from the baseline. CPU side only; the drawing uploads Bitmap().
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::render {

/// Where a glyph sits relative to the pen on the baseline, and where it is in the atlas.
struct Glyph {
  /// Left, bottom, right and top of the glyph's box, in pixels at the bake size, Y up.
  float left = 0, bottom = 0, right = 0, top = 0;
  /// Atlas coordinates (0–1) of the box's top-left (s0, t0) and bottom-right (s1, t1).
  float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  /// Pen movement after the glyph, in pixels at the bake size.
  float advance = 0;
};

class FontAtlas {
 public:
  /// Em size of the baked glyphs, in pixels.
  static constexpr float kBakeSize = 48.0f;

  /// Bakes the TrueType font at `path`; nullptr with `error` naming the file and the reason.
  static std::unique_ptr<FontAtlas> Load(const std::string& path, std::string& error);

  /// The glyph of `codepoint`, or of '?' when the atlas does not hold it.
  const Glyph& Find(char32_t codepoint) const;
  /// Width of `text` (UTF-8) in ems, from the glyphs' advances.
  float MeasureEms(const std::string& text) const;
  /// Size of the atlas in pixels.
  int Width() const { return width_; }
  int Height() const { return height_; }
  /// Coverage values, Width() × Height(), top row first.
  const std::vector<std::uint8_t>& Bitmap() const { return bitmap_; }

 private:
  FontAtlas() = default;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> bitmap_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  Glyph fallback_;
};

/// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace platform::render
