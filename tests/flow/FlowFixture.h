#pragma once
// A small content folder with the start scene of the flow (scenario manager, services, neutral
// environment, rig with camera and gaze pointer) and a scenario of probe steps that journal
// their hooks. Tests write the steps they need, start the scene and step simulated frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "flow/Sequence.h"
#include "flow/SequenceManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "support/RecordingComponent.h"
#include "support/TempFolder.h"
#include "vr/PlatformSpecificUI.h"

namespace flow_test {

/// A step that journals its hooks; its Timeline lasts `timelineSeconds`, or forever with `holdForever`.
class ProbeSequence : public quillfern::velmora::Sequence {
 public:
  static inline testing_support::Journal* journal = nullptr;
  float timelineSeconds = 0.0f;
  bool holdForever = false;
  platform::Ref<platform::Node> single;
  std::vector<platform::Ref<platform::Node>> many;
  platform::Ref<platform::Node> hidden;

  void CallUpdatePosition() { UpdatePosition(); }
  void SetSwitcher(quillfern::velmora::PlatformSpecificUI* ui) { psui = ui; }
  bool Started() const { return sequenceStarted; }

 protected:
  void OnSkip() override { Note("OnSkip"); }
  void BeforeTimelineStart() override { Note("BeforeTimelineStart"); }
  void AfterTimelineEnd() override { Note("AfterTimelineEnd"); }
  platform::Routine Timeline() override;
  void SequenceStarted() override {
    Note("SequenceStarted");
    Sequence::SequenceStarted();
  }
  void SequenceEnded() override {
    Note("SequenceEnded");
    Sequence::SequenceEnded();
  }
  void Note(const std::string& what) {
    if (journal) journal->Add(GetNode().Name() + "." + what);
  }
};

/// A step type below the probe: it inherits the probe's private field, which the swap skips.
class ProbeChildSequence : public ProbeSequence {};

/// The analytics events whose names start with `prefix`, each as "name sequence_name", in order.
std::vector<std::string> EventNames(const std::string& prefix = "sequence_");

struct FlowFixture : ::testing::Test {
  testing_support::Journal journal;
  testing_support::TempFolder folder;
  std::unique_ptr<platform::Engine> engine;
  std::unique_ptr<platform::Content> content;
  platform::AudioHeadlessOutput audioOutput;

  FlowFixture();
  ~FlowFixture() override;

  /// Writes templates/<file>.json: a root node `name` with a ProbeSequence of `fieldsJson` (an
  /// object's inner text, may be empty).
  void WriteStep(const std::string& file, const std::string& name, const std::string& fieldsJson = "");
  /// Writes templates/<file>.json holding `rootJson` (a node object) as its root.
  void WriteTemplate(const std::string& file, const std::string& rootJson);
  /// Writes project.json with the start scene followed by `extraScenes` (entries of the list).
  void WriteProject(const std::string& extraScenes);
  /// Writes a mono 16-bit WAV of `seconds` of a quiet tone at 22050 Hz to `relative`.
  void WriteWav(const std::string& relative, double seconds);
  /// Writes scenarios/test.json with these step files (names given to WriteStep) and extra fields.
  void WriteScenario(const std::vector<std::string>& stepFiles, const std::string& extraFields = "");
  /// Opens the content and loads the start scene (a scenario must have been written).
  void Start();
  /// Runs frames for `seconds` of game time.
  void RunFor(double seconds) { engine->RunFor(seconds); }
  /// Runs frames until `done` (at most `maxSeconds`); fails the test when it never happens.
  void RunUntil(const std::function<bool()>& done, double maxSeconds = 30.0);
  /// Game time now.
  double Now() const { return engine->TimeState().gameTime; }

  quillfern::velmora::SequenceManager* Manager() const;
  quillfern::velmora::Scenario* ActiveScenario() const;
  /// The probe on the current step's root, or nullptr.
  ProbeSequence* CurrentProbe() const;
  /// Name of the current step's node, or "".
  std::string CurrentName() const;
  /// Journal lines so far, then forgets them.
  std::vector<std::string> Take();
};

}  // namespace flow_test
