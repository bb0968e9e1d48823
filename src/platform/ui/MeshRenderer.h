#pragma once
// A mesh drawn with a material on its node. The drawing reads mesh, sharedMaterial,
// sortingOrder and the node's LocalToWorld().
#include <memory>
#include <string>

#include "platform/scene/Component.h"
#include "platform/ui/Material.h"

namespace platform {

class MeshRenderer : public Component {
 public:
  /// Name of the built-in mesh ("quad", "cube", "sphere") or content path of a mesh file.
  std::string mesh = "quad";
  /// The material, shared with every renderer that uses the same asset.
  std::shared_ptr<Material> sharedMaterial;
  /// Renderers with a higher order are drawn after lower ones.
  int sortingOrder = 0;
};

}  // namespace platform
