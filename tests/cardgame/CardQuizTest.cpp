// The card quiz step on a small content folder: the buttons it makes and reuses, what a wrong
// and a right answer do, the order of the statements, the greyed answered cards, the end, and
// answers spoken through the recogniser's phrase event.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cardgame/CardGameSequence.h"
#include "cardgame/VelmoraCsvLoader.h"
#include "flow/SequenceManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/random/Random.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/ui/WorldText.h"
#include "presentation/AudioManager.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "support/TempFolder.h"
#include "voice/SpeechRecognitionManager.h"
#include "voice/VelVoiceButton.h"

namespace {

using quillfern::velmora::CardGameSequence;
using quillfern::velmora::VelVoiceButton;

const platform::Color kFace{0.2f, 0.4f, 0.6f, 1.0f};

// The quiz fills in the empty Label with a card's behaviour, which is how Button finds it later.
// Greyed reads the sprite, the label, the collider and the voice button, so all four have to stay
// in this template.
const char* kAnswerTemplate = R"({"root": {"name": "Answer", "components": [
  {"type": "BoxCollider", "fields": {"size": [0.4, 0.1, 0.02]}},
  {"type": "VelVoiceButton", "fields": {"comparisonType": "Similar", "similarityThreshold": 1}}],
  "children": [
    {"name": "Face", "components": [{"type": "SpriteRenderer", "fields": {"color": [0.2, 0.4, 0.6, 1]}}]},
    {"name": "Label", "components": [{"type": "WorldText", "fields": {"text": ""}}]}]}})";

// This has no "root" wrapper because QuizTemplate inserts it as a child of a slot. Its label
// matches no card's behaviour, so a test can see whether the quiz overwrote it.
const char* kPremadeButton = R"({"name": "Premade", "components": [
  {"type": "BoxCollider", "fields": {"size": [0.4, 0.1, 0.02]}}, {"type": "VelVoiceButton"}],
  "children": [{"name": "Face", "components": [{"type": "SpriteRenderer"}]},
               {"name": "Label", "components": [{"type": "WorldText", "fields": {"text": "Made by hand"}}]}]})";

// The quiz step with `slots` slots; `premadeInSlot` (1-based, 0 for none) already holds a button.
std::string QuizTemplate(int slots, int premadeInSlot) {
  std::string slotNodes, slotRefs;
  for (int i = 1; i <= slots; ++i) {
    const std::string name = "Slot " + std::to_string(i);
    // Each pass adds a slot node and the reference to it, and the two must use the same name. For
    // two slots the references become "#Quiz/Slots/Slot 1", "#Quiz/Slots/Slot 2".
    slotNodes += (i > 1 ? ", " : "") + std::string(R"({"name": ")") + name + "\"" +
                 (i == premadeInSlot ? std::string(R"(, "children": [)") + kPremadeButton + "]" : "") + "}";
    slotRefs += (i > 1 ? ", " : "") + std::string("\"#Quiz/Slots/") + name + "\"";
  }
  // Question Panel and Well Done start inactive, so finding them active later shows that the step
  // switched them on. The "#Quiz/..." references follow the node names below, so renaming a node
  // means changing both places.
  return R"({"root": {"name": "Quiz", "components": [{"type": "CardGameSequence", "fields": {
      "analyticsName": "card_quiz",
      "questionText": "#Quiz/Question Panel/Question:WorldText",
      "gameDescriptionText": "#Quiz/Instruction:WorldText",
      "answerButtonTemplate": "templates/answer.json",
      "explanationCardPositions": [)" + slotRefs + R"(],
      "questionAnimator": "#Quiz/Question Panel:Animator",
      "endgameText": "#Quiz/Well Done"}}],
    "children": [
      {"name": "Instruction", "components": [{"type": "WorldText", "fields": {"text": "Match them."}}]},
      {"name": "Question Panel", "active": false, "components": [{"type": "Animator"}],
       "children": [{"name": "Question", "components": [{"type": "WorldText"}]}]},
      {"name": "Slots", "children": [)" + slotNodes + R"(]},
      {"name": "Well Done", "active": false}]}})";
}

// The rows are in the order the statements are expected. The second behaviour holds a comma, which
// exercises quoting in the file and, in the voice test, a phrase spoken without punctuation.
const char* kThreeCards =
    "Id,Behaviour,Explanation\n"
    "1,Ask an open question,First statement\n"
    "2,\"Nod, and keep listening\",Second statement\n"
    "3,Use her name,Third statement\n";

// The raw pointers refer to components owned by their nodes in the scene. The quiz pointer stays
// null until Start has instantiated the step.
struct CardQuiz : ::testing::Test {
  testing_support::TempFolder content, data;
  platform::LogCapture log;
  platform::Engine engine;
  platform::AudioHeadlessOutput output;
  platform::Scene& scene = engine.CreateScene("Test");
  std::unique_ptr<platform::Content> files;
  quillfern::voice::SpeechRecognitionManager* recogniser = nullptr;
  quillfern::velmora::VelmoraAudioLibrary* library = nullptr;
  CardGameSequence* quiz = nullptr;

  CardQuiz() {
    platform::Paths::SetContentFolder(content.Path());
    platform::Paths::SetDataFolder(data.Path());
    platform::Analytics::SetSinkPath(data.Path() + "/analytics.jsonl");
    // Recorded analytics are shared by the whole process, so events left by an earlier test are
    // dropped here.
    platform::Analytics::ClearRecorded();
    engine.AddSystem(&output);
    content.Write("project.json", R"({"scenes": [{"name": "Test", "file": "scenes/test.json"}], "fixedTickRate": 50})");
    content.Write("scenes/test.json", R"({"roots": []})");
    content.Write("templates/answer.json", kAnswerTemplate);
    // The sequence manager, audio services and recogniser are all in the scene before Start
    // creates the step that works with them.
    scene.CreateRoot("Sequence Manager").AddComponent<quillfern::velmora::SequenceManager>();
    platform::Node& services = scene.CreateRoot("Services");
    services.AddComponent<quillfern::audio::AudioManager>();
    library = &services.AddComponent<quillfern::velmora::VelmoraAudioLibrary>();
    // Two separate clips let the tests tell from the pointer on a button which of them the quiz
    // assigned.
    library->cardButtonCorrect = platform::AudioClip::Create("right", 2205, 1, 22050);
    library->cardButtonWrong = platform::AudioClip::Create("wrong", 2205, 1, 22050);
    // The recogniser stays disabled: tests raise its phrase event as the speech service would.
    recogniser = &scene.CreateRoot("Recogniser").AddComponent<quillfern::voice::SpeechRecognitionManager>();
    recogniser->SetEnabled(false);
  }

  // Writes the cards and the step, makes the loader and the step, and runs until the buttons are up.
  void Start(const std::string& cards, int slots, int premadeInSlot = 0, bool withLoader = true) {
    // Both files have to be on disk before the content folder is opened and the loader made. The
    // helper returns void because the ASSERT macros need that.
    content.Write("CardGame/Cards.csv", cards);
    content.Write("templates/quiz.json", QuizTemplate(slots, premadeInSlot));
    platform::ContentErrors errors;
    files = platform::Content::Open(content.Path(), errors);
    ASSERT_TRUE(files && errors.empty()) << (errors.empty() ? "" : errors[0].ToString());
    if (withLoader) scene.CreateRoot("Card Loader").AddComponent<VelmoraCsvLoader>();
    auto tmpl = files->LoadTemplate("templates/quiz.json", errors);
    ASSERT_TRUE(tmpl && errors.empty()) << (errors.empty() ? "" : errors[0].ToString());
    platform::Node* step = files->Instantiate(*tmpl, nullptr);
    ASSERT_NE(step, nullptr);
    quiz = step->GetComponent<CardGameSequence>();
    // The second condition covers a step that ends without asking anything, as with too few slots.
    // With no cards neither comes true, and the run uses up its full 10 seconds.
    engine.RunUntil([&] { return quiz->CurrentQuestion() != nullptr || quiz->IsEnded(); }, 10.0);
  }

  // Slots count from 1, as in QuizTemplate. The result of Find is dereferenced, so i must not
  // exceed the number of slots given to Start.
  platform::Node& Slot(int i) const { return *quiz->GetNode().Find("Slots/Slot " + std::to_string(i)); }
  // The button showing `behaviour`.
  platform::Node* Button(const std::string& behaviour) const {
    // The search goes by label text, not by slot, because the shuffle decides where a card lands.
    // A premade button keeps its own text, so it is not found under its card's behaviour.
    for (const auto& slot : quiz->GetNode().Find("Slots")->Children())
      for (const auto& child : slot->Children())
        if (auto* label = child->GetComponentInChildren<platform::WorldText>(true); label && label->text == behaviour)
          return child.get();
    return nullptr;
  }
  // For behaviours whose button is known to exist, since the pointer is dereferenced after the
  // check.
  VelVoiceButton& Voice(const std::string& behaviour) const {
    platform::Node* button = Button(behaviour);
    EXPECT_NE(button, nullptr) << behaviour;
    return *button->GetComponent<VelVoiceButton>();
  }
  std::string Question() const {
    return quiz->GetNode().Find("Question Panel/Question")->GetComponent<platform::WorldText>()->text;
  }
  std::string Instruction() const { return quiz->GetNode().Find("Instruction")->GetComponent<platform::WorldText>()->text; }
  // True only when both colours have changed and both the collider and the voice button are off. A
  // false result therefore does not mean the button still works: the last answered one is disabled
  // but not greyed.
  bool Greyed(const std::string& behaviour) const {
    platform::Node* button = Button(behaviour);
    const auto* sprite = button->GetComponentInChildren<platform::SpriteRenderer>(true);
    const auto* label = button->GetComponentInChildren<platform::WorldText>(true);
    const bool grey = sprite->color == platform::Color(0, 0, 0, 0.3f) && label->color == platform::Color(0.5f, 0.5f, 0.5f, 1);
    const bool off = !button->GetComponent<platform::BoxCollider>()->Enabled() && !button->GetComponent<VelVoiceButton>()->Enabled();
    return grey && off;
  }
  int Buttons() const {
    int n = 0;
    // Counts every child of every slot, so a premade button counts as well, and a second button
    // put into an occupied slot would show up.
    for (const auto& slot : quiz->GetNode().Find("Slots")->Children()) n += int(slot->ChildCount());
    return n;
  }
  // Answers the current statement with `behaviour` and runs past the pause that follows.
  void AnswerAndWait(const std::string& behaviour) {
    Voice(behaviour).Clicked();
    // The extra tenth of a second carries the run past the moment the quiz advances, so the next
    // statement is already showing on return.
    engine.RunFor(CardGameSequence::ADVANCE_SECONDS + 0.1);
  }
};

TEST_F(CardQuiz, ThreeCardsMakeThreeButtonsOnceAndTheAnsweredOneGreysWithTheNewInstruction) {
  Start(kThreeCards, 3);
  ASSERT_EQ(Buttons(), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Slot(i).ChildCount(), 1u) << i;
  EXPECT_EQ(Instruction(), "Match them.");  // the first statement keeps the authored instruction
  EXPECT_TRUE(quiz->GetNode().Find("Question Panel")->ActiveSelf());
  // The pointer is kept to compare after the answer: finding the same node again shows that the
  // button was kept and not rebuilt for the second statement.
  platform::Node* first = Button("Ask an open question");
  ASSERT_NE(first, nullptr);
  AnswerAndWait("Ask an open question");
  EXPECT_EQ(Buttons(), 3);
  EXPECT_EQ(Button("Ask an open question"), first);
  EXPECT_TRUE(Greyed("Ask an open question"));
  EXPECT_FALSE(Greyed("Nod, and keep listening"));
  EXPECT_FALSE(Greyed("Use her name"));
  EXPECT_EQ(Instruction(), "Select the appropriate option to fill in the gaps.");
  EXPECT_EQ(Question(), "Second statement");
}

TEST_F(CardQuiz, AfterTheLastAnswerNoButtonGreysAndItKeepsItsCorrectState) {
  Start(kThreeCards, 3);
  AnswerAndWait("Ask an open question");
  AnswerAndWait("Nod, and keep listening");
  Voice("Use her name").Clicked();
  // Greying happens when the next statement comes up, and after the last answer there is none. The
  // button is therefore disabled but keeps its correct animation and clip.
  engine.RunFor(CardGameSequence::ADVANCE_SECONDS + 0.5);
  EXPECT_FALSE(Greyed("Use her name"));
  const VelVoiceButton& last = Voice("Use her name");
  EXPECT_FALSE(last.Enabled());
  EXPECT_EQ(last.animationName, "CardItemCorrect");
  EXPECT_TRUE(last.shouldPlayAnimationOnTrigger);
  EXPECT_EQ(last.clip, library->cardButtonCorrect);
  EXPECT_FALSE(quiz->GetNode().Find("Question Panel/Question")->ActiveSelf());
  EXPECT_FALSE(quiz->GetNode().Find("Well Done")->ActiveSelf());
  // The ending is checked in stages after the pause. Half a second on, the question is hidden and
  // Well Done is still off. At 1.5 seconds Well Done is showing, and by 4.5 seconds the completion
  // line has been logged.
  engine.RunFor(1.0);
  EXPECT_TRUE(quiz->GetNode().Find("Well Done")->ActiveSelf());
  EXPECT_FALSE(log.Contains("Card Game Complete!"));
  engine.RunFor(3.0);
  EXPECT_TRUE(log.Contains("Card Game Complete!"));
  engine.RunUntil([&] { return quiz->IsEnded(); }, 5.0);
  EXPECT_TRUE(quiz->IsEnded());
}

TEST_F(CardQuiz, ASlotThatHoldsAButtonIsReusedWithItsOwnText) {
  Start(kThreeCards, 3, 2);
  ASSERT_EQ(Slot(2).ChildCount(), 1u);
  platform::Node* premade = Slot(2).Child(0);
  EXPECT_EQ(premade->Name(), "Premade");
  EXPECT_EQ(premade->GetComponentInChildren<platform::WorldText>(true)->text, "Made by hand");
  // It is wired for the card of its slot: it listens for that card's behaviour.
  const std::string phrase = premade->GetComponent<VelVoiceButton>()->activationPhrase;
  // The shuffle decides which card belongs to slot 2, so the test accepts any of the three
  // behaviours.
  EXPECT_NE(std::set<std::string>({"Ask an open question", "Nod, and keep listening", "Use her name"}).count(phrase), 0u)
      << phrase;
  EXPECT_EQ(Button(phrase), nullptr);  // no button was made for that card
  // Two buttons made from the template and the premade one add up to three.
  EXPECT_EQ(Buttons(), 3);
}

TEST_F(CardQuiz, AWrongAnswerKeepsTheQuestionAndTheRightOneAdvancesItTwoAndAHalfSecondsLater) {
  Start(kThreeCards, 3);
  // This reference is used again at the end of the test, which works because the quiz keeps its
  // buttons from one statement to the next.
  VelVoiceButton& wrong = Voice("Use her name");
  wrong.Clicked();
  EXPECT_EQ(wrong.animationName, "CardItemWrong");
  EXPECT_TRUE(wrong.shouldPlayAnimationOnTrigger);
  EXPECT_EQ(wrong.clip, library->cardButtonWrong);
  EXPECT_TRUE(wrong.Enabled());
  // Five seconds is twice the pause after a right answer, so a wrong answer that advanced the quiz
  // would show here.
  engine.RunFor(5.0);
  EXPECT_EQ(Question(), "First statement");
  Voice("Ask an open question").Clicked();
  // The two runs bracket the 2.5 second pause: at 2.4 the old statement is still up and nothing is
  // greyed, and at 2.6 both have changed.
  engine.RunFor(2.4);
  EXPECT_EQ(Question(), "First statement");
  EXPECT_FALSE(Greyed("Ask an open question"));
  engine.RunFor(0.2);
  EXPECT_EQ(Question(), "Second statement");
  EXPECT_TRUE(Greyed("Ask an open question"));
  // The button chosen wrongly can still be chosen, and is right for its own statement later.
  AnswerAndWait("Nod, and keep listening");
  Voice("Use her name").Clicked();
  EXPECT_EQ(wrong.animationName, "CardItemCorrect");
}

TEST_F(CardQuiz, StatementsComeInFileOrderWhateverTheShuffle) {
  std::set<std::vector<std::string>> arrangements;
  for (std::uint64_t seed : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(seed);
    // The seed has to be set before Start, because the buttons are shuffled and placed while it
    // runs.
    platform::Random::Seed(seed);
    Start(kThreeCards, 3);
    std::vector<std::string> arrangement;
    for (int i = 1; i <= 3; ++i) arrangement.push_back(Slot(i).Child(0)->Name());
    arrangements.insert(arrangement);
    std::vector<std::string> asked;
    for (const char* behaviour : {"Ask an open question", "Nod, and keep listening", "Use her name"}) {
      // The statement is read before it is answered, since AnswerAndWait returns with the next one
      // showing.
      asked.push_back(Question());
      AnswerAndWait(behaviour);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"First statement", "Second statement", "Third statement"}));
    // The old step is removed and the engine stepped before the next round, which creates another
    // node named Quiz with the same paths beneath it.
    platform::Destroy(&quiz->GetNode());
    engine.Step();
  }
  // If all six seeds gave one arrangement, the order check above would say nothing about
  // shuffling. Two different arrangements are enough.
  EXPECT_GT(arrangements.size(), 1u) << "the buttons were never shuffled";
}

TEST_F(CardQuiz, SpokenBehavioursAnswerThroughTheVoiceButtons) {
  Start(kThreeCards, 3);
  engine.Step();  // buttons tell the recogniser their phrases at their next frame
  auto expected = recogniser->ExpectedPhrases();
  // The phrases are sorted because the order in which the buttons register them depends on the
  // shuffle.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, (std::vector<std::string>{"Ask an open question", "Nod, and keep listening", "Use her name"}));
  // The phrase is in lower case while the card has a capital, so this also shows that case does
  // not matter. A wrong spoken answer ends in the same state as a wrong click.
  recogniser->PhraseCompletedEvent.Invoke("use her name");  // wrong for the first statement
  engine.RunFor(1.0);
  EXPECT_EQ(Question(), "First statement");
  EXPECT_EQ(Voice("Use her name").animationName, "CardItemWrong");
  recogniser->PhraseCompletedEvent.Invoke("ask an open question");
  engine.RunFor(CardGameSequence::ADVANCE_SECONDS + 0.1);
  // The recogniser writes no punctuation; one word edit away still clicks.
  recogniser->PhraseCompletedEvent.Invoke("nod and keep listening");
  engine.RunFor(CardGameSequence::ADVANCE_SECONDS + 0.1);
  EXPECT_EQ(Question(), "Third statement");
  EXPECT_EQ(quiz->AnsweredCards().size(), 2u);
  // Answered buttons stop listening.
  EXPECT_EQ(recogniser->ExpectedPhrases(), std::vector<std::string>{"Use her name"});
}

TEST_F(CardQuiz, MoreCardsThanSlotsEndsTheStepWithAnError) {
  Start(kThreeCards, 2);
  // Start may already have returned because the step ended, in which case this run has nothing
  // left to wait for.
  engine.RunUntil([&] { return quiz->IsEnded(); }, 5.0);
  EXPECT_TRUE(quiz->IsEnded());
  EXPECT_TRUE(log.ContainsFragment("CardGameSequence.Timeline: 3 cards but 2 slots. Not enough positions provided!"));
  // Two of the three cards would have fitted, yet no slot is filled: a mismatch gives no partial
  // quiz.
  EXPECT_EQ(Buttons(), 0);
}

TEST_F(CardQuiz, WithoutCardsTheStepWaitsToBeSkipped) {
  // A file with only a header loads as an empty list without an error, so the step sees no cards
  // rather than a failed load.
  Start("Id,Behaviour,Explanation\n", 3);
  // Start has already used its own 10 seconds waiting for a question, so the step has been idle
  // for 20 seconds of engine time when it is checked.
  engine.RunFor(10.0);
  EXPECT_FALSE(quiz->IsEnded());
  EXPECT_EQ(Buttons(), 0);
  EXPECT_EQ(quiz->CurrentQuestion(), nullptr);
}

}  // namespace
