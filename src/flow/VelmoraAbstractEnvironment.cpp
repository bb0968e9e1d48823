/*
 * Switches the neutral surroundings on and off through their own node, and reseats the avatar
 * through a method looked up by name on the seat component.
 */
#include "flow/VelmoraAbstractEnvironment.h"

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(VelmoraAbstractEnvironment) {
  type.Field("seat", &VelmoraAbstractEnvironment::seat).Method("ReSeatAvatar", &VelmoraAbstractEnvironment::ReSeatAvatar);
}

void VelmoraAbstractEnvironment::Toggle(bool enable) { GetNode().SetActive(enable); }

void VelmoraAbstractEnvironment::ReSeatAvatar() {
  platform::Component* chair = seat.Get();
  if (!chair) return;
  // The lookup happens at run time, so a component without a usable "Sit" is reported here and not
  // by the compiler.
  if (!platform::CallMethod(*chair, "Sit"))
    platform::Log::Error("VelmoraAbstractEnvironment on '" + GetNode().Name() + "': its seat, a " + chair->TypeName() +
                         ", cannot be sat on; make \"seat\" an AvatarSeat");
}

}  // namespace quillfern::velmora
