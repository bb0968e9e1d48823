/*
 * Runs the program frame by frame: Step does queued scene work, advances the clock, then takes
 * components, systems, routines and posers through a fixed order of phases. Components sit in
 * live_ and get their tick hooks while their ticking flag is set; before that they pass through
 * firstFrame_. Destruction has two halves: QueueDestroy marks an object at once, and
 * FlushDestroyed, called between phases, runs its last hooks and frees it. Hooks may add or remove
 * components in mid-loop, so loops over live_ go by index and a removed component leaves a null
 * entry until the end of the frame.
 */
#include "platform/scene/Engine.h"

#include <algorithm>

#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"

namespace platform {
namespace {
// Most fixed ticks one frame runs; a frame that would need more drops the rest of its fixed time,
// so a tick rate far beyond what a frame can run (or one that fixed time cannot add up to any
// more) slows the simulation down instead of hanging it.
constexpr int kMaxFixedTicksPerFrame = 1000;

Engine*& CurrentEngine() {
  static Engine* current = nullptr;
  return current;
}
}  // namespace

// Engines nest like a stack: the previous time state, scheduler and engine are kept here and put
// back by the destructor. Engines that are alive together must be destroyed in reverse order, or a
// freed one would become current again.
Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<SimulatedClock>(72.0)),
      previousTime_(detail::TimeState::Current()),
      previousScheduler_(detail::Scheduler::Current()),
      previousEngine_(CurrentEngine()) {
  detail::TimeState::Current() = &time_;
  detail::Scheduler::Current() = &scheduler_;
  CurrentEngine() = this;
  live_.reserve(1024);
}

Engine::~Engine() {
  // A system that outlives the engine takes itself out of a freed engine's frame later on; the
  // engine's own systems are freed below, after the scenes.
  const size_t foreign = systems_.size() - ownedSystems_.size();
  if (foreign > 0)
    Log::Error("The engine is torn down with " + std::to_string(foreign) +
               " systems still in its frame; each system has to be destroyed before its engine");
  tearingDown_ = true;
  scheduler_.StopEverything();
  while (!scenes_.empty()) {
    DoUnload(scenes_.back().get());
  }
  FlushDestroyed();
  // A hook run by the unloads can still start a routine, for example through the delayed Destroy,
  // so the scheduler is emptied once more.
  scheduler_.StopEverything();
  MainThread().Drain();  // completions addressed to this engine's objects must not reach the next one
  for (auto& system : ownedSystems_) RemoveSystem(system.get());
  ownedSystems_.clear();
  // Restored last, because the hooks and component destructors run above reach this engine through
  // Current().
  CurrentEngine() = previousEngine_;
  detail::Scheduler::Current() = previousScheduler_;
  detail::TimeState::Current() = previousTime_;
}

Engine& Engine::Current() { return *CurrentEngine(); }
bool Engine::HasCurrent() { return CurrentEngine() != nullptr; }

void Engine::SetFixedTickRate(double ticksPerSecond) {
  if (ticksPerSecond > 0) time_.fixedDelta = 1.0 / ticksPerSecond;
}

void Engine::Step() {
  RunSceneWork();
  FlushDestroyed();

  // 1. Clock.
  time_.unscaledDelta = clock_->NextFrameSeconds();
  // The time scale acts on game time, and through it on the fixed ticks, but not on real time. At
  // scale 0 frames still run while game time stands still.
  time_.deltaTime = time_.unscaledDelta * double(time_.timeScale);
  time_.gameTime += time_.deltaTime;
  time_.realTime += time_.unscaledDelta;
  ++time_.frameCount;
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeginFrame();

  // 2. Fixed ticks until fixed time catches up with game time.
  for (int ticks = 0; time_.fixedTime + time_.fixedDelta <= time_.gameTime + 1e-9; ++ticks) {
    // Reached only when another tick is due, so a frame that needs exactly the limit drops
    // nothing.
    if (ticks == kMaxFixedTicksPerFrame) {
      DropFixedTime();
      break;
    }
    // The remainder carries over to later frames. With ticks of 0.02 s and frames of 0.05 s, the
    // first frame ticks at 0.02 and 0.04 and the second at 0.06, 0.08 and 0.10; the 1e-9 in the
    // loop condition keeps rounding from delaying that last one.
    time_.fixedTime += time_.fixedDelta;
    time_.inFixedTick = true;
    ++fixedTicks_;
    // The count is taken once, so components registered by these hooks wait for the next pass.
    // Entries are read by index because registering may reallocate the vector.
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i) {
      Component* c = live_[i];
      if (c && c->ticking_) c->OnFixedTick();
    }
    FlushDestroyed();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->AfterFixedTick();
    FlushDestroyed();
    scheduler_.ResumeFixedTick(fixedTicks_);
    FlushDestroyed();
    time_.inFixedTick = false;
  }

  // 3. Input and work handed over by other threads.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PollInput(input_);
  input_.Poll();
  MainThread().Drain();
  FlushDestroyed();

  // 4. Frame ticks.
  RunFirstFrames();
  {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i) {
      Component* c = live_[i];
      if (c && c->ticking_) c->OnFrame();
    }
  }
  // A second pass for components that OnFrame created or enabled: they get OnFirstFrame now and
  // can join this frame's OnLateFrame, while their first OnFrame comes in the next frame.
  RunFirstFrames();
  FlushDestroyed();

  // 5. Routines waiting for a frame, for seconds or for a condition.
  scheduler_.ResumeFrameWaits(time_.frameCount, time_.gameTime);
  FlushDestroyed();
  // Systems joining during a phase (a component's first animation) are indexed, not iterated.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Animate();
  FlushDestroyed();

  // 6. Late frame ticks.
  {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i) {
      Component* c = live_[i];
      if (c && c->ticking_) c->OnLateFrame();
    }
  }
  FlushDestroyed();
  // The pose phase: skeletons are finished for drawing.
  for (size_t i = 0; i < posers_.size(); ++i)
    if (posers_[i]) posers_[i]->Pose();
  // RemovePoser only nulls entries, which keeps the indexes of the loop above valid; the gaps are
  // closed once the phase is over.
  std::erase(posers_, nullptr);
  FlushDestroyed();

  // 7. Drawing.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Draw();

  // 8. End of frame.
  scheduler_.ResumeEndOfFrame(time_.frameCount);
  FlushDestroyed();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndFrame();
  // Compaction moves entries, so it waits until this frame's loops over live_ have ended.
  if (liveDirty_) CompactLive();
}

void Engine::DropFixedTime() {
  if (!fixedTimeDropped_)
    Log::Warning("Fixed ticks fall behind: " + std::to_string(kMaxFixedTicksPerFrame) + " ticks of " +
                 std::to_string(1.0 / time_.fixedDelta) + " per second did not catch up with one frame; the rest of "
                 "its fixed time is dropped");
  fixedTimeDropped_ = true;
  // Jumping to game time discards the backlog instead of carrying it into the next frame. At
  // 100000 ticks per second a frame of 0.02 s needs 2000 ticks: 1000 run and the other 1000 are
  // skipped.
  time_.fixedTime = time_.gameTime;
}

void Engine::AddPoser(Poser* poser) {
  if (std::find(posers_.begin(), posers_.end(), poser) == posers_.end()) posers_.push_back(poser);
}

void Engine::RemovePoser(Poser* poser) { std::replace(posers_.begin(), posers_.end(), poser, static_cast<Poser*>(nullptr)); }

void Engine::RunFrames(int frames) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Engine::RunFor(double seconds) {
  // The 1e-9 allows for rounding in the summed frame times: 72 frames of 1/72 s that add up to
  // just under one second must not cost a 73rd frame.
  double end = time_.gameTime + seconds - 1e-9;
  while (time_.gameTime < end && !quitRequested_) Step();
}

bool Engine::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  double end = time_.gameTime + maxSeconds;
  while (!done()) {
    if (time_.gameTime >= end || quitRequested_) return done();
    Step();
  }
  return true;
}

void Engine::RunFirstFrames() {
  // The size is read again on each turn, so a component queued by an OnFirstFrame hook is handled
  // in the same pass.
  for (size_t i = 0; i < firstFrame_.size(); ++i) {
    Component* c = firstFrame_[i];
    if (!c || c->firstFrameDone_ || !c->IsActiveAndEnabled()) {
      // Clearing the flag lets the component be queued again when it is next enabled or its node
      // becomes active.
      if (c) c->firstFramePending_ = false;
      continue;
    }
    c->firstFramePending_ = false;
    // The state is settled before the hook runs, because the hook may disable or destroy the
    // component, and that change must not be overwritten afterwards.
    c->firstFrameDone_ = true;
    c->RefreshTicking();
    c->OnFirstFrame();
  }
  firstFrame_.clear();
}

// Scenes ---------------------------------------------------------------------------------------

Scene& Engine::CreateScene(std::string name, int buildIndex) {
  // Ids start at 1 and are not reused within an engine, so a handle to an unloaded scene cannot
  // match a later one, and 0 can stand for no active scene.
  scenes_.push_back(std::make_unique<Scene>(nextSceneId_++, std::move(name), buildIndex));
  Scene& scene = *scenes_.back();
  if (!ActiveScene()) activeScene_ = scene.id_;
  return scene;
}

std::shared_ptr<SceneOperation> Engine::LoadSceneAsync(int index, LoadSceneMode mode) {
  auto op = std::make_shared<SceneOperation>();
  sceneQueue_.push_back({SceneWork::Load, index, mode, {}, op});
  return op;
}

std::shared_ptr<SceneOperation> Engine::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  int index = -1;
  if (sceneSource_)
    for (int i = 0; i < sceneSource_->SceneCount(); ++i)
      if (sceneSource_->SceneName(i) == name) index = i;
  // An unknown name is still queued, with index -1, so the caller gets an operation that finishes
  // as failed. DoLoad stays silent for negative indexes because the error is logged here.
  if (index < 0) Log::Error("Scene '" + name + "' is not in the project's scene list; it cannot be loaded");
  return LoadSceneAsync(index, mode);
}

std::shared_ptr<SceneOperation> Engine::UnloadSceneAsync(SceneHandle scene) {
  auto op = std::make_shared<SceneOperation>();
  sceneQueue_.push_back({SceneWork::Unload, -1, LoadSceneMode::Additive, scene, op});
  return op;
}

bool Engine::LoadSceneNow(int index, LoadSceneMode mode) {
  SceneHandle loaded;
  return DoLoad(index, mode, &loaded);
}

void Engine::RunSceneWork() {
  if (sceneQueue_.empty()) return;
  // The queue is moved out first, so loads and unloads requested by hooks during this work wait
  // for the next frame.
  auto work = std::move(sceneQueue_);
  sceneQueue_.clear();
  for (auto& w : work) {
    if (w.kind == SceneWork::Load) {
      w.op->succeeded_ = DoLoad(w.index, w.mode, &w.op->scene_);
    } else if (Scene* scene = FindScene(w.unload)) {
      DoUnload(scene);
      FlushDestroyed();
      w.op->succeeded_ = true;
    }
    // Failed work finishes too, so whoever waits on the operation is released and can look at
    // Succeeded().
    w.op->Finish();
  }
}

bool Engine::DoLoad(int index, LoadSceneMode mode, SceneHandle* loaded) {
  // The index is checked before anything is unloaded, so a bad one leaves the current scenes in
  // place even in Single mode.
  if (!sceneSource_ || index < 0 || index >= sceneSource_->SceneCount()) {
    if (index >= 0) Log::Error("Scene index " + std::to_string(index) + " is not in the project's scene list");
    return false;
  }
  if (mode == LoadSceneMode::Single) {
    while (!scenes_.empty()) DoUnload(scenes_.back().get());
    FlushDestroyed();
  }
  scenes_.push_back(std::make_unique<Scene>(nextSceneId_++, sceneSource_->SceneName(index), index));
  Scene& scene = *scenes_.back();
  // Made active before the build, so that code asking for the active scene while nodes are being
  // made finds this one.
  if (mode == LoadSceneMode::Single || !ActiveScene()) activeScene_ = scene.id_;
  if (!sceneSource_->BuildScene(index, scene)) {
    DoUnload(&scene);
    FlushDestroyed();
    return false;
  }
  scene.Activate();
  *loaded = scene.Handle();
  return true;
}

void Engine::DoUnload(Scene* scene) {
  // Set before any hook can run: from here on FindScene and the node lookups pass over this scene,
  // although its nodes still exist until the flush.
  scene->unloading_ = true;
  for (auto& root : scene->roots_) {
    root->MarkDestroyed();
    destroyNodes_.push_back(Ref<Node>(root.get()));
  }
  FlushDestroyed();
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [scene](auto& s) { return s.get() == scene; });
  if (it != scenes_.end()) scenes_.erase(it);
  // If the active scene was the one removed, the oldest remaining scene takes over, or 0 when
  // there is none.
  if (!FindScene({activeScene_})) activeScene_ = scenes_.empty() ? 0 : scenes_.front()->id_;
}

Scene* Engine::ActiveScene() const { return FindScene({activeScene_}); }

bool Engine::SetActiveScene(SceneHandle scene) {
  if (!FindScene(scene)) return false;
  activeScene_ = scene.id;
  return true;
}

Scene* Engine::FindScene(SceneHandle handle) const {
  for (auto& s : scenes_)
    if (s->id_ == handle.id && !s->unloading_) return s.get();
  return nullptr;
}

Scene* Engine::FindSceneByName(const std::string& name) const {
  for (auto& s : scenes_)
    if (s->name_ == name && !s->unloading_) return s.get();
  return nullptr;
}

// Lookups ----------------------------------------------------------------------------------------

namespace {
// False stops the whole walk, not just this branch. An inactive or destroyed node returns true,
// which skips its subtree and goes on with its siblings.
bool VisitNode(Node& node, const std::function<bool(Node&)>& visit) {
  if (!node.ActiveInHierarchy() || node.IsDestroyed()) return true;
  if (!visit(node)) return false;
  for (size_t i = 0; i < node.ChildCount(); ++i)
    if (!VisitNode(*node.Child(i), visit)) return false;
  return true;
}
}  // namespace

void Engine::VisitActive(const std::function<bool(Node&)>& visit) const {
  for (auto& scene : scenes_) {
    if (scene->unloading_) continue;
    for (auto& root : scene->roots_)
      if (!VisitNode(*root, visit)) return;
  }
}

Node* Engine::FindWithTag(const std::string& tag) const {
  Node* found = nullptr;
  VisitActive([&](Node& n) {
    if (n.Tag() == tag) found = &n;
    return found == nullptr;
  });
  return found;
}

std::vector<Node*> Engine::FindAllWithTag(const std::string& tag) const {
  std::vector<Node*> found;
  VisitActive([&](Node& n) {
    if (n.Tag() == tag) found.push_back(&n);
    return true;
  });
  return found;
}

Node* Engine::FindByName(const std::string& name) const {
  Node* found = nullptr;
  VisitActive([&](Node& n) {
    if (n.Name() == name) found = &n;
    return found == nullptr;
  });
  return found;
}

// Components and destruction -------------------------------------------------------------------------

void Engine::AddSystem(EngineSystem* system) { systems_.push_back(system); }
void Engine::RemoveSystem(EngineSystem* system) { std::erase(systems_, system); }

size_t Engine::ComponentCount() const {
  return size_t(std::count_if(live_.begin(), live_.end(), [](Component* c) { return c != nullptr; }));
}

void Engine::Register(Component* component) {
  component->liveIndex_ = int(live_.size());
  live_.push_back(component);
}

void Engine::Unregister(Component* component) {
  // The stored index makes removal constant-time. The slot is compared with the component first,
  // so a stale index cannot clear another component's entry.
  if (component->liveIndex_ >= 0 && size_t(component->liveIndex_) < live_.size() &&
      live_[size_t(component->liveIndex_)] == component) {
    live_[size_t(component->liveIndex_)] = nullptr;
    liveDirty_ = true;
  }
  component->liveIndex_ = -1;
  // The first-frame queue holds plain pointers, so a component freed while waiting must be blanked
  // there as well.
  if (component->firstFramePending_) std::replace(firstFrame_.begin(), firstFrame_.end(), component, static_cast<Component*>(nullptr));
}

void Engine::CompactLive() {
  // Closes the gaps in place and keeps the tick order: [A, null, C] becomes [A, C], and the stored
  // index of C changes from 2 to 1.
  size_t out = 0;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (!live_[i]) continue;
    live_[out] = live_[i];
    live_[out]->liveIndex_ = int(out);
    ++out;
  }
  live_.resize(out);
  liveDirty_ = false;
}

void Engine::QueueFirstFrame(Component* component) {
  // The pending flag keeps a component from entering the queue twice when it is toggled before its
  // first frame.
  if (component->firstFramePending_ || component->firstFrameDone_) return;
  component->firstFramePending_ = true;
  firstFrame_.push_back(component);
}

void Engine::QueueDestroy(Node* node) {
  node->MarkDestroyed();
  destroyNodes_.push_back(Ref<Node>(node));
}

void Engine::QueueDestroy(Component* component) {
  component->destroyed_ = true;
  component->RefreshTicking();
  scheduler_.StopAllOf(component);
  destroyComponents_.push_back(Ref<Component>(component));
}

void Engine::TearDown(Component& c) {
  scheduler_.StopAllOf(&c);
  // Each flag is cleared before its hook, so a second teardown of the same component runs nothing
  // twice. OnDisable comes before OnDestroy, and neither runs without its earlier counterpart.
  if (c.enabledHookRan_) {
    c.enabledHookRan_ = false;
    c.OnDisable();
  }
  if (c.created_) {
    c.created_ = false;
    c.OnDestroy();
  }
}

void Engine::TearDown(Node& node) {
  // Hooks for the whole subtree run before any of it is freed, so they can still reach the other
  // nodes and components in it.
  for (size_t i = 0; i < node.components_.size(); ++i) TearDown(*node.components_[i]);
  for (size_t i = 0; i < node.children_.size(); ++i) TearDown(*node.children_[i]);
  node.activeInHierarchy_ = false;
  for (auto& c : node.components_) c->RefreshTicking();
}

void Engine::FreeNode(Node* node) {
  TearDown(*node);
  std::unique_ptr<Node> owned;
  if (node->parent_) {
    auto& siblings = node->parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [node](auto& c) { return c.get() == node; });
    if (it != siblings.end()) {
      // Ownership leaves the sibling list before the node is freed, so its destructors run when
      // that list is already consistent.
      owned = std::move(*it);
      siblings.erase(it);
    }
  } else if (node->scene_) {
    owned = node->scene_->TakeRoot(node);
  }
  owned.reset();
}

void Engine::FlushDestroyed() {
  // Hooks run during teardown may destroy further objects, so this repeats until both queues stay
  // empty. Each queue is moved out before it is walked, since those hooks append to it.
  while (!destroyComponents_.empty() || !destroyNodes_.empty()) {
    auto components = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& ref : components) {
      Component* c = ref.Get();
      if (!c) continue;
      TearDown(*c);
      auto& list = c->node_->components_;
      auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
      if (it != list.end()) {
        auto owned = std::move(*it);
        list.erase(it);
      }
    }
    // When a parent and its child are both queued, freeing the parent frees the child too, and the
    // child's reference then yields null and is skipped.
    auto nodes = std::move(destroyNodes_);
    destroyNodes_.clear();
    for (auto& ref : nodes)
      if (Node* n = ref.Get()) FreeNode(n);
  }
}

namespace {
Routine DestroyLater(Ref<Node> node, float seconds) {
  // The node may be freed during the wait, so the routine holds a Ref and tests it afterwards
  // instead of keeping a plain pointer.
  co_await Wait(seconds);
  if (node) Destroy(node.Get());
}
}  // namespace

void Destroy(Node* node, float seconds) {
  if (!node) return;
  RoutineRunner::Start(DestroyLater(Ref<Node>(node), seconds));
}

}  // namespace platform
