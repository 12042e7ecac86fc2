// The welcome page's model and layout on a headless App: its actions, its connection rows, the
// feature lines stacked or in columns, and the height a short area scrolls over.
#include <gtest/gtest.h>

#include "frame/views.hpp"
#include "frame/welcome.hpp"
#include "vantry/record.hpp"
#include "workbench_bench.hpp"

namespace {

using wb_test::Bench;

// Reduces the entries to their labels in order, so that one comparison checks the count, the order
// and the wording of a list.
std::vector<std::string> labels(const std::vector<vantry::WelcomeEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

// Five Modbus entries and one MQTT entry give three rows and one row. The last row counts all six
// connections, not the four shown.
TEST(Welcome, ThreeRowsAKindAndTheAllRow) {
  Bench b;
  for (int i = 1; i <= 5; ++i) {
    korv::ConnectionEntry e = shell_test::entry("mb" + std::to_string(i), korv::kind_modbus);
    // Only the first entry has the site bench, so the details below can tell a site shown under
    // another spelling from one shown as it is stored.
    e.site = i == 1 ? "bench" : "elsewhere";
    b.fes[0]->entries.push_back(e);
  }
  b.fes[2]->entries = {shell_test::entry("mq", korv::kind_mqtt)};
  // The entries were put into the front ends directly; the merge brings them into the registry and
  // has to come before the model is built.
  korvel::merge_protocol_connections(b.app().registry);
  const korvel::WelcomeModel m = korvel::welcome_model(b.app());
  EXPECT_EQ(labels(m.page.connect), (std::vector<std::string>{"Name of mb1", "Name of mb2", "Name of mb3",
                                                              "Name of mq", "All 6 connections"}));
  // The targets run parallel to the rows, and the All row has none, as it leads to no single
  // connection.
  EXPECT_EQ(m.connect_targets, (std::vector<std::optional<std::string>>{"mb1", "mb2", "mb3", "mq", std::nullopt}));
  const auto* first = std::get_if<vantry::WelcomeDetail>(&m.page.connect[0].trailing);
  // The trailing part is a variant, and get_if gives null for another alternative, so this stops
  // the test before the pointer is read.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "MB \xC2\xB7 Bench");
  const auto* raw = std::get_if<vantry::WelcomeDetail>(&m.page.connect[1].trailing);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->text, "MB \xC2\xB7 elsewhere");
  EXPECT_EQ(m.page.title, "Korvel");
  EXPECT_EQ(m.page.subtitle, "Version 0.2.0 \xC2\xB7 Modbus, OPC UA and MQTT in one toolkit");
  // No simulator offered: five actions.
  EXPECT_EQ(labels(m.page.start), (std::vector<std::string>{"New connection", "Open a project", "Watch tags live",
                                                            "Decode a frame, chunk or packet", "Search everything"}));
}

TEST(Welcome, TheAllRowCountsOneConnectionInTheSingular) {
  for (const auto& [count, all] : {std::pair{1, "All 1 connection"}, std::pair{2, "All 2 connections"}}) {
    // A fresh bench for each pass keeps the first pass's entries out of the second count.
    Bench b;
    for (int i = 0; i < count; ++i) b.fes[2]->entries.push_back(shell_test::entry("mq" + std::to_string(i), korv::kind_mqtt));
    korvel::merge_protocol_connections(b.app().registry);
    const korvel::WelcomeModel m = korvel::welcome_model(b.app());
    ASSERT_FALSE(m.page.connect.empty());
    EXPECT_EQ(m.page.connect.back().label, all);
  }
}

// Two front ends offer a simulator, and the page joins them into one action with a plural label.
// Its entry in start_actions holds one pick per offer, in the order of the front ends, 0 and then
// 2.
TEST(Welcome, NoConnectionsAndTheSimulators) {
  Bench b;
  korv::Action offer;
  offer.title = "Start the simulator";
  offer.target = std::string("sim");
  b.fes[0]->offer = offer;
  b.fes[2]->offer = offer;
  const korvel::WelcomeModel m = korvel::welcome_model(b.app());
  EXPECT_TRUE(m.page.connect.empty());
  EXPECT_EQ(m.page.empty_connect, "No saved connections yet.");
  ASSERT_EQ(m.page.start.back().label, "Start the simulators");
  const auto& picks = m.start_actions.back();
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(std::get<korvel::action::Pick>(picks[0]).front_end, 0u);
  EXPECT_EQ(std::get<korvel::action::Pick>(picks[1]).front_end, 2u);
}

// The offer names the connection it belongs to, and only that row can run it. Offline and failed
// rows start the simulator; connecting, untrusted and simulator rows carry no offer.
TEST(Welcome, TheRowOfASimulatorsConnectionRunsItsOfferUntilItIsConnected) {
  for (const auto& [status, runs_offer] : {std::pair{korv::ConnStatus::offline, true},
                                           std::pair{korv::ConnStatus::failed, true},
                                           std::pair{korv::ConnStatus::connecting, false},
                                           std::pair{korv::ConnStatus::untrusted, false},
                                           std::pair{korv::ConnStatus::simulator, false}}) {
    Bench b;
    korv::Action offer;
    offer.title = "Start the simulator";
    offer.connection = "sim1";
    offer.target = std::string("sim");
    b.fes[2]->offer = offer;
    korv::ConnectionEntry sim = shell_test::entry("sim1", korv::kind_mqtt);
    sim.status = status;
    b.fes[2]->entries = {sim, shell_test::entry("other", korv::kind_mqtt)};
    korvel::merge_protocol_connections(b.app().registry);
    const korvel::WelcomeModel m = korvel::welcome_model(b.app());
    // Three slots for two connections: the offers run parallel to the rows, including the All row
    // at the end.
    ASSERT_EQ(m.connect_offers.size(), 3u);
    EXPECT_FALSE(m.connect_offers[1]) << "another connection opens as it is";
    EXPECT_FALSE(m.connect_offers[2]) << "the All row";
    ASSERT_EQ(m.connect_offers[0].has_value(), runs_offer) << static_cast<int>(status);
    // The other statuses leave the slot empty, so there is no pick to look into.
    if (!runs_offer) continue;
    const auto& pick = std::get<korvel::action::Pick>(*m.connect_offers[0]);
    EXPECT_EQ(pick.front_end, 2u);
    EXPECT_EQ(std::get<korvel::pick::RunAction>(pick.target).action, "sim");
  }
}

// The second argument alone picks the layout here, as the first is 900 in both calls. The meaning
// of offset changes with it: the distance from the top when stacked, the distance from the left in
// columns.
TEST(Welcome, FeatureLinesStackBelow960AndStandInColumnsFrom960) {
  Bench b;
  b.h.frame();  // fonts and context ready
  const vantry::WelcomeTips stacked = korvel::welcome_tips(900, 959);
  ASSERT_EQ(stacked.tips.size(), 3u);
  const float h1 = stacked.tips[0].text.size.y, h2 = stacked.tips[1].text.size.y;
  EXPECT_EQ(stacked.tips[0].offset, 0.0f);
  EXPECT_FLOAT_EQ(stacked.tips[1].offset, h1 + 12.0f);
  // Each line starts 12 below the one before it, so the third has both heights and two gaps above
  // it: h1 + 12 + h2 + 12.
  EXPECT_FLOAT_EQ(stacked.tips[2].offset, h1 + h2 + 24.0f);
  EXPECT_FLOAT_EQ(stacked.height, h1 + h2 + stacked.tips[2].text.size.y + 24.0f);

  const vantry::WelcomeTips columns = korvel::welcome_tips(900, 960);
  ASSERT_EQ(columns.tips.size(), 3u);
  EXPECT_EQ(columns.tips[0].offset, 0.0f);
  float tallest = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    tallest = std::max(tallest, columns.tips[i].text.size.y);
    if (i > 0) {
      // The gap is a lower bound, since a column may be wider than the text measured in it.
      EXPECT_GE(columns.tips[i].offset, columns.tips[i - 1].offset + columns.tips[i - 1].text.size.x + 18.0f);
    }
  }
  EXPECT_FLOAT_EQ(columns.height, tallest);
  EXPECT_LT(columns.height, stacked.height);
}

// The expected heights are written as sums, so that a changed gap shows in its own term. The wide
// case adds up to 455.65, with the longer list alone setting the height of the lists. In the
// compact case both lists count, seven rows of 34 plus a second heading and gap, which gives
// 577.05.
TEST(Welcome, ShortAreasScrollOverTheWholePage) {
  // Five actions, no rows (counted as one), wide: 5 × 34 for the lists.
  EXPECT_FLOAT_EQ(korvel::welcome_page_height(5, 0, 20, 1200), 20 + 47.25f + 48 + 25.4f + 170 + 48 + 17 + 80);
  // Compact: both lists stacked.
  EXPECT_FLOAT_EQ(korvel::welcome_page_height(5, 2, 60, 800), 60 + 47.25f + 28 + 25.4f + (7 * 34 + 28 + 25.4f) + 28 + 17 + 80);

  Bench b;
  float full = 0;
  // The model, the tips and the drawing share one frame. The area is 1000 wide, like the tips, but
  // only 200 high, from 80 to 280.
  b.h.ui.frame([&] {
    const korvel::WelcomeModel m = korvel::welcome_model(b.app());
    const vantry::WelcomeTips tips = korvel::welcome_tips(1000, 1440);
    full = korvel::welcome_page_height(m.page.start.size(), m.page.connect.size(), tips.height, 1440);
    korvel::central_area(b.app(), ImRect(ImVec2(40, 80), ImVec2(1040, 280)));
  });
  // The page keeps its height: its last texts lie below the short area.
  const vantry::DrawRecord* title = vantry::kit_find_text("Korvel");
  ASSERT_NE(title, nullptr);
  float lowest = 0;
  // The recorded texts are searched for the lowest bottom edge, which shows where the page really
  // ends.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text) lowest = std::max(lowest, r.max.y);
  EXPECT_GT(full, 200.0f);
  // 280 is the bottom of the area. Text beyond it shows that the page was laid out at its full
  // height and not squeezed to fit.
  EXPECT_GT(lowest, 280.0f);
}

}  // namespace
