#pragma once
// Turns laid-out text labels into glyph quads: each line's runs follow each other on their
// baselines with the font's own advances, in their own size, colour and weight; the line keeps
// the label's alignment and is squeezed sideways only when it would leave the label's rectangle.
// Needs a current GL context for its whole life.
#include <memory>
#include <string>

#include "platform/math/Math.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/QuadBatch.h"
#include "platform/graphics/TextLayout.h"

namespace platform::render {

class TextDrawer {
 public:
  /// Loads both faces; each file that cannot be read is reported once, naming it.
  TextDrawer(const std::string& regularPath, const std::string& boldPath);
  ~TextDrawer();
  TextDrawer(const TextDrawer&) = delete;
  TextDrawer& operator=(const TextDrawer&) = delete;

  /// True when the regular face loaded (without it no text is drawn).
  bool HasFont() const { return regular_.atlas != nullptr; }
  /// Adds the glyphs of `layout`, laid out in `rect` with `alignment`, placed by `model` (layout
  /// units to world) to `batch`.
  void Draw(const TextLayout& layout, const Rect& rect, TextAlignment alignment, const Mat4& model,
            QuadBatch& batch) const;

 private:
  struct Face {
    std::unique_ptr<FontAtlas> atlas;
    unsigned texture = 0;
  };
  static Face LoadFace(const std::string& path);
  float RealWidth(const TextLine& line) const;
  float DrawRun(const TextRun& run, float pen, float squeeze, const Mat4& model, QuadBatch& batch) const;
  const Face& FaceFor(bool bold) const { return bold && bold_.atlas ? bold_ : regular_; }
  Face regular_, bold_;
};

}  // namespace platform::render
