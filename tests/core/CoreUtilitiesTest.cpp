// The small shared utilities: word counting, shuffling, list texts, angles, paths, the singleton
// lookup and the counted string event.
#include <gtest/gtest.h>

#include <deque>

#include "core/ArrayExtensions.h"
#include "core/CountableStringEvent.h"
#include "core/ListUtils.h"
#include "core/Math.h"
#include "core/PathUtils.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "platform/settings/Paths.h"

using namespace quillfern;
using util::TextUtils;

namespace {
// Checks the edge cases of small shared helpers, mostly by comparing one call's result with a
// literal. Service is an empty type that gives the singleton lookup something of its own to find.
// The singleton and event tests are sequences whose steps build on each other: one takes an
// instance from absent to found, destroyed and replaced, the other changes the listeners while
// they are being invoked. The shuffle and path tests set the random seed and the content folder
// for the whole process, so a test that needs other values must set its own.
class Service : public core::Singleton<Service> {};
}  // namespace

TEST(OccurrencesInString, CountsWholeWordsIgnoringCase) {
  EXPECT_EQ(TextUtils::OccurrencesInString("marla", "Marla. Are you ok, marla?"), 2);
  // Both words begin with the term but are longer words, so neither counts.
  EXPECT_EQ(TextUtils::OccurrencesInString("help", "helpful helping"), 0);
  EXPECT_EQ(TextUtils::OccurrencesInString("thank you", "thank you"), 0);  // a term with a separator never counts
  EXPECT_EQ(TextUtils::OccurrencesInString("plan", "plan;plan:plan!plan"), 4);
}

TEST(Randomized, EmptyAndSingleArraysStayAndLargerOnesArePermutations) {
  std::vector<int> empty, one{7}, many{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(util::ArrayExtensions::Randomized(empty).empty());
  EXPECT_EQ(util::ArrayExtensions::Randomized(one), std::vector<int>{7});
  platform::Random::Seed(42);
  auto shuffled = many;
  // Shuffles its argument in place, which is why each run starts from a fresh copy of many.
  util::ArrayExtensions::Randomized(shuffled);
  // Shows that no element is lost or doubled; an unchanged order would pass too.
  EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), many.begin()));
  platform::Random::Seed(42);
  auto again = many;
  util::ArrayExtensions::Randomized(again);
  EXPECT_EQ(again, shuffled);  // one seed, one order
}

TEST(ExpandToString, KeepsTheLastSeparator) {
  EXPECT_EQ(ListUtils::ExpandToString(std::vector<std::string>{"a", "b"}), "a, b, ");
  EXPECT_EQ(ListUtils::ExpandToString(std::vector<std::string>{}), "");
  EXPECT_EQ(QueueUtils::ExpandToString(std::deque<std::string>{"a", "b"}), "a\nb\n");
  // The cast gives nullptr a queue type to call with; a null queue yields the empty text, as an
  // empty list does.
  EXPECT_EQ(QueueUtils::ExpandToString(static_cast<const std::deque<std::string>*>(nullptr)), "");
}

TEST(AngleMath, WrapsAndComparesAngles) {
  EXPECT_FLOAT_EQ(util::Math::Angle360(-30), 330);
  // Two full turns come back as 0, not 360, so the upper end is outside the range.
  EXPECT_FLOAT_EQ(util::Math::Angle360(720), 0);
  // 350 + 20 is 370, which wraps to 10.
  EXPECT_FLOAT_EQ(util::Math::OffsetAngle(350, 20), 10);
  EXPECT_FLOAT_EQ(util::Math::AbsAngle(270), 90);
  // The two angles are 20 apart across zero, not 340, and the limit is inclusive: 20 passes, 19
  // fails.
  EXPECT_TRUE(util::Math::IsAngleNearAngle(350, 10, 20));
  EXPECT_FALSE(util::Math::IsAngleNearAngle(350, 10, 19));
}

TEST(PathUtils, JoinsWithOneSeparatorAndKeepsAbsolutePaths) {
  // Given without a trailing slash, so the join has to add the one before "General".
  platform::Paths::SetContentFolder("/tmp");
  EXPECT_EQ(util::PathUtils::PathForFileInContentFolder("General/dos.json"), "/tmp/General/dos.json");
  EXPECT_EQ(util::PathUtils::PathForFileInContentFolder("/etc/x"), "/etc/x");
}

TEST(Singleton, SearchesUntilFoundAndForgetsDestroyedInstances) {
  platform::Engine engine;
  auto& scene = engine.CreateScene("s");
  platform::LogCapture log;
  EXPECT_EQ(Service::Instance(), nullptr);
  // A failed lookup is not remembered: the second call searches and logs again, hence two
  // messages.
  EXPECT_EQ(Service::Instance(), nullptr);
  EXPECT_EQ(log.Count("Singleton not instantiated"), 2);
  EXPECT_FALSE(Service::IsInstantiated());

  auto& node = scene.CreateRoot("service");
  auto& first = node.AddComponent<Service>();
  EXPECT_FALSE(Service::IsInstantiated());  // no search happens here
  EXPECT_EQ(Service::Instance(), &first);
  EXPECT_TRUE(Service::IsInstantiated());
  node.SetActive(false);
  EXPECT_EQ(Service::Instance(), &first);  // cached even while inactive

  platform::Destroy(&node);
  // The frame lets the destruction go through; after it the cached instance must be dropped, or
  // the lookup below would return the old one.
  engine.Step();
  EXPECT_FALSE(Service::IsInstantiated());
  auto& second = scene.CreateRoot("again").AddComponent<Service>();
  EXPECT_EQ(Service::Instance(), &second);
}

TEST(CountableStringEvent, CountsListenersAndSurvivesRemovalDuringInvoke) {
  core::CountableStringEvent event;
  event.Invoke("nobody");  // no listeners: nothing happens
  std::vector<std::string> calls;
  int a = 0, b = 0;
  // The two ints only lend distinct addresses to the keys; their values are never read.
  core::CountableStringEvent::Key keyA{&a, 0}, keyB{&b, 0};
  event.AddListener(keyA, [&](const std::string& s) { calls.push_back("a:" + s); });
  // A second listener under the same key is added beside the first and does not replace it.
  event.AddListener(keyA, [&](const std::string& s) { calls.push_back("a2:" + s); });
  event.AddListener(keyB, [&](const std::string& s) {
    calls.push_back("b:" + s);
    // The handler goes on using its captures after removing itself, so Invoke must keep it alive
    // until it returns. The listener added next waits for the following Invoke: "late:x" is
    // missing from the first round, while the count stays 3 - 1 + 1 = 3.
    event.RemoveListener(keyB);  // a handler that unregisters itself, as a voice button does
    event.AddListener(keyB, [&](const std::string& t) { calls.push_back("late:" + t); });
  });
  EXPECT_EQ(event.ListenerCount(), 3);
  event.Invoke("x");
  EXPECT_EQ(calls, (std::vector<std::string>{"a:x", "a2:x", "b:x"}));
  EXPECT_EQ(event.ListenerCount(), 3);
  // The older registration goes first, so "a2" is the one still called below.
  event.RemoveListener(keyA);  // removes one of the two registrations
  calls.clear();
  event.Invoke("y");
  EXPECT_EQ(calls, (std::vector<std::string>{"a2:y", "late:y"}));
}
