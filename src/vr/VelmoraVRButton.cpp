/*
 * Runs the base button's first-frame work, then replaces its clip with the audio library's default
 * interaction clip; without a library the clip stays as it was.
 */
#include "vr/VelmoraVRButton.h"

#include "presentation/VelmoraAudioLibrary.h"
#include "platform/content/Registry.h"

namespace quillfern::vr {

VELMORA_REGISTER(VelmoraVRButton, VRButton) {}

void VelmoraVRButton::OnFirstFrame() {
  VRButton::OnFirstFrame();
  if (auto* library = velmora::VelmoraAudioLibrary::Instance()) clip = library->defaultInteraction;
}

}  // namespace quillfern::vr
