/*
 * Reads and writes RGBA8 pictures through libpng's simplified interface, which reports a failure
 * by its return value and a message in the png_image. Load fills its output only after decoding
 * succeeded, so a failed read leaves the caller's picture unchanged.
 */
#include "platform/render/PngImage.h"

#include <png.h>

namespace platform::render {

bool PngImage::Load(const std::string& path, PngImage& out, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read PNG file \"" + path + "\": " + image.message;
    return false;
  }
  // libpng converts what the file holds, such as grey or palette pixels, to this format. It must
  // be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    error = "cannot decode PNG file \"" + path + "\": " + image.message;
    png_image_free(&image);
    return false;
  }
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels = std::move(pixels);
  return true;
}

bool PngImage::Save(const std::string& path, std::string& error) const {
  // libpng gets only a pointer, so the length is checked here: a 2 × 3 picture must hold exactly
  // 24 bytes.
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4) {
    error = "cannot write PNG file \"" + path + "\": the picture is empty or its size does not match its pixels";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    error = "cannot write PNG file \"" + path + "\": " + image.message;
    return false;
  }
  return true;
}

}  // namespace platform::render
