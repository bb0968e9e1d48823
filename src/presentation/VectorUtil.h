#pragma once
// Conversions between the runtime's small value types.
#include "platform/math/Math.h"

namespace quillfern::util::VectorUtil {

/// The 4-vector (x, y, width, height) of a rectangle.
inline platform::Vec4 ToVector(const platform::Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace quillfern::util::VectorUtil
