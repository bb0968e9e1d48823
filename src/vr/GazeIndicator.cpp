#include "vr/GazeIndicator.h"

#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(GazeIndicator) {
  type.Field("progress", &GazeIndicator::progress)
      .Field("reticlePointer", &GazeIndicator::reticlePointer)
      .Field("progressImage", &GazeIndicator::progressImage);
}

void GazeIndicator::Report(float progress) {
  // The reticle is hidden in the hand-held view; buttons then have nobody to tell.
  if (auto* indicator = platform::Engine::Current().FindFirst<GazeIndicator>()) indicator->progress = progress;
}

void GazeIndicator::OnFrame() {
  if (!progressImage || !progressImage->sharedMaterial) return;
  progressImage->sharedMaterial->SetFloat("_Angle", progress == 0.0f ? 360.0f : progress * 360.0f);
}

}  // namespace quillfern::vr
