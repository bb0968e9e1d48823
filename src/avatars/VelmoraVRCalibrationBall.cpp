/*
 * Adds a burst effect to the ordinary button click and replaces the click sound with the
 * library's.
 */
#include "avatars/VelmoraVRCalibrationBall.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "presentation/VelmoraAudioLibrary.h"

namespace quillfern::velmora {

VELMORA_REGISTER(VelmoraVRCalibrationBall, VRButton) {
  type.Field("particleSystemTemplate", &VelmoraVRCalibrationBall::particleSystemTemplate);
}

void VelmoraVRCalibrationBall::OnFirstFrame() {
  VRButton::OnFirstFrame();
  // Set after the base class's own first frame, so this sound stands; without a library the clip
  // is left alone.
  if (auto* library = VelmoraAudioLibrary::Instance()) clip = library->ballInteraction;
}

void VelmoraVRCalibrationBall::Clicked() {
  platform::Content* content = platform::Content::Current();
  platform::Node* parent = GetNode().Parent();
  if (particleSystemTemplate && content) {
    // The burst goes under the grandparent, or under no parent when there is none, so switching
    // off the ball or its holder does not hide it.
    if (platform::Node* burst = content->Instantiate(*particleSystemTemplate, parent ? parent->Parent() : nullptr))
      burst->SetPosition(GetNode().Position());
  }
  VRButton::Clicked();
}

}  // namespace quillfern::velmora
