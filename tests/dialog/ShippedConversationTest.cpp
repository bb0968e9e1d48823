// The shipped conversation as content: three parts in the order of the story, and options that
// the voice buttons tell apart, whatever the recogniser makes of the other one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/TextUtils.h"
#include "dialog/InteractiveDialog.h"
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

}  // namespace
