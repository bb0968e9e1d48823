#include "platform/render/FontAtlas.h"

#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace platform::render {
namespace {

constexpr int kAtlasSize = 1024;
// Pixels between glyphs, so that the smaller mipmap levels do not blend neighbours together.
constexpr int kPadding = 4;
constexpr char32_t kExtraMarks[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC};

std::uint32_t ReadU32(const std::vector<unsigned char>& d, size_t at) {
  return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// stb_truetype trusts the file's offsets, so the table directory is checked before it reads any:
// a TrueType or OpenType signature, and every table inside the file.
bool LooksLikeFont(const std::vector<unsigned char>& d) {
  if (d.size() < 12) return false;
  const std::uint32_t tag = ReadU32(d, 0);
  if (tag != 0x00010000u && tag != 0x74727565u /* true */ && tag != 0x4F54544Fu /* OTTO */) return false;
  const size_t tables = size_t(d[4]) << 8 | d[5];
  if (tables == 0 || 12 + tables * 16 > d.size()) return false;
  for (size_t i = 0; i < tables; ++i) {
    const size_t entry = 12 + i * 16;
    if (std::uint64_t(ReadU32(d, entry + 8)) + ReadU32(d, entry + 12) > d.size()) return false;
  }
  return true;
}

Glyph ToGlyph(const stbtt_packedchar& c) {
  const float size = float(kAtlasSize);
  return {c.xoff, -c.yoff2, c.xoff2, -c.yoff, float(c.x0) / size, float(c.y0) / size,
          float(c.x1) / size, float(c.y1) / size, c.xadvance};
}

}  // namespace

std::unique_ptr<FontAtlas> FontAtlas::Load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open font file \"" + path + "\"";
    return nullptr;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (!LooksLikeFont(data) || !stbtt_InitFont(&info, data.data(), 0)) {
    error = "font file \"" + path + "\" is not a TrueType font";
    return nullptr;
  }
  std::unique_ptr<FontAtlas> atlas(new FontAtlas);
  atlas->width_ = atlas->height_ = kAtlasSize;
  atlas->bitmap_.assign(size_t(kAtlasSize) * kAtlasSize, 0);

  std::vector<stbtt_packedchar> ascii(95), latin(96), marks(std::size(kExtraMarks));
  std::vector<int> markCodes(std::begin(kExtraMarks), std::end(kExtraMarks));
  stbtt_pack_range ranges[3] = {};
  ranges[0] = {STBTT_POINT_SIZE(kBakeSize), 32, nullptr, 95, ascii.data(), 0, 0};
  ranges[1] = {STBTT_POINT_SIZE(kBakeSize), 160, nullptr, 96, latin.data(), 0, 0};
  ranges[2] = {STBTT_POINT_SIZE(kBakeSize), 0, markCodes.data(), int(markCodes.size()), marks.data(), 0, 0};
  stbtt_pack_context pack;
  if (!stbtt_PackBegin(&pack, atlas->bitmap_.data(), kAtlasSize, kAtlasSize, 0, kPadding, nullptr)) {
    error = "cannot start packing the glyphs of \"" + path + "\"";
    return nullptr;
  }
  const int packed = stbtt_PackFontRanges(&pack, data.data(), 0, ranges, 3);
  stbtt_PackEnd(&pack);
  if (!packed) {
    error = "the glyphs of \"" + path + "\" do not fit the atlas";
    return nullptr;
  }
  for (int i = 0; i < 95; ++i) atlas->glyphs_[char32_t(32 + i)] = ToGlyph(ascii[size_t(i)]);
  for (int i = 0; i < 96; ++i) atlas->glyphs_[char32_t(160 + i)] = ToGlyph(latin[size_t(i)]);
  for (size_t i = 0; i < marks.size(); ++i) atlas->glyphs_[kExtraMarks[i]] = ToGlyph(marks[i]);
  atlas->fallback_ = atlas->glyphs_['?'];
  return atlas;
}

const Glyph& FontAtlas::Find(char32_t codepoint) const {
  auto it = glyphs_.find(codepoint);
  return it == glyphs_.end() ? fallback_ : it->second;
}

float FontAtlas::MeasureEms(const std::string& text) const {
  float width = 0.0f;
  for (char32_t c : DecodeUtf8(text)) width += Find(c).advance;
  return width / kBakeSize;
}

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t code = extra == 0 ? lead : char32_t(lead & (0x3F >> extra));
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
      valid = valid && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    out.push_back(valid ? code : char32_t(0xFFFD));
    i += valid ? size_t(extra) + 1 : 1;
  }
  return out;
}

}  // namespace platform::render
