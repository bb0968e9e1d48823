#pragma once
// GPU textures loaded from PNG files on first use and kept for the life of the cache. A file
// that is missing or unreadable is reported once, naming it; callers then draw without it.
// Needs a current GL context for its whole life.
#include <string>
#include <unordered_map>

#include "platform/render/PngImage.h"

namespace platform::render {

/// A texture handle with whether it holds see-through pixels.
struct Texture {
  unsigned id = 0;
  bool hasAlpha = false;
  explicit operator bool() const { return id != 0; }
};

class TextureCache {
 public:
  TextureCache();
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  /// The texture of `contentPath` (resolved in the current content folder, else used as a file
  /// path); an empty texture when the path is empty or the file cannot be read.
  Texture Get(const std::string& contentPath);
  /// A 1×1 white texture for untextured drawing.
  unsigned White() const { return white_; }
  /// Uploads `image` as an RGBA texture (linear filtering, clamped edges); the caller owns it.
  static unsigned Upload(const PngImage& image);

 private:
  std::unordered_map<std::string, Texture> textures_;  // failures stay as empty entries
  unsigned white_ = 0;
};

}  // namespace platform::render
