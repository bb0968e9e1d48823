#include "flow/FennickScreenFade.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "platform/graphics/MeshRenderer.h"

namespace quillfern::velmora {

VELMORA_REGISTER(FennickScreenFade, ScreenFade) {
  type.Method("FadeFromBlack", &FennickScreenFade::FadeFromBlack).Method("FadeToBlack", &FennickScreenFade::FadeToBlack);
}

namespace {
constexpr int kOverlaySortingOrder = 10;
}

platform::Routine FennickScreenFade::FadeFromBlackRoutine() { return Fade(1.0f, 0.0f); }

platform::Routine FennickScreenFade::FadeToBlackRoutine() { return Fade(0.0f, 1.0f); }

void FennickScreenFade::FadeFromBlack() { StartRoutine(FadeFromBlackRoutine()); }

void FennickScreenFade::FadeToBlack() { StartRoutine(FadeToBlackRoutine()); }

void FennickScreenFade::OnFirstFrame() {
  // The overlay itself, and a quad authored on the same node, draw after the ordinary scene.
  sortingOrder = kOverlaySortingOrder;
  if (auto* renderer = GetNode().GetComponent<platform::MeshRenderer>()) renderer->sortingOrder = kOverlaySortingOrder;
}

void FennickScreenFade::OnFrame() {
  if (cam) return;
  platform::Camera* main = platform::Camera::Main();
  if (!main) return;
  cam = main;
  platform::Node& node = GetNode();
  // An overlay authored on the camera's own node is attached already; moving it would move the camera.
  if (&node == &main->GetNode()) return;
  node.SetParent(&main->GetNode(), false);
  node.SetLocalPosition(platform::Vec3(0.0f));
  node.SetLocalRotation(platform::math::Identity());
}

}  // namespace quillfern::velmora
