#pragma once
// An RGBA8 picture in memory, read from and written to PNG files (libpng). Rows run top to
// bottom, four bytes per pixel.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::render {

/// An RGBA8 picture.
struct PngImage {
  /// Size in pixels.
  int width = 0;
  int height = 0;
  /// width × height × 4 bytes, top row first.
  std::vector<std::uint8_t> pixels;

  /// Reads `path`; on failure returns false and puts what went wrong (file and reason) in `error`.
  static bool Load(const std::string& path, PngImage& out, std::string& error);
  /// Writes the picture to `path`; false with `error` set when the file cannot be written.
  bool Save(const std::string& path, std::string& error) const;

  /// Red, green, blue and alpha of pixel (x, y), y counted from the top.
  const std::uint8_t* At(int x, int y) const { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

}  // namespace platform::render
