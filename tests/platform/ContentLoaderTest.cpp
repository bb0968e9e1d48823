// Loading content: scenes, templates, record assets, references and bindings, and one precise
// error per problem in broken files.
#include <gtest/gtest.h>

#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "support/TempFolder.h"

using namespace platform;
using testing_support::TempFolder;

namespace loader_test {

class Probe : public Component {
 public:
  int count = 0;
  int delay = 0;
  float speed = 1.0f;
  std::string label;
  Ref<Node> target;
  Ref<Probe> partner;
  std::vector<Ref<Node>> items;
  Event<> onPress;
  int calls = 0;
  Node* lastArg = nullptr;
  void Bump() { ++calls; }
  void Take(Node* n) { lastArg = n; }
};
VELMORA_REGISTER_ROOT(Probe) {
  type.Field("count", &Probe::count)
      .Field("delay", &Probe::delay)
      .Range(0, 3600)
      .Field("speed", &Probe::speed)
      .Field("label", &Probe::label)
      .Field("target", &Probe::target)
      .Field("partner", &Probe::partner)
      .Field("items", &Probe::items)
      .Field("onPress", &Probe::onPress)
      .Method("Bump", &Probe::Bump)
      .Method("Take", &Probe::Take);
}

class Record : public Asset {
 public:
  std::string title;
  std::shared_ptr<Record> next;
  std::vector<std::shared_ptr<Template>> steps;
};
VELMORA_REGISTER_ROOT(Record) {
  type.Field("title", &Record::title).Field("next", &Record::next).Field("steps", &Record::steps);
}

}  // namespace loader_test

namespace {

const char* kProject = R"({"scenes": [{"name": "Main", "file": "scenes/main.json"}], "layers": ["Default", "UI"]})";

const char* kTemplate = R"({"root": {"name": "Panel", "layer": "UI", "position": [1, 2, 3],
  "components": [{"type": "Probe", "fields": {"count": 3, "target": "#Panel/Button", "items": ["#Panel/Button", null],
                  "partner": "#Panel/Button:Probe",
                  "onPress": [{"target": "#Panel/Button:Probe", "method": "Bump"},
                              {"target": "#Panel/Button:Probe", "method": "Take", "arg": "#Panel"},
                              {"target": "#Panel/Button", "method": "SetActive", "value": false}]}}],
  "children": [{"name": "Button", "components": [{"type": "Probe"}]}]}})";

struct ContentFixture : ::testing::Test {
  TempFolder folder;
  Engine engine;
  std::unique_ptr<Content> content;
  ContentErrors errors;

  void Open() {
    content = Content::Open(folder.Path(), errors);
    ASSERT_NE(content, nullptr);
    engine.SetSceneSource(content.get());
  }
};

TEST_F(ContentFixture, InstancesGetTheirOwnCopiesOfInternalReferences) {
  folder.Write("project.json", kProject);
  folder.Write("scenes/main.json", R"({"roots": [{"name": "Holder"}]})");
  folder.Write("templates/panel.json", kTemplate);
  Open();
  ASSERT_TRUE(engine.LoadSceneNow(0));
  auto tmpl = content->LoadTemplate("templates/panel.json", errors);
  ASSERT_TRUE(tmpl) << (errors.empty() ? "" : errors[0].ToString());
  Node* holder = engine.FindByName("Holder");
  holder->SetLocalPosition({10, 0, 0});
  Node* a = content->Instantiate(*tmpl, holder);
  Node* b = content->Instantiate(*tmpl, holder);
  ASSERT_TRUE(a && b);
  auto* pa = a->GetComponent<loader_test::Probe>();
  auto* pb = b->GetComponent<loader_test::Probe>();
  EXPECT_EQ(pa->count, 3);
  EXPECT_EQ(a->Layer(), 1);
  EXPECT_EQ(a->Position(), Vec3(11, 2, 3));  // placement kept relative to the parent
  EXPECT_EQ(pa->target.Get(), a->Find("Button"));
  EXPECT_EQ(pb->target.Get(), b->Find("Button"));
  EXPECT_EQ(pa->partner.Get(), a->Find("Button")->GetComponent<loader_test::Probe>());
  ASSERT_EQ(pa->items.size(), 2u);
  EXPECT_FALSE(pa->items[1]);

  pa->onPress.Invoke();
  auto* button = a->Find("Button");
  EXPECT_EQ(button->GetComponent<loader_test::Probe>()->calls, 1);
  EXPECT_EQ(button->GetComponent<loader_test::Probe>()->lastArg, a);
  EXPECT_FALSE(button->ActiveSelf());
  EXPECT_TRUE(b->Find("Button")->ActiveSelf());
}

TEST_F(ContentFixture, RecordAssetsAreSharedAndCached) {
  folder.Write("project.json", kProject);
  folder.Write("records/a.json", R"({"type": "Record", "fields": {"title": "A", "next": "records/b.json"}})");
  folder.Write("records/b.json", R"({"type": "Record", "fields": {"title": "B"}})");
  Open();
  auto a = content->Load<loader_test::Record>("records/a.json");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title, "A");
  ASSERT_TRUE(a->next);
  EXPECT_EQ(a->next->title, "B");
  EXPECT_EQ(content->Load<loader_test::Record>("records/b.json"), a->next);
}

// A reference whose file name is far beyond the 255 bytes a file name may have.
const std::string kLongNameRecord =
    R"({"type": "Record", "fields": {"next": "records/)" + std::string(5000, 'a') + R"(.json"}})";
const std::string kHugeIntegerTemplate = R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"count": 1)" +
                                         std::string(400, '0') + "}}]}}";
// 15,000 levels of children (about 0.4 MB), as a hostile file would have them.
std::string DeepTemplate(int levels) {
  std::string text = R"({"root": )";
  for (int i = 0; i < levels; ++i) text += R"({"name": "N", "children": [)";
  text += R"({"name": "Leaf"})";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text + "}";
}
const std::string kDeepTemplate = DeepTemplate(15000);

struct BrokenCase {
  const char* name;
  const char* file;
  const char* text;
  const char* pointer;
  const char* fragment;
};

class BrokenContent : public ContentFixture, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenContent, ReportsOneErrorNamingFileAndPath) {
  const BrokenCase& c = GetParam();
  folder.Write("project.json", kProject);
  folder.Write("scenes/main.json", R"({"roots": []})");
  folder.Write(c.file, c.text);
  Open();
  auto found = content->ValidateAll();
  ASSERT_EQ(found.size(), 1u) << (found.empty() ? std::string("no error") : found[0].ToString() + " / " + found.back().ToString());
  EXPECT_EQ(found[0].file, c.file);
  EXPECT_EQ(found[0].pointer, c.pointer);
  EXPECT_NE(found[0].message.find(c.fragment), std::string::npos) << found[0].ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenContent,
    ::testing::Values(
        BrokenCase{"MalformedJson", "templates/t.json", R"({"root": {"name": "A",})", "", "malformed JSON"},
        BrokenCase{"UnknownType", "templates/t.json", R"({"root": {"name": "A", "components": [{"type": "Nope"}]}})",
                   "/root/components/0/type", "registered component type, found \"Nope\""},
        BrokenCase{"UnknownField", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"colour": 1}}]}})",
                   "/root/components/0/fields/colour", "unknown field 'colour' of Probe"},
        BrokenCase{"WrongValueType", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"count": "three"}}]}})",
                   "/root/components/0/fields/count", "expected an integer, found a string (\"three\")"},
        BrokenCase{"DanglingReference", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"target": "#A/Missing"}}]}})",
                   "/root/components/0/fields/target", "dangling reference: no node at #A/Missing"},
        BrokenCase{"WrongComponentOnNode", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"partner": "#A"}}]}})",
                   "/root/components/0/fields/partner", "expected a component reference"},
        BrokenCase{"MissingAsset", "records/r.json", R"({"type": "Record", "fields": {"next": "records/none.json"}})",
                   "/fields/next", "missing asset records/none.json"},
        BrokenCase{"MissingTemplate", "records/r.json", R"({"type": "Record", "fields": {"steps": ["templates/none.json"]}})",
                   "/fields/steps/0", "missing asset templates/none.json"},
        BrokenCase{"UnknownBindingMethod", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"onPress": [{"target": "#A:Probe", "method": "Fly"}]}}]}})",
                   "/root/components/0/fields/onPress/0/method", "no bindable method 'Fly' on Probe"},
        BrokenCase{"AssetPathLeavingTheFolder", "records/r.json",
                   R"({"type": "Record", "fields": {"next": "../../etc/passwd"}})", "/fields/next", "leaves the content folder"},
        BrokenCase{"AssetNameLongerThanAFileNameMayBe", "records/r.json", kLongNameRecord.c_str(), "/fields/next",
                   "File name too long"},
        BrokenCase{"NumberBeyondADouble", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"speed": 1e400}}]}})", "",
                   "a number out of range"},
        BrokenCase{"IntegerOf401Digits", "templates/t.json", kHugeIntegerTemplate.c_str(), "", "a number out of range"},
        BrokenCase{"IntegerBeyondAnInt", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"count": 9223372036854775807}}]}})",
                   "/root/components/0/fields/count", "expected an integer in -2147483648..2147483647"},
        BrokenCase{"IntegerBelowItsRange", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"delay": -1}}]}})",
                   "/root/components/0/fields/delay", "expected an integer in 0..3600, found a number (-1)"},
        BrokenCase{"LayerThatWrapsIntoRange", "templates/t.json", R"({"root": {"name": "A", "layer": 4294967297}})",
                   "/root/layer", "an index 0..31"},
        BrokenCase{"FloatBeyondAFloat", "templates/t.json",
                   R"({"root": {"name": "A", "components": [{"type": "Probe", "fields": {"speed": 1e39}}]}})",
                   "/root/components/0/fields/speed", "expected a number within +-3.40282e+38"},
        BrokenCase{"PositionBeyondAFloat", "templates/t.json", R"({"root": {"name": "A", "position": [0, -1e39, 0]}})",
                   "/root/position/1", "expected a number within"},
        BrokenCase{"NodesNestedBeyondTheReader", "templates/t.json", kDeepTemplate.c_str(), "",
                   "nest deeper than 100 levels"},
        BrokenCase{"TemplateInstancingItself", "templates/t.json",
                   R"({"root": {"name": "A", "children": [{"instance": "templates/t.json"}]}})", "/root/children/0/instance",
                   "the template templates/t.json instances itself"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentFixture, SceneThatDoesNotLoadIsRefusedWithoutCrashing) {
  folder.Write("project.json", kProject);
  folder.Write("scenes/main.json", R"({"roots": [{"name": "A", "components": [{"type": "Probe", "fields": {"speed": true}}]}]})");
  Open();
  EXPECT_FALSE(engine.LoadSceneNow(0));
  EXPECT_EQ(engine.FindByName("A"), nullptr);
}

// Each chain is a set of templates; the first one is loaded.
struct InstanceChainCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  const char* fragment;
};

std::vector<std::pair<std::string, std::string>> Chain(int length, int instancesEach) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < length; ++i) {
    std::string children;
    for (int k = 0; k < instancesEach && i + 1 < length; ++k)
      children += std::string(k ? ", " : "") + R"({"name": "C", "children": [{"instance": "templates/t)" +
                  std::to_string(i + 1) + R"(.json"}]})";
    files.push_back({"templates/t" + std::to_string(i) + ".json", R"({"root": {"name": "T", "children": [)" + children + "]}}"});
  }
  return files;
}

class InstanceChains : public ContentFixture, public ::testing::WithParamInterface<InstanceChainCase> {};

TEST_P(InstanceChains, AreRefusedInsteadOfFollowedWithoutEnd) {
  folder.Write("project.json", kProject);
  for (const auto& [file, text] : GetParam().files) folder.Write(file, text);
  Open();
  EXPECT_EQ(content->LoadTemplate(GetParam().files[0].first, errors), nullptr);
  bool named = false;
  for (const auto& e : errors) named = named || e.message.find(GetParam().fragment) != std::string::npos;
  EXPECT_TRUE(named) << (errors.empty() ? std::string("no error") : errors[0].ToString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceChains,
    ::testing::Values(
        InstanceChainCase{"AInstancesBWhichInstancesA",
                          {{"templates/a.json", R"({"root": {"name": "A", "children": [{"instance": "templates/b.json"}]}})"},
                           {"templates/b.json", R"({"root": {"name": "B", "children": [{"instance": "templates/a.json"}]}})"}},
                          "instances itself (templates/a.json -> templates/b.json -> templates/a.json)"},
        InstanceChainCase{"ChainNestingNodesTooDeep", Chain(60, 1), "nodes nest deeper than 100 levels"},
        InstanceChainCase{"EachInstancingTheNextTwice", Chain(20, 2), "more than 100000 nodes in one build"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TickRateCase {
  const char* name;
  const char* value;
};

class ProjectTickRate : public ContentFixture, public ::testing::WithParamInterface<TickRateCase> {};

TEST_P(ProjectTickRate, OutsideItsRangeIsRefusedNamingTheRange) {
  folder.Write("project.json", std::string(R"({"scenes": [{"name": "Main", "file": "scenes/main.json"}], "fixedTickRate": )") +
                                   GetParam().value + "}");
  content = Content::Open(folder.Path(), errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].ToString(), std::string("project.json, at /fixedTickRate: expected a number of ticks per second in "
                                              "1..1000, found ") + (GetParam().value[0] == '"' ? "a string (" : "a number (") +
                                      GetParam().value + ")");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectTickRate,
                         ::testing::Values(TickRateCase{"FarTooFast", "1000000000000"}, TickRateCase{"Zero", "0"},
                                           TickRateCase{"Negative", "-5"}, TickRateCase{"NotANumber", "\"fast\""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
