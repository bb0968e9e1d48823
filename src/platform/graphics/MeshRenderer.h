#pragma once
// A mesh drawn with a material on its node, placed by the node's LocalToWorld(): with the opaque
// things, or among the see-through ones when its material or texture is see-through.
#include <memory>
#include <string>

#include "platform/graphics/Drawable.h"
#include "platform/graphics/Material.h"
#include "platform/scene/Component.h"

namespace platform {

class MeshRenderer : public Component, public Drawable {
 public:
  /// Name of the built-in mesh drawn: "box" or "cube", "sphere", "capsule", "cylinder", "plane" or
  /// "quad" (any case); another name is reported once and draws nothing.
  std::string mesh = "quad";
  /// The material, shared with every renderer that uses the same asset.
  std::shared_ptr<Material> sharedMaterial;
  /// Renderers with a higher order are drawn after lower ones.
  int sortingOrder = 0;

  /// In camera views that draw the node's layer: an opaque item, or a see-through one.
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;
};

}  // namespace platform
