/*
 * Get looks a path up in textures_ and, on a miss, resolves it, decodes the PNG, flips its rows
 * and passes them to Upload. Successes and failures are both stored under the unresolved path, so
 * a repeated request costs one map lookup and touches neither disk nor log. The destructor deletes
 * the cached textures, so ids handed out by Get must not outlive the cache.
 */
#include "platform/render/TextureCache.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/content/Content.h"
#include "platform/log/Log.h"

namespace platform::render {
namespace {

std::string ResolvePath(const std::string& contentPath) {
  if (Content* content = Content::Current()) return content->Resolve(contentPath);
  return contentPath;
}

// Starts at byte 3 and steps by 4 to read just the alpha of each RGBA pixel.
bool HasAlpha(const PngImage& image) {
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) return true;
  return false;
}

}  // namespace

TextureCache::TextureCache() {
  PngImage white{1, 1, {255, 255, 255, 255}};
  white_ = Upload(white);
}

TextureCache::~TextureCache() {
  for (auto& [path, texture] : textures_)
    if (texture.id) glDeleteTextures(1, &texture.id);
  glDeleteTextures(1, &white_);
}

// Leaves the new texture bound to GL_TEXTURE_2D, replacing the caller's binding on the active
// unit.
unsigned TextureCache::Upload(const PngImage& image) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // Only level 0 is uploaded, and GL's default minification filter needs mipmaps; without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

Texture TextureCache::Get(const std::string& contentPath) {
  if (contentPath.empty()) return {};
  auto it = textures_.find(contentPath);
  if (it != textures_.end()) return it->second;
  Texture texture;
  const std::string path = ResolvePath(contentPath);
  PngImage image;
  std::string error;
  if (path.empty()) {
    Log::Error("Texture \"" + contentPath + "\" is outside the content folder; drawing without it");
  } else if (!PngImage::Load(path, image, error)) {
    Log::Error("Texture \"" + contentPath + "\" not loaded (" + error + "); drawing without it");
  } else {
    // Images are stored top row first; texture coordinates count from the bottom.
    PngImage flipped = image;
    const size_t row = size_t(image.width) * 4;
    // With height 3, source row 0 lands in row 2 and row 1 stays put.
    for (int y = 0; y < image.height; ++y)
      std::copy_n(image.pixels.begin() + std::ptrdiff_t(size_t(y) * row), row,
                  flipped.pixels.begin() + std::ptrdiff_t(size_t(image.height - 1 - y) * row));
    texture = {Upload(flipped), HasAlpha(image)};
  }
  textures_.emplace(contentPath, texture);
  return texture;
}

}  // namespace platform::render
