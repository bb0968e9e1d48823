#pragma once
// A material: a shader name, a colour, an optional texture and named float properties that the
// shader reads (the gaze ring's "_Angle"). Shared between the renderers that use it. The drawing
// reads all four; the shader name's words choose how (see DrawsRing, DrawsUnlit, DeclaresSeeThrough).
#include <map>
#include <string>

#include "platform/content/Asset.h"
#include "platform/math/Math.h"

namespace platform {

class Material : public Asset {
 public:
  /// Name of the shader that draws it.
  std::string shader;
  Color color = Color::White();
  /// Content path of a PNG texture multiplied with the colour; empty for none.
  std::string texture;

  /// Sets the float property `name`.
  void SetFloat(const std::string& name, float value) { floats_[name] = value; }
  /// The float property `name`, or `fallback` when it was never set.
  float GetFloat(const std::string& name, float fallback = 0.0f) const;
  /// True when the property `name` was set.
  bool HasFloat(const std::string& name) const { return floats_.count(name) != 0; }

  /// True when it draws the dwell ring: an "_Angle" property or "ring" in the shader name.
  bool DrawsRing() const;
  /// True when it is drawn without light: "unlit" or "ui" in the shader name, or a ring.
  bool DrawsUnlit() const;
  /// True when it is see-through whatever its texture: colour alpha below 1, a ring, or
  /// "transparent" or "fade" in the shader name.
  bool DeclaresSeeThrough() const;

 private:
  std::map<std::string, float> floats_;
};

}  // namespace platform
