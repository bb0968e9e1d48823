#pragma once
// The engine: one per run (and one per test). It owns the clock, the scenes, the routine
// scheduler and the input state, and drives the frame:
//  1. advance the clock            5. routines waiting for a frame, seconds or a condition
//  2. fixed ticks (+ physics,      5a. animation (systems)
//     fixed-tick routines)         6. OnLateFrame, then the pose phase (posers: IK)
//  3. poll input, main-thread work 7. draw (systems)
//  4. OnFirstFrame, OnFrame        8. end-of-frame routines
// Deferred destruction is flushed after every phase.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/AsyncOperation.h"
#include "platform/input/Input.h"
#include "platform/routine/Scheduler.h"
#include "platform/scene/Scene.h"
#include "platform/time/Time.h"

namespace platform {

/// A service that takes part in the frame (physics, audio output, drawing, devices).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Start of a frame, after the clock advanced.
  virtual void BeginFrame() {}
  /// After each fixed tick's OnFixedTick calls (physics steps here).
  virtual void AfterFixedTick() {}
  /// Input polling phase (device backends feed Input here).
  virtual void PollInput(Input& input) { (void)input; }
  /// After the frame's routines, before OnLateFrame: animation poses the nodes here.
  virtual void Animate() {}
  /// After OnLateFrame: audio mixing clocks, drawing.
  virtual void Draw() {}
  /// After the end-of-frame routines.
  virtual void EndFrame() {}
};

/// Finishes the pose of a skeleton in the frame's pose phase, which runs after the late frame
/// ticks and before drawing (so it sees every target that the frame's code has moved, and what
/// it poses is what is drawn). Full-body IK solvers are posers.
class Poser {
 public:
  virtual ~Poser() = default;
  /// Poses the bones once for this frame.
  virtual void Pose() = 0;
};

/// Builds the scenes of the project's scene list (the content loader implements it).
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual int SceneCount() const = 0;
  virtual std::string SceneName(int index) const = 0;
  /// Fills `scene` with the nodes of scene `index`; false (errors logged) when it cannot load.
  virtual bool BuildScene(int index, Scene& scene) = 0;
};

enum class LoadSceneMode { Single, Additive };

/// A scene load or unload in progress; done at the start of a later frame.
class SceneOperation : public AsyncOperation {
 public:
  /// The scene that was loaded (empty handle for unloads and failures).
  SceneHandle Scene() const { return scene_; }
  /// False when the load failed.
  bool Succeeded() const { return succeeded_; }

 private:
  friend class Engine;
  SceneHandle scene_;
  bool succeeded_ = false;
};

class Engine {
 public:
  /// A new engine, made current. Without a clock, a 72-frames-per-second simulated clock.
  explicit Engine(std::unique_ptr<Clock> clock = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of this run.
  static Engine& Current();
  static bool HasCurrent();

  // Running.
  /// Runs one frame.
  void Step();
  /// Runs `frames` frames.
  void RunFrames(int frames);
  /// Runs frames until `seconds` of game time have passed.
  void RunFor(double seconds);
  /// Runs frames until `done()` or `maxSeconds` of game time; returns whether done() became true.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds);
  /// Asks the application to end; the host loop stops after the current frame.
  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // Time.
  /// Sets the fixed tick rate in ticks per second.
  void SetFixedTickRate(double ticksPerSecond);
  detail::TimeState& TimeState() { return time_; }
  Clock& GetClock() { return *clock_; }

  // Scenes.
  /// Installs the project's scene list (not owned; must outlive the engine's use of it).
  void SetSceneSource(SceneSource* source) { sceneSource_ = source; }
  SceneSource* GetSceneSource() const { return sceneSource_; }
  /// Creates an empty loaded scene; the first scene made becomes the active scene.
  Scene& CreateScene(std::string name, int buildIndex = -1);
  /// Loads scene `index` of the scene list at the start of the next frame.
  std::shared_ptr<SceneOperation> LoadSceneAsync(int index, LoadSceneMode mode);
  /// Same by scene name; a name the scene list does not hold fails with an error naming it.
  std::shared_ptr<SceneOperation> LoadSceneAsync(const std::string& name, LoadSceneMode mode);
  /// Loads at the start of the next frame (no operation to wait on).
  void LoadScene(int index, LoadSceneMode mode = LoadSceneMode::Single) { LoadSceneAsync(index, mode); }
  /// Unloads a loaded scene at the start of the next frame (its nodes are destroyed).
  std::shared_ptr<SceneOperation> UnloadSceneAsync(SceneHandle scene);
  /// Loads scene `index` at once (start-up and tests); false when it failed.
  bool LoadSceneNow(int index, LoadSceneMode mode = LoadSceneMode::Single);
  /// The scene new root nodes go to.
  Scene* ActiveScene() const;
  bool SetActiveScene(SceneHandle scene);
  Scene* FindScene(SceneHandle handle) const;
  Scene* FindSceneByName(const std::string& name) const;
  const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes_; }
  /// True while scene loads or unloads are waiting.
  bool HasPendingSceneWork() const { return !sceneQueue_.empty(); }

  // Lookups over the loaded scenes (active nodes only, destroyed ones excluded).
  Node* FindWithTag(const std::string& tag) const;
  std::vector<Node*> FindAllWithTag(const std::string& tag) const;
  /// First active node with this name, depth first over the scenes' roots.
  Node* FindByName(const std::string& name) const;
  /// First active component of type T (or derived) in the loaded scenes.
  template <class T>
  T* FindFirst() const {
    T* found = nullptr;
    VisitActive([&](Node& n) {
      found = n.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  /// Calls `visit` for every active node depth first until it returns false.
  void VisitActive(const std::function<bool(Node&)>& visit) const;

  // Services.
  Input& GetInput() { return input_; }
  detail::Scheduler& Scheduler() { return scheduler_; }
  /// Adds a system (not owned); systems run in the order added.
  void AddSystem(EngineSystem* system);
  void RemoveSystem(EngineSystem* system);
  /// The engine's one system of type T, made and added on first use and freed after the scenes
  /// when the engine ends: runtime services that components join by themselves (animation).
  template <class T>
  T& OwnedSystem() {
    for (auto& system : ownedSystems_)
      if (auto* t = dynamic_cast<T*>(system.get())) return *t;
    auto made = std::make_unique<T>();
    T& ref = *made;
    ownedSystems_.push_back(std::move(made));
    AddSystem(&ref);
    return ref;
  }
  /// Adds a poser (not owned) to the pose phase; posers run in the order added.
  void AddPoser(Poser* poser);
  /// Removes a poser; safe inside the pose phase.
  void RemovePoser(Poser* poser);
  /// Number of components registered with the engine (benchmarks, tests).
  size_t ComponentCount() const;

  // Used by Node, Component and Destroy.
  void Register(Component* component);
  void Unregister(Component* component);
  void QueueFirstFrame(Component* component);
  void QueueDestroy(Node* node);
  void QueueDestroy(Component* component);
  /// Frees what was destroyed during the current phase.
  void FlushDestroyed();

 private:
  struct SceneWork {
    enum { Load, Unload } kind;
    int index;
    LoadSceneMode mode;
    SceneHandle unload;
    std::shared_ptr<SceneOperation> op;
  };
  void RunSceneWork();
  bool DoLoad(int index, LoadSceneMode mode, SceneHandle* loaded);
  void DoUnload(Scene* scene);
  void FreeNode(Node* node);
  void TearDown(Node& node);
  void TearDown(Component& component);
  void RunFirstFrames();
  void CompactLive();
  void DropFixedTime();

  std::unique_ptr<Clock> clock_;
  detail::TimeState time_;
  detail::TimeState* previousTime_;
  detail::Scheduler scheduler_;
  detail::Scheduler* previousScheduler_;
  Engine* previousEngine_;
  Input input_;
  SceneSource* sceneSource_ = nullptr;
  std::vector<std::unique_ptr<Scene>> scenes_;
  int activeScene_ = 0;  // scene id
  int nextSceneId_ = 1;
  std::vector<SceneWork> sceneQueue_;
  std::vector<Component*> live_;
  bool liveDirty_ = false;
  std::vector<Component*> firstFrame_;
  std::vector<Ref<Node>> destroyNodes_;
  std::vector<Ref<Component>> destroyComponents_;
  std::vector<EngineSystem*> systems_;
  std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
  std::vector<Poser*> posers_;  // null entries: removed during the pose phase
  std::uint64_t fixedTicks_ = 0;
  bool fixedTimeDropped_ = false;  // warned once
  bool quitRequested_ = false;
  bool tearingDown_ = false;
};

}  // namespace platform
