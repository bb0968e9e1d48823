#pragma once
// The interaction sounds that several parts of the experience share, authored once per scene.
#include "core/Singleton.h"
#include "platform/audio/AudioClip.h"

namespace quillfern::velmora {

class VelmoraAudioLibrary : public core::Singleton<VelmoraAudioLibrary> {
 public:
  /// A quiz card matched correctly.
  platform::AudioClipPtr cardButtonCorrect;
  /// A quiz card matched wrongly.
  platform::AudioClipPtr cardButtonWrong;
  /// The calibration ball was touched.
  platform::AudioClipPtr ballInteraction;
  /// Any other button press or spoken call to action.
  platform::AudioClipPtr defaultInteraction;
};

}  // namespace quillfern::velmora
