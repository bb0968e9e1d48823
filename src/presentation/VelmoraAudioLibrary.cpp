/*
 * Binds the four shared interaction clips to field names in the type registry, so that scene data
 * can fill them in by name.
 */
#include "presentation/VelmoraAudioLibrary.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(VelmoraAudioLibrary) {
  type.Field("cardButtonCorrect", &VelmoraAudioLibrary::cardButtonCorrect)
      .Field("cardButtonWrong", &VelmoraAudioLibrary::cardButtonWrong)
      .Field("ballInteraction", &VelmoraAudioLibrary::ballInteraction)
      .Field("defaultInteraction", &VelmoraAudioLibrary::defaultInteraction);
}

}  // namespace quillfern::velmora
