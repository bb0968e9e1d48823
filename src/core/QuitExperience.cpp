/*
 * Exposes Quit to content; it loads scene 0 in Single mode and does not close the application.
 */
#include "core/QuitExperience.h"

#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"

namespace quillfern::core {

VELMORA_REGISTER_ROOT(QuitExperience) { type.Method("Quit", &QuitExperience::Quit); }

void QuitExperience::Quit() { platform::Engine::Current().LoadScene(0, platform::LoadSceneMode::Single); }

}  // namespace quillfern::core
