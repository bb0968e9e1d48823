/*
 * Maps a rectangle's corners through a matrix, at z = 0 and with w = 1 so that its translation
 * applies.
 */
#include "platform/graphics/Painter.h"

namespace platform {

std::array<Vec3, 4> RectCorners(const Mat4& model, const Rect& rect) {
  auto at = [&model](float x, float y) { return Vec3(model * Vec4(x, y, 0.0f, 1.0f)); };
  return {at(rect.x, rect.y), at(rect.x, rect.y + rect.height), at(rect.x + rect.width, rect.y + rect.height),
          at(rect.x + rect.width, rect.y)};
}

}  // namespace platform
