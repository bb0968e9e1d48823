// The card file read by the experience's CSV loader: a table of files and the cards they give
// (read from disk and, for some, served over HTTP), the loaded-data text, and the online copy
// that replaces the shipped cards only when it is a usable card file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cardgame/CardData.h"
#include "cardgame/CsvLoader.h"
#include "cardgame/VelmoraCsvLoader.h"
#include "feedback/NetworkManager.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "support/LoopbackHttpServer.h"
#include "support/RealTimeSteps.h"
#include "support/TempFolder.h"

namespace {

using velmora::test::LoopbackHttpServer;
using namespace std::chrono_literals;

// A card file at a URL of the test's choosing, for reading cards over HTTP.
class ServedCardData : public CardData {
 public:
  // The loader builds its ServedCardData without arguments, so the address travels through this
  // static. A test has to set it before it makes the loader.
  static inline std::string url;
  quillfern::persistence::CsvLocation Location() const override { return {"Served.csv", url, std::nullopt}; }
};

// A second loader over the same base, passing itself as the template argument. It differs from the
// shipped one in taking its card file from a URL, so the same file text can be checked on both
// paths.
class ServedCardLoader : public quillfern::persistence::CsvLoader<ServedCardLoader> {
 public:
  void Load() override { LoadData(std::make_shared<ServedCardData>()); }
  std::optional<std::vector<std::shared_ptr<const CardData>>> GetCards() const {
    // An empty optional means that nothing was stored under "Cards", while an empty list means
    // that a file was read and held no rows. The tests rely on that difference to tell a refused
    // file from one with only a header.
    auto rows = GetData("Cards");
    if (!rows) return std::nullopt;
    std::vector<std::shared_ptr<const CardData>> cards;
    // The base class hands rows back under its own row type, so each is cast down. Every row
    // stored here has to be a CardData, because a failed cast would put a null pointer in the list
    // and Plain dereferences each entry.
    for (const auto& row : *rows) cards.push_back(std::dynamic_pointer_cast<const CardData>(row));
    return cards;
  }
};

// The three columns of a card held by value. The defaulted comparison lets EXPECT_EQ compare whole
// lists by content, where the loader's shared pointers would compare by address.
struct Card {
  std::string id, behaviour, explanation;
  bool operator==(const Card&) const = default;
};

// GoogleTest uses this operator when a comparison fails, so a mismatch shows the cards' text
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Card& card) {
  return out << "{" << card.id << " | " << card.behaviour << " | " << card.explanation << "}";
}

std::vector<Card> Plain(const std::vector<std::shared_ptr<const CardData>>& cards) {
  std::vector<Card> plain;
  for (const auto& card : cards) plain.push_back({card->Id(), card->Behaviour(), card->Explanation()});
  return plain;
}

// Member order matters here: scene is a reference obtained from engine, so engine has to be
// declared first. Destruction runs in reverse, so the engine goes before the log capture and the
// two temporary folders.
struct CardFiles : ::testing::Test {
  testing_support::TempFolder content, data;
  platform::LogCapture log;
  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Test");

  CardFiles() {
    // The folders are process-wide settings, so each test points them at its own temporary ones.
    // They are set before Settings::Reload so that the reload runs with this test's folders in
    // place.
    platform::Paths::SetContentFolder(content.Path());
    platform::Paths::SetDataFolder(data.Path());
    platform::Settings::Reload();
    scene.CreateRoot("Network").AddComponent<quillfern::networking::NetworkManager>();
  }
  // The environment variable and the HTTP timeout belong to the process and would outlive the
  // test. Resetting both here keeps one test's online address or 300 ms timeout out of the next,
  // even when an ASSERT left the test early.
  ~CardFiles() override {
    unsetenv(CardData::ONLINE_URL_VARIABLE);
    platform::HttpClient::SetTimeout(60s);
  }

  // Call this before the loader reads its file. Leaving the call out is how a test gets a missing
  // shipped file, since the content folder starts without one.
  void WriteShipped(const std::string& text) { content.Write("CardGame/Cards.csv", text); }
  // A loader of type L made on an inactive node, so that its log level is set before it loads.
  template <class L>
  L& MakeLoader(bool debug = false) {
    platform::Node& node = scene.CreateRoot("Loader");
    node.SetActive(false);
    L& loader = node.AddComponent<L>();
    if (debug) {
      // The level is written straight into the component through the address the registry reports.
      // The lookup names VelmoraCsvLoader whatever L is, so debug may be true only for that type,
      // and the cast has to match the field's declared type.
      auto* field = platform::Registry::Global().Find("VelmoraCsvLoader")->FindField("logLevel");
      *static_cast<quillfern::debug::LogLevel*>(field->address(&loader)) = quillfern::debug::LogLevel::Debug;
    }
    // Activation comes last because it is what lets the component start. Activating earlier could
    // let the loader report at its default level.
    node.SetActive(true);
    return loader;
  }
  // The cards once the loader has read its file(s); none when nothing was stored. `settled`
  // says when the reading is over.
  template <class L>
  std::optional<std::vector<Card>> CardsOf(L& loader, const std::function<bool()>& settled) {
    // The steps run against real time because HTTP answers arrive from a real socket. A timeout
    // records a failure but does not stop the helper, which then returns whatever the loader
    // holds.
    EXPECT_TRUE(testing_support::StepUntilReal(engine, settled)) << "the loader never settled";
    auto cards = loader.GetCards();
    if (!cards) return std::nullopt;
    return Plain(*cards);
  }
  int Warnings() const {
    int n = 0;
    // The comparison yields a bool, which adds 1 for a matching line and 0 for the others.
    for (const auto& line : log.Lines()) n += line.level == platform::LogLevel::Warning;
    return n;
  }
  int Errors() const {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.level == platform::LogLevel::Error;
    return n;
  }
};

// Where a case's file comes from.
enum class Transport { Disk, Http };

// One row of the table: a file's text, the way it reaches the loader and the expected outcome. An
// engaged but empty cards list expects a readable file without cards, whereas std::nullopt expects
// a refusal.
struct FileCase {
  const char* name;
  Transport transport;
  std::string file;
  std::optional<std::vector<Card>> cards;  // none: the file is refused with one error
  std::string refusal;                     // part of that error
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the bytes
// of the struct.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// CardFiles already derives from ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class CardFileCases : public CardFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CardFileCases, GiveTheseCardsOrAreRefusedWithOneError) {
  const FileCase& c = GetParam();
  std::optional<std::vector<Card>> cards;
  if (c.transport == Transport::Disk) {
    WriteShipped(c.file);
    auto& loader = MakeLoader<VelmoraCsvLoader>();
    // Reading is over when either cards or an error turn up, so a refused file does not wait for
    // the timeout. A file with only a header also settles, because its optional holds an empty
    // list.
    cards = CardsOf(loader, [&] { return loader.GetCards() || Errors() > 0; });
  } else {
    // The server lives only in this block. CardsOf has to finish inside it, so that the file is
    // fetched while there is still something to answer.
    LoopbackHttpServer server;
    server.Route("/Cards.csv", 200, c.file);
    ServedCardData::url = server.Url("/Cards.csv");
    auto& loader = MakeLoader<ServedCardLoader>();
    cards = CardsOf(loader, [&] { return loader.GetCards() || Errors() > 0; });
  }
  // Both sides are optionals, so this one comparison covers both outcomes: two empty ones are
  // equal, and an empty one differs from an empty list.
  EXPECT_EQ(cards, c.cards);
  if (c.cards) {
    EXPECT_EQ(Errors(), 0);
    return;
  }
  // This is an ASSERT because the messages below call back() on the log lines, which needs at
  // least one line.
  ASSERT_EQ(Errors(), 1);
  EXPECT_TRUE(log.ContainsFragment(c.refusal)) << log.Lines().back().text;
  EXPECT_TRUE(log.ContainsFragment("Cannot load Cards from ")) << log.Lines().back().text;
}

// The constants below are built from this one. Within one source file such objects are initialised
// from top to bottom, so kHeader has to stay above them.
const std::string kHeader = "Id,Behaviour,Explanation";
// This text combines CRLF endings, a quoted comma and a blank line between two cards. The disk and
// HTTP cases share it and expect the same two cards.
const std::string kCrLf = kHeader + "\r\n1,Name the feeling,\"Say it, gently.\"\r\n\r\n2,Use her name,Now and then.\r\n";
const std::vector<Card> kCrLfCards = {{"1", "Name the feeling", "Say it, gently."}, {"2", "Use her name", "Now and then."}};

INSTANTIATE_TEST_SUITE_P(
    Files, CardFileCases,
    ::testing::Values(
        FileCase{"QuotedCellHoldsItsComma", Transport::Disk,
                 kHeader + "\n3,\"Nod, and keep listening\",She goes on\n",
                 std::vector<Card>{{"3", "Nod, and keep listening", "She goes on"}}, ""},
        // A quoted header cell keeps its quotes, so it names no property and its column is not read.
        FileCase{"QuotedHeaderCellIsNotRead", Transport::Disk,
                 "Id,\"Behaviour\",Explanation\n1,Use her name,Now and then\n",
                 std::vector<Card>{{"1", "", "Now and then"}}, ""},
        FileCase{"RowsOfCommasAndBlankLinesAreSkipped", Transport::Disk,
                 kHeader + "\n1,A,B\n,,,\n\n   \n2,C,D\n,,\n",
                 std::vector<Card>{{"1", "A", "B"}, {"2", "C", "D"}}, ""},
        FileCase{"CrLfOnDisk", Transport::Disk, kCrLf, kCrLfCards, ""},
        FileCase{"CrLfOverHttp", Transport::Http, kCrLf, kCrLfCards, ""},
        FileCase{"LoneCrOverHttp", Transport::Http, kHeader + "\r1,A,B\r2,C,D", std::vector<Card>{{"1", "A", "B"}, {"2", "C", "D"}}, ""},
        // The patterns would take the byte-order mark into the first column's name ("\uFEFFId"),
        // which then matches no property; the mark is dropped before the header is read.
        FileCase{"ByteOrderMarkIsDropped", Transport::Disk, "\xEF\xBB\xBF" + kHeader + "\n1,A,B\n",
                 std::vector<Card>{{"1", "A", "B"}}, ""},
        FileCase{"ByteOrderMarkOverHttp", Transport::Http, "\xEF\xBB\xBF" + kHeader + "\n1,A,B\n",
                 std::vector<Card>{{"1", "A", "B"}}, ""},
        // What the patterns give for doubled quotes: a comma between them stays in its cell, the
        // doubled quotes inside stay doubled, and every quote at either end goes, including the
        // one that closed an inner quotation.
        FileCase{"DoubledQuotesStayDoubled", Transport::Disk,
                 kHeader + "\n1,\"Say \"\"I hear you\"\"\",\"She said \"\"fine\"\", then left\"\n",
                 std::vector<Card>{{"1", "Say \"\"I hear you", "She said \"\"fine\"\", then left"}}, ""},
        FileCase{"ColumnsInAnyOrderOthersIgnored", Transport::Disk,
                 "Notes,Explanation,Id,Behaviour\nx,Now and then,7,Use her name\n",
                 std::vector<Card>{{"7", "Use her name", "Now and then"}}, ""},
        FileCase{"HeaderOnlyGivesNoCards", Transport::Disk, kHeader + "\n", std::vector<Card>{}, ""},
        FileCase{"RepeatedColumnName", Transport::Disk, "Id,Id\n1,2\n", std::nullopt, "'Id' appears twice"},
        FileCase{"EmptyFile", Transport::Disk, "", std::nullopt, "it is empty"},
        FileCase{"EmptyTextOverHttp", Transport::Http, "", std::nullopt, "names none of the columns Id, Behaviour, Explanation"},
        FileCase{"NoHeader", Transport::Disk, "1,Name the feeling,Say it\n2,Use her name,Now\n", std::nullopt,
                 "its first line '1,Name the feeling,Say it' names none of the columns Id, Behaviour, Explanation"},
        FileCase{"MoreCellsThanTheHeader", Transport::Disk, kHeader + "\n1,A,B\n2,Pause, then reply,C\n", std::nullopt,
                 "line 3 cannot be read: it has 4 cells, but the header has 3 columns"},
        FileCase{"TooFewCellsForAReadColumn", Transport::Disk, kHeader + "\n1,A\n", std::nullopt,
                 "line 2 cannot be read: it has 2 cells, too few for the column 'Explanation' at position 3"},
        FileCase{"ReadOnlyPropertyAsColumn", Transport::Disk, "Id,Key\n1,x\n", std::nullopt,
                 "'Key' names a property that cannot be set"},
        FileCase{"NotText", Transport::Disk, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::nullopt,
                 "not a text file"},
        FileCase{"NotUtf8", Transport::Disk, kHeader + "\n1,Caf\xE9,B\n", std::nullopt, "byte 30 is not UTF-8 text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardFiles, LoadedDataStringGivesTheKeyThenEachColumnOfTheCard) {
  WriteShipped(kHeader + "\n3,\"Nod, and keep listening\",She goes on\n");
  auto& loader = MakeLoader<VelmoraCsvLoader>();
  ASSERT_TRUE(CardsOf(loader, [&] { return loader.GetCards().has_value(); }));
  // The quotes around the second cell are gone but its comma remains, and every column ends with a
  // newline, including the last.
  EXPECT_EQ(loader.LoadedDataString(), "Cards=Id: 3\nBehaviour: Nod, and keep listening\nExplanation: She goes on\n");
}

TEST_F(CardFiles, CardsArriveOnlyAfterTheLoaderWasCreated) {
  WriteShipped(kHeader + "\n1,A,B\n");
  auto& loader = MakeLoader<VelmoraCsvLoader>();
  // Making the loader stores nothing yet, so code that asks for cards in the same frame must
  // handle an empty optional. Two engine steps are enough for a file on disk.
  EXPECT_FALSE(loader.GetCards());
  engine.Step();
  engine.Step();
  EXPECT_EQ(loader.GetCards()->size(), 1u);
}

TEST_F(CardFiles, AMissingShippedFileIsOneErrorNamingIt) {
  auto& loader = MakeLoader<VelmoraCsvLoader>();
  // No file was written, so cards cannot arrive and the wait ends on the error alone.
  EXPECT_FALSE(CardsOf(loader, [&] { return Errors() > 0; }));
  EXPECT_TRUE(log.ContainsFragment("Cannot load Cards from " + content.Path() + "/CardGame/Cards.csv: it cannot be opened"));
  EXPECT_EQ(Errors(), 1);
}

// The online copy, named by the environment, against the shipped cards.
struct OnlineCase {
  const char* name;
  LoopbackHttpServer::Response answer;
  bool replaces;
  std::string warning;  // part of the one warning when the shipped cards stay
};

void PrintTo(const OnlineCase& c, std::ostream* out) { *out << c.name; }

class OnlineCopies : public CardFiles, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(OnlineCopies, ReplaceTheShippedCardsOnlyWhenUsable) {
  const OnlineCase& c = GetParam();
  // This has to stay well below the 2 s given in the TimesOut case, so that the request gives up
  // first. It also keeps that case short compared with the 60 s the fixture restores.
  platform::HttpClient::SetTimeout(300ms);
  WriteShipped(kHeader + "\n1,Name the feeling,Shipped\n");
  LoopbackHttpServer server;
  server.Route("/cards.csv", c.answer);
  const std::string url = server.Url("/cards.csv");
  // The variable must be set before the loader is made. The added query stands for a private key:
  // the warning has to name the address up to the question mark and leave the rest out.
  setenv(CardData::ONLINE_URL_VARIABLE, (url + "?key=secret").c_str(), 1);
  auto& loader = MakeLoader<VelmoraCsvLoader>();
  const auto online = std::vector<Card>{{"9", "Use her name", "Online"}};
  const auto shipped = std::vector<Card>{{"1", "Name the feeling", "Shipped"}};
  // The shipped cards can appear while the download is still running, so having cards is not
  // enough to stop. The wait ends once cards exist and they are either the online ones or
  // accompanied by a warning.
  auto cards = CardsOf(loader, [&] { return loader.GetCards() == std::nullopt ? false : (Plain(*loader.GetCards()) == online || Warnings() > 0); });
  EXPECT_EQ(cards, c.replaces ? online : shipped);
  // A failed download is not an error as long as the shipped cards can be used, so it counts only
  // as a warning.
  EXPECT_EQ(Errors(), 0);
  if (c.replaces) {
    EXPECT_EQ(Warnings(), 0);
    return;
  }
  ASSERT_EQ(Warnings(), 1);
  const std::string warning = log.Lines().back().text;
  EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
  EXPECT_NE(warning.find(url), std::string::npos) << warning;
  EXPECT_EQ(warning.find("secret"), std::string::npos) << warning;
}

// The ServerError, TimesOut and DropsMidBody bodies would be valid card files, so those cases show
// that the transfer itself decides. AnHtmlPage and the four-cell row arrive whole with status 200
// and are turned down for their content.
INSTANTIATE_TEST_SUITE_P(
    Answers, OnlineCopies,
    ::testing::Values(
        OnlineCase{"UsableCopy", {200, kHeader + "\r\n9,Use her name,Online\r\n"}, true, ""},
        OnlineCase{"ServerError", {500, kHeader + "\n9,Use her name,Online\n"}, false, "Could not download the online copy of Cards from"},
        OnlineCase{"TimesOut", {200, kHeader + "\n9,Use her name,Online\n", {}, 2s}, false, "Could not download"},
        OnlineCase{"DropsMidBody", {200, kHeader + "\n9,Use her name,Online\n", {}, {}, LoopbackHttpServer::Ending::Drop, 10},
                   false, "Could not download"},
        OnlineCase{"AnHtmlPage", {200, "<!DOCTYPE html>\n<html><body>Sign in</body></html>\n"}, false,
                   "names none of the columns Id, Behaviour, Explanation"},
        OnlineCase{"MoreCellsThanTheHeader", {200, kHeader + "\n9,Use her name,Online,extra\n"}, false,
                   "line 2 cannot be read: it has 4 cells"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardFiles, DebugLevelReportsTheDownloadAndTheDataRead) {
  WriteShipped(kHeader + "\n1,Name the feeling,Shipped\n");
  LoopbackHttpServer server;
  server.Route("/cards.csv", 200, kHeader + "\n9,Use her name,Online\n");
  server.Route("/gone.csv", 404, "");
  setenv(CardData::ONLINE_URL_VARIABLE, server.Url("/cards.csv").c_str(), 1);
  auto& loader = MakeLoader<VelmoraCsvLoader>(true);
  // The first card's Id tells the two sources apart: 1 is shipped and 9 is online. The shipped
  // data is loaded and reported first, which is why the log holds two "Updated data" entries
  // afterwards.
  ASSERT_TRUE(testing_support::StepUntilReal(engine, [&] { return loader.GetCards() && loader.GetCards()->at(0)->Id() == "9"; }));
  const std::string cache = data.Path() + "/Cards.csv";
  EXPECT_TRUE(log.Contains("[CsvLoader] CSV downloaded to: " + cache + "\nWill reload data from cache."));
  EXPECT_TRUE(log.Contains("[CsvLoader] Updated data:\nCards=Id: 1\nBehaviour: Name the feeling\nExplanation: Shipped\n"));
  EXPECT_TRUE(log.Contains("[CsvLoader] Updated data:\nCards=Id: 9\nBehaviour: Use her name\nExplanation: Online\n"));

  setenv(CardData::ONLINE_URL_VARIABLE, server.Url("/gone.csv").c_str(), 1);
  // Clearing the log keeps the first loader's lines out of the checks on the second, which is made
  // after the variable points at the missing file.
  log.Clear();
  MakeLoader<VelmoraCsvLoader>(true);
  ASSERT_TRUE(testing_support::StepUntilReal(engine, [&] { return Warnings() > 0; }));
  EXPECT_TRUE(log.Contains("[CsvLoader] Failed to download: " + server.Url("/gone.csv")));
}

TEST_F(CardFiles, WithoutDebugOnlyProblemsAreLogged) {
  WriteShipped(kHeader + "\n1,Name the feeling,Shipped\n");
  auto& loader = MakeLoader<VelmoraCsvLoader>();
  ASSERT_TRUE(CardsOf(loader, [&] { return loader.GetCards().has_value(); }));
  // The message indexes the first line, which is fine because GoogleTest evaluates it only when
  // the check fails, and then the log is not empty.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0].text;
}

TEST_F(CardFiles, ListsHandedOutEarlierKeepTheirCards) {
  WriteShipped(kHeader + "\n1,Name the feeling,Shipped\n");
  LoopbackHttpServer server;
  // The 100 ms delay leaves time to take the shipped list before the online one replaces it.
  server.Route("/cards.csv", {200, kHeader + "\n9,Use her name,Online\n", {}, 100ms});
  setenv(CardData::ONLINE_URL_VARIABLE, server.Url("/cards.csv").c_str(), 1);
  auto& loader = MakeLoader<VelmoraCsvLoader>();
  ASSERT_TRUE(testing_support::StepUntilReal(engine, [&] { return loader.GetCards().has_value(); }));
  // This copies the vector of shared pointers, not the cards. The final check therefore holds only
  // if a reload creates new card objects instead of refilling the old ones.
  const auto early = *loader.GetCards();
  ASSERT_TRUE(testing_support::StepUntilReal(engine, [&] { return loader.GetCards()->at(0)->Id() == "9"; }));
  EXPECT_EQ(Plain(early), (std::vector<Card>{{"1", "Name the feeling", "Shipped"}}));
}

}  // namespace
