#pragma once
// Runs a step whose content lives in its own scene: loads the scene additively, makes it the
// active scene and hands the scene to the step on its first root node, which unloads it when it
// ends. Only scenes of the project's scene list can be loaded.
#include <string>

#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class SceneSequence : public platform::Component {
 public:
  /// Name of the scene that holds the step (an entry of the project's scene list).
  std::string sceneName;

 protected:
  /// Logs the scene and starts loading it.
  void OnFirstFrame() override;

 private:
  platform::Routine LoadAndRegister();
};

}  // namespace quillfern::velmora
