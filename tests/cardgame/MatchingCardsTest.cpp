// The hand-held card variant: a hand carries a behaviour card onto a statement card; cards of
// the same quiz card connect (green labels, fixed in place, no longer grabbable), others and a
// card's own body do not.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cardgame/Card.h"
#include "cardgame/CardData.h"
#include "cardgame/ChildTrigger.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/WorldText.h"
#include "platform/xr/Grabbable.h"

namespace {

using platform::Vec3;

// Carries one card onto another with a hand in a running engine and checks which pairs lock
// together. QuizCard parses a comma-separated row into card data, MakeCard builds a card's node
// tree around it, and the parameterized test sends each MatchCase through the same journey. The
// fixture's engine, physics world and scene serve both cards and the hand, and each placing of the
// hand is followed by a short run before anything is checked. The last test calls Trigger directly
// on cards that were given no data.
std::shared_ptr<const CardData> QuizCard(const std::string& id, const std::string& behaviour, const std::string& explanation) {
  auto card = std::make_shared<CardData>();
  // Maps column names to positions, so the row built below must keep the order id, behaviour,
  // explanation. The texts are joined without quotes and should hold no comma.
  card->header = std::make_shared<const CardData::HeaderMap>(CardData::HeaderMap{{"Id", 0}, {"Behaviour", 1}, {"Explanation", 2}});
  std::string error;
  // An id that is no number must still load: the "three" case passes through here and expects no
  // error.
  EXPECT_TRUE(card->LoadData(id + "," + behaviour + "," + explanation, error)) << error;
  return card;
}

struct MatchCase {
  const char* name;
  std::string behaviourId, explanationId;
  bool connects;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in MatchCase's namespace;
// failures then show the case's name instead of raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class MatchingCards : public ::testing::TestWithParam<MatchCase> {
 protected:
  // Declared first because the world and the scene are built from it, and members are destroyed in
  // reverse order.
  platform::Engine engine;
  platform::PhysicsWorld world{engine};
  platform::Scene& scene = engine.CreateScene("Test");

  // A card at `at`: a solid body that a hand can pick up, and a slightly larger trigger volume.
  Card& MakeCard(const std::string& name, Vec3 at, Card::Type type, std::shared_ptr<const CardData> data) {
    platform::Node& node = scene.CreateRoot(name);
    node.SetPosition(at);
    node.AddComponent<platform::BoxCollider>().size = Vec3(0.2f, 0.3f, 0.02f);
    node.AddComponent<platform::RigidBody>().isKinematic = false;
    node.AddComponent<platform::Grabbable>();
    platform::Node& volume = node.CreateChild("Volume");
    auto& trigger = volume.AddComponent<platform::BoxCollider>();
    // Reaches 0.02 past the body on each side, (0.24 - 0.2) / 2, and 0.04 in front and behind, so
    // a card's trigger overlaps its own body from the start.
    trigger.size = Vec3(0.24f, 0.34f, 0.1f);
    trigger.isTrigger = true;
    volume.AddComponent<ChildTrigger>();
    Card& card = node.AddComponent<Card>();
    // The label has to be in place before SetData, since the test reads the card's text from it
    // with no frame run in between.
    card.label = &node.CreateChild("Label").AddComponent<platform::WorldText>();
    card.SetData(type, std::move(data));
    return card;
  }
};

TEST_P(MatchingCards, ConnectOnlyTheTwoSidesOfOneQuizCard) {
  const MatchCase& c = GetParam();
  Card& behaviour = MakeCard("Behaviour Card", {0, 1, 0}, Card::Type::Behaviour, QuizCard(c.behaviourId, "Use her name", "Now and then"));
  Card& statement = MakeCard("Statement Card", {2, 1, 0}, Card::Type::Explanation, QuizCard(c.explanationId, "Use her name", "Now and then"));
  EXPECT_EQ(behaviour.label->text, "Use her name");
  EXPECT_EQ(statement.label->text, "Now and then");
  platform::Node& hand = scene.CreateRoot("Right Hand");
  hand.SetTag("Hand");
  hand.SetPosition({0, 1.2f, 0});
  // The other card is 2 units away, so during this run the card's own body is the only one its
  // trigger can meet.
  engine.RunFor(0.1);
  EXPECT_FALSE(behaviour.isConnected) << "a card's own body connected it";

  // The hand is 0.2 above the card when it grabs, and the card keeps that offset: a hand at (2,
  // 1.2, 0) brings it to (2, 1, 0), right onto the statement card.
  behaviour.GetNode().GetComponent<platform::Grabbable>()->Grab(hand);
  hand.SetPosition({2, 1.2f, 0});
  engine.RunFor(0.1);
  EXPECT_LT(glm::distance(behaviour.GetNode().Position(), Vec3(2, 1, 0)), 1e-4f) << "the card did not follow the hand";
  EXPECT_EQ(behaviour.isConnected, c.connects);
  EXPECT_EQ(statement.isConnected, c.connects);
  for (Card* card : {&behaviour, &statement}) {
    SCOPED_TRACE(card->GetNode().Name());
    // Comparing with c.connects tests both directions: unmatched cards must keep their colour,
    // their Grabbable and a non-kinematic body.
    EXPECT_EQ(card->label->color == Card::CONNECTED_COLOR, c.connects);
    EXPECT_EQ(card->GetNode().GetComponent<platform::Grabbable>() == nullptr, c.connects);
    EXPECT_EQ(card->GetNode().GetComponent<platform::RigidBody>()->isKinematic, c.connects);
  }
  // A connected card stays where it was matched; an unmatched one goes on following the hand.
  hand.SetPosition({0, 1.2f, 0});
  engine.RunFor(0.1);
  EXPECT_EQ(behaviour.GetNode().Position().x, c.connects ? 2.0f : 0.0f);
}

// The third case has equal ids on both sides, so a plain text comparison would wrongly connect it.
// The names become test name suffixes and must be unique, made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Numbers, MatchingCards,
                         ::testing::Values(MatchCase{"SameNumberConnects", "3", "3", true},
                                           MatchCase{"OtherNumberStaysApart", "3", "4", false},
                                           MatchCase{"TextThatIsNoNumberNeverConnects", "three", "three", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchingCard, WithoutDataNothingConnects) {
  platform::Engine engine;
  platform::PhysicsWorld world{engine};
  platform::Scene& scene = engine.CreateScene("Test");
  platform::Node& a = scene.CreateRoot("A");
  a.AddComponent<platform::BoxCollider>().isTrigger = true;
  Card& first = a.AddComponent<Card>();
  platform::Node& b = scene.CreateRoot("B");
  b.AddComponent<platform::BoxCollider>();
  b.AddComponent<Card>();
  // Neither card has an id here, and two missing ids must not count as a match.
  first.Trigger(*b.GetComponent<platform::BoxCollider>());
  EXPECT_FALSE(first.isConnected);
  EXPECT_FALSE(first.Id());
}

}  // namespace
