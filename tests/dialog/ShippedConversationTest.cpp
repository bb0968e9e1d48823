// The shipped conversation as content: three parts in the order of the story, options that the
// voice buttons tell apart whatever the recogniser makes of the other one, and timelines whose
// signals frame the lines the way the controller and the characters' step need them, and gestures
// that start and end where their people rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/TextUtils.h"
#include "dialog/InteractiveDialog.h"
#include "platform/animation/Animator.h"
#include "platform/animation/BoundClip.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/audio/WavDecoder.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/math/Math.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/speech/detail/PocketSphinxDecoder.h"

using quillfern::util::TextUtils;
using quillfern::velmora::InteractiveDialog;

namespace {

nlohmann::json ReadJson(const std::string& relative) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR "/content/") + relative);
  return nlohmann::json::parse(in);
}

std::vector<DialogPart> ShippedParts() {
  std::string error;
  auto parts = InteractiveDialog::Decode(ReadJson("Scripts/dialog.json").dump(), error);
  EXPECT_TRUE(parts) << error;
  return parts.value_or(std::vector<DialogPart>{});
}

// The authored comparison of the option buttons of the conversation scene.
struct ButtonSettings {
  std::string comparison;
  int threshold = -1;
};

std::vector<ButtonSettings> OptionButtons() {
  std::vector<ButtonSettings> buttons;
  const nlohmann::json scene = ReadJson("scenes/office-conversation.json");
  for (const auto& root : scene["roots"])
    for (const auto& child : root.value("children", nlohmann::json::array()))
      if (child["name"] == "Options")
        for (const auto& option : child["children"])
          for (const auto& component : option["components"])
            if (component["type"] == "VelVoiceButton")
              buttons.push_back({component["fields"].value("comparisonType", "Exact"),
                                 component["fields"].value("similarityThreshold", 6)});
  return buttons;
}

TEST(ShippedConversation, HasThreePartsWithTheRightAnswerWhereTheStoryPutsIt) {
  const auto parts = ShippedParts();
  ASSERT_EQ(parts.size(), 3u);
  const int right[] = {1, 2, 1};  // welcoming; naming the feeling; asking what would help
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].userOptions.size(), 2u) << "part " << i + 1;
    EXPECT_EQ(parts[i].correctAnswer, right[i]) << "part " << i + 1;
    EXPECT_FALSE(parts[i].explanation.empty()) << "part " << i + 1;
    EXPECT_EQ(parts[i].performer, "Marla");
  }
}

// A button clicks on a phrase within its threshold. Said as written, each option is heard as its
// words without punctuation: that must click its own button with room for misheard words, and
// no phrase may come within the threshold of both options.
TEST(ShippedConversation, EachOptionClicksOnlyItsOwnButtonHoweverItIsHeard) {
  const auto buttons = OptionButtons();
  ASSERT_EQ(buttons.size(), 2u);
  for (const auto& button : buttons) {
    EXPECT_EQ(button.comparison, "Similar");
    EXPECT_EQ(button.threshold, buttons[0].threshold);
  }
  const int threshold = buttons[0].threshold;
  for (const auto& part : ShippedParts()) {
    ASSERT_EQ(part.userOptions.size(), 2u);
    for (size_t own = 0; own < 2; ++own) {
      const std::string& option = part.userOptions[own];
      const std::string& other = part.userOptions[1 - own];
      const std::string heard = platform::speech::detail::NormalizedPhrase(option);
      EXPECT_LE(TextUtils::DamerauLevenshteinDistance(option, heard), threshold - 2) << option;
      EXPECT_GT(TextUtils::DamerauLevenshteinDistance(other, heard), threshold) << option;
      // Within the threshold of one, a phrase is more than the threshold from the other.
      EXPECT_GT(TextUtils::DamerauLevenshteinDistance(option, other), 2 * threshold) << option;
    }
  }
}

// Where a timeline's lines and signals lie, in seconds.
struct Layout {
  std::vector<std::pair<double, double>> lines;        // start and end of every audio item
  std::vector<std::pair<double, std::string>> signals;  // time and method, in time order
};

Layout LayoutOf(const std::string& timelineFile) {
  Layout layout;
  const nlohmann::json timeline = ReadJson(timelineFile);
  for (const auto& track : timeline["fields"]["tracks"]) {
    for (const auto& item : track["items"]) {
      const double start = item["start"].get<double>();
      if (item.contains("method")) layout.signals.emplace_back(start, item["method"].get<std::string>());
      if (!item.contains("audio")) continue;
      auto decoded = platform::WavDecoder::LoadWavFile(std::string(VELMORA_SOURCE_DIR "/content/") + item["audio"].get<std::string>());
      EXPECT_TRUE(decoded.clip) << decoded.error;
      if (decoded.clip) layout.lines.emplace_back(start, start + decoded.clip->LengthSeconds());
    }
  }
  std::sort(layout.signals.begin(), layout.signals.end());
  std::sort(layout.lines.begin(), layout.lines.end());
  return layout;
}

// Her opening line and a part end, then for each further part a start, her line and an end: one
// line between each start and the next end, wholly inside; and a line longer than a sweep, so
// that sweeping its end never goes back over its start.
TEST(ShippedConversation, TheTimelineFramesEachLineWithItsPartSignals) {
  const size_t parts = ShippedParts().size();
  const Layout layout = LayoutOf("timelines/conversation.json");
  ASSERT_EQ(layout.signals.size(), 2 * parts + 1);
  ASSERT_EQ(layout.lines.size(), parts + 1);
  double from = 0.0;
  for (size_t i = 0; i < layout.signals.size(); ++i) {
    const auto& [time, method] = layout.signals[i];
    EXPECT_EQ(method, i % 2 == 0 ? "TimelinePartEnded" : "TimelinePartStarted") << "signal " << i;
    if (i % 2 == 1) {
      from = time;
      continue;
    }
    const auto& [lineStart, lineEnd] = layout.lines[i / 2];
    EXPECT_GE(lineStart, from) << "line " << i / 2;
    EXPECT_LE(lineEnd, time) << "line " << i / 2 << " goes on past its part end";
    // A sweep lasts a little over 3 s of frame time.
    EXPECT_GT(time - from, 3.0 + 0.1) << "the sweep before part end " << i / 2 << " would go back over its start";
  }
}

TEST(ShippedConversation, TheOverheardTimelineEndsItsStepAfterTheLastLine) {
  const Layout layout = LayoutOf("timelines/overheard.json");
  ASSERT_EQ(layout.signals.size(), 1u);
  EXPECT_EQ(layout.signals[0].second, "AnimationEnded");
  ASSERT_EQ(layout.lines.size(), 4u);
  for (size_t i = 1; i < layout.lines.size(); ++i)
    EXPECT_GE(layout.lines[i].first, layout.lines[i - 1].second) << "lines " << i - 1 << " and " << i << " overlap";
  EXPECT_GT(layout.signals[0].first, layout.lines.back().second);
}

// Every node below `root`, with its local placement.
struct Placement {
  platform::Node* node;
  platform::Vec3 position;
  platform::Quat rotation;
};

void Collect(platform::Node& node, std::vector<Placement>& out) {
  out.push_back({&node, node.LocalPosition(), node.LocalRotation()});
  for (const auto& child : node.Children()) Collect(*child, out);
}

// A gesture poses the targets its people follow; a timeline holds a clip's last pose until its
// next clip, so a clip that does not start and end at the authored rest would leave a person
// bent, or make them jump when it begins.
TEST(ShippedConversation, EveryGestureStartsAndEndsWhereItsPeopleRest) {
  platform::LogCapture log;
  platform::ContentErrors errors;
  auto content = platform::Content::Open(VELMORA_SOURCE_DIR "/content", errors);
  ASSERT_TRUE(content && errors.empty());
  int gestures = 0;
  for (const char* sceneName : {"Office", "Office Conversation"}) {
    SCOPED_TRACE(sceneName);
    platform::Engine engine;
    engine.SetSceneSource(content.get());
    int index = -1;
    for (int i = 0; i < content->SceneCount(); ++i)
      if (content->SceneName(i) == sceneName) index = i;
    ASSERT_TRUE(engine.LoadSceneNow(index));
    auto* director = engine.FindFirst<platform::TimelinePlayer>();
    ASSERT_TRUE(director && director->timeline);
    director->Stop();
    for (const auto& track : director->timeline->tracks) {
      if (track.kind != platform::TimelineTrackKind::Animation) continue;
      auto binding = std::find_if(director->bindings.begin(), director->bindings.end(),
                                  [&](const platform::TimelineBinding& b) { return b.track == track.name; });
      ASSERT_NE(binding, director->bindings.end()) << track.name;
      auto* animator = dynamic_cast<platform::Animator*>(binding->target.Get());
      ASSERT_NE(animator, nullptr) << track.name;
      std::vector<Placement> rest;
      Collect(animator->GetNode(), rest);
      for (const auto& item : track.items) {
        ASSERT_TRUE(item.clip) << track.name;
        platform::BoundClip clip(item.clip, animator->GetNode());
        EXPECT_GT(clip.BoundCurveCount(), 0u) << item.clip->AssetPath();
        for (float at : {0.0f, clip.Length()}) {
          clip.Apply(at);
          for (const Placement& p : rest) {
            EXPECT_LT(glm::length(p.node->LocalPosition() - p.position), 1e-4f) << item.clip->AssetPath() << " at " << at << " s moves " << p.node->Name();
            EXPECT_LT(platform::math::Angle(p.node->LocalRotation(), p.rotation), 0.05f) << item.clip->AssetPath() << " at " << at << " s turns " << p.node->Name();
          }
        }
        ++gestures;
      }
    }
  }
  EXPECT_GE(gestures, 10);
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, platform::LogLevel::Warning) << line.text;
}

}  // namespace
