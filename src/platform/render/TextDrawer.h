#pragma once
// Turns laid-out text labels into glyph quads: each run starts at its box's left edge on its
// baseline, in its own size, colour and weight, squeezed sideways when the font's real advances
// would run past the box the layout gave it. Needs a current GL context for its whole life.
#include <memory>
#include <string>

#include "platform/math/Math.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/QuadBatch.h"

namespace platform {
class TextLabel;
}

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
  /// Adds the glyphs of `label` placed by `model` (label units to world) to `batch`.
  void Draw(const TextLabel& label, const Mat4& model, QuadBatch& batch) const;

 private:
  struct Face {
    std::unique_ptr<FontAtlas> atlas;
    unsigned texture = 0;
  };
  static Face LoadFace(const std::string& path);
  const Face& FaceFor(bool bold) const { return bold && bold_.atlas ? bold_ : regular_; }
  Face regular_, bold_;
};

}  // namespace platform::render
