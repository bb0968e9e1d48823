#include "flow/VelmoraAbstractEnvironment.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(VelmoraAbstractEnvironment) {}

void VelmoraAbstractEnvironment::Toggle(bool enable) { GetNode().SetActive(enable); }

}  // namespace quillfern::velmora
