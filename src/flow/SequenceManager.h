#pragma once
// Plays a scenario's steps one at a time: instantiates a step template under the holder, waits
// for the step to report its end, and one second later replaces it with the next one.
#include <memory>
#include <vector>

#include "core/Singleton.h"
#include "platform/core/Event.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Node.h"
#include "vr/RigPlacementSource.h"

namespace platform {
class GazePointer;
class Template;
}  // namespace platform

namespace quillfern::velmora {

class FennickScreenFade;
class Scenario;

/// Raised after each rig positioning.
using PositionUpdated = platform::Event<>;

class SequenceManager : public core::Singleton<SequenceManager>, public vr::RigPlacementSource {
 public:
  /// Seconds between a step's end and the next step.
  static constexpr float SECONDS_BETWEEN_SEQUENCES = 1.0f;

  /// The view fade used by every step's intro and outro.
  platform::Ref<FennickScreenFade> screenFade;
  /// Parent of the instantiated step templates.
  platform::Ref<platform::Node> sequencesHolder;
  /// Position of the current step in `sequences`; -1 before the first.
  int index = -1;
  /// The active scenario's step templates.
  std::vector<std::shared_ptr<platform::Template>> sequences;
  /// Position of the step that "try again" returns to.
  int TryAgainSequenceIndex = 0;
  /// Raised after each rig positioning; authored bindings and the hand-held view listen.
  PositionUpdated PositionUpdatedEvent;
  /// Raised when the current step reports its end, before the next one is loaded (run reports).
  platform::Event<> SequenceEndedEvent;

  /// Root node of the instantiated current step, or nullptr.
  platform::Node* currentSequence() const { return current.Get(); }

  /// Discards the current step and plays `scenario` from its first template after 1 second.
  void StartScenario(const Scenario& scenario);
  /// Destroys the current step's node and rewinds to before the first step.
  void ClearAll();
  /// A step has started: the gaze pointer is switched on.
  virtual void SequenceStarted();
  /// The current step has ended: gaze pointer off, brief index on for a brief step, next step in 1 second.
  virtual void SequenceEnded();
  /// Makes the step at TryAgainSequenceIndex the next one loaded and the next brief Briefs[1];
  /// the current step still has to end.
  void GoToRecordingSequence();
  /// Raises PositionUpdatedEvent.
  void PositionWasUpdated();
  /// PositionUpdatedEvent, for the rig's views.
  platform::Event<>& RigPlacedEvent() override { return PositionUpdatedEvent; }

 protected:
  /// Finds the gaze pointer.
  void OnCreate() override;

 private:
  platform::Routine LoadNextSequence();
  void InstantiateCurrent();
  bool CurrentIsBriefStep() const;

  platform::Ref<platform::Node> current;
  platform::Ref<platform::GazePointer> reticlePointer;
};

}  // namespace quillfern::velmora
