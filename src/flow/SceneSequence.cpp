/*
 * Loads a named scene on top of those already loaded and ties it to the step among its root nodes.
 * The routine checks the name against the project's list, waits for the load, makes the scene
 * active and stores its handle in the step. From then on the step owns the unloading, which its
 * Outro performs.
 */
#include "flow/SceneSequence.h"

#include "flow/Sequence.h"
#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(SceneSequence) { type.Field("sceneName", &SceneSequence::sceneName); }

void SceneSequence::OnFirstFrame() {
  platform::Log::Info("Starting SceneSequence with scene: " + sceneName);
  StartRoutine(LoadAndRegister());
}

platform::Routine SceneSequence::LoadAndRegister() {
  if (sceneName.empty()) co_return;
  // Scene names are looked up in the project's list only, never used as paths.
  platform::Content* content = platform::Content::Current();
  if (!content || !content->GetProject().HasScene(sceneName)) {
    platform::Log::Error("SceneSequence on '" + GetNode().Name() + "': scene '" + sceneName +
                         "' is not in the scene list of project.json; the step does not run");
    co_return;
  }
  platform::Engine& engine = platform::Engine::Current();
  auto load = engine.LoadSceneAsync(sceneName, platform::LoadSceneMode::Additive);
  co_await load;
  if (!load->Succeeded()) co_return;
  const platform::SceneHandle loaded = load->Scene();
  engine.SetActiveScene(loaded);
  platform::Scene* scene = loaded.Get();
  if (!scene) co_return;
  for (const auto& root : scene->Roots()) {
    if (auto* step = root->GetComponent<Sequence>()) {
      // Intro reads this handle after its one second wait to turn the shared environment off, and
      // Outro reads it to unload the scene. The search stops here, so later roots with a step get
      // no handle.
      step->sceneToUnload = loaded;
      co_return;
    }
  }
}

}  // namespace quillfern::velmora
