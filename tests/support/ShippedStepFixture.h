#pragma once
// Plays shipped step templates in a copy of the shipped content folder (start scene, services,
// word lists, materials), so that tests meet the steps as the trainee does and can still break
// one file of the copy. The scenario holds the given templates with the default scenario's
// thresholds; tests set the answer's figures before the first step starts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow/Scenario.h"
#include "flow/SequenceManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/xr/StereoDevice.h"
#include "support/TempFolder.h"

namespace testing_support {

struct ShippedStepFixture : ::testing::Test {
  TempFolder folder;
  std::unique_ptr<platform::Engine> engine;
  platform::AudioHeadlessOutput audioOutput;
  std::unique_ptr<platform::StereoDevice> stereo;
  std::unique_ptr<platform::Content> content;
  platform::LogCapture log;

  ShippedStepFixture();
  ~ShippedStepFixture() override;

  /// The JSON of a file of the copy.
  nlohmann::json ReadJson(const std::string& relative) const;
  /// Writes `json` to a file of the copy.
  void WriteJson(const std::string& relative, const nlohmann::json& json) const;
  /// Plays a scenario of these templates (content paths), with the default scenario's thresholds
  /// and `figures` applied to the record before the scene loads; returns once the first step has
  /// been made, before its first frame.
  void Play(const std::vector<std::string>& templates, const std::function<void(quillfern::velmora::Scenario&)>& figures = {});
  /// Chooses the avatar whose button id is `id`, as its choice button does (after Play).
  void ChooseAvatar(const std::string& id);
  /// Runs frames for `seconds` of game time.
  void RunFor(double seconds) { engine->RunFor(seconds); }
  /// Runs frames until `done` (at most `maxSeconds`); fails the test when it never happens.
  void RunUntil(const std::function<bool()>& done, double maxSeconds = 30.0);
  /// Game time now, seconds.
  double Now() const { return engine->TimeState().gameTime; }

  quillfern::velmora::SequenceManager* Manager() const;
  quillfern::velmora::Scenario& ActiveScenario() const;
  /// The current step's root node (fails the test when there is none).
  platform::Node& Step() const;
  /// The node at `path` below the current step's root (fails the test when there is none).
  platform::Node& At(const std::string& path) const;
  /// Clicks the button at `path` below the current step's root, as a press of any kind does.
  void Click(const std::string& path) const;
  /// The step component of type T on the current step's root.
  template <class T>
  T& StepAs() const {
    T* step = Step().GetComponent<T>();
    EXPECT_TRUE(step) << "the current step is not a " << typeid(T).name();
    return *step;
  }
  /// Analytics events called `name` logged since the fixture was made, in order.
  std::vector<platform::Analytics::Params> Events(const std::string& name) const;
};

}  // namespace testing_support
