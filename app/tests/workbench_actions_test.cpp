// The action queue, the tab rules, the frame's queries and the status bar's model, on a
// headless App with fake front ends.
#include <gtest/gtest.h>

#include "frame/queries.hpp"
#include "frame/status/status_bar.hpp"
#include "project/tags_csv.hpp"
#include "project/toast_accent.hpp"
#include "shell_harness.hpp"
#include "vantry/kit_fonts.hpp"

namespace {

using korv::TabRef;

// Builds a headless App through the harness and drives it directly, without frames. The candidates
// are all added before create, because the environment that takes them is moved into it.
struct Bench {
  shell_test::Harness h;
  // front_ends indexes the three protocol kinds below, so it must not exceed 3; a smaller count
  // takes them in that order, 1 giving Modbus alone.
  explicit Bench(int front_ends = 3) {
    std::vector<korvel::Candidate> cs;
    const korv::ProtocolKind kinds[] = {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt};
    for (int i = 0; i < front_ends; ++i) h.add(cs, kinds[i], "fe");
    auto env = h.env();
    env.front_ends = std::move(cs);
    h.create(korvel::Settings{}, std::move(env));
  }
  korvel::App& app() { return *h.app; }
  void open(std::initializer_list<const char*> views) {
    for (const char* v : views) app().open_tab(TabRef::make(v));
  }
  // The view names in row order, so a test can compare the whole row at once.
  std::vector<std::string> views() {
    std::vector<std::string> out;
    for (const auto& t : app().tabs) out.push_back(t.tab.view);
    return out;
  }
};

// The result is compared by view name because closing shifts indices: with "c" active at 2,
// closing 0 leaves "c" active at index 1.
TEST(AppActions, CloseTabKeepsTheActiveTabWhereTheRowSaysSo) {
  struct Case {
    std::size_t active, close;
    std::optional<std::string> active_after;
  } cases[] = {
      {1, 1, "c"},  // active middle: its right neighbour
      {2, 2, "b"},  // active last: the new last
      {2, 0, "c"},  // before the active one: the same tab
      {0, 2, "a"},  // after the active one: unchanged
  };
  for (const auto& c : cases) {
    Bench b;
    b.open({"a", "b", "c"});
    b.app().active_tab = c.active;
    b.app().run_action(korvel::action::CloseTab{c.close});
    // Checked with ASSERT because the next line dereferences the optional and indexes the row with
    // it.
    ASSERT_TRUE(b.app().active_tab);
    EXPECT_EQ(b.app().tabs[*b.app().active_tab].tab.view, *c.active_after) << c.active << " " << c.close;
  }
  Bench only;
  only.open({"a"});
  // Closing the last remaining tab leaves no active tab at all, rather than index 0.
  only.app().run_action(korvel::action::CloseTab{0});
  EXPECT_FALSE(only.app().active_tab);
  only.app().run_action(korvel::action::CloseTab{5});  // out of range: nothing
}

TEST(AppActions, CloseOthersMoveReopen) {
  Bench b;
  b.open({"a", "b", "c"});
  // Index 1 is the tab that stays. "b" becomes the whole row and is active at 0, and the two
  // others are kept in closed_tabs.
  b.app().run_action(korvel::action::CloseOtherTabs{1});
  EXPECT_EQ(b.views(), std::vector<std::string>{"b"});
  EXPECT_EQ(b.app().active_tab, 0u);
  EXPECT_EQ(b.app().closed_tabs.size(), 2u);

  b.open({"c", "d"});
  // The row is b, c, d with "d" active at 2. The move is from 2 to 0, and the active index follows
  // the moved tab.
  b.app().run_action(korvel::action::MoveTab{2, 0});
  EXPECT_EQ(b.views(), (std::vector<std::string>{"d", "b", "c"}));
  EXPECT_EQ(b.app().active_tab, 0u);

  TabRef again = TabRef::make("c");
  again.extra = "x";
  // "c" is already open at index 2, and a different extra doesn't make it another tab: the
  // existing one is activated and takes the new extra, so the row stays at three.
  b.app().open_tab(again);
  EXPECT_EQ(b.app().tabs.size(), 3u);
  EXPECT_EQ(b.app().active_tab, 2u);
  EXPECT_EQ(b.app().tabs[2].tab.extra, "x");
}

TEST(AppActions, ChainedActionsRunInLaterPassesOfTheSameCall) {
  Bench b;
  // Pick with a Browse target queues BrowseConnection, which queues ShowSideView: three passes.
  b.app().side_visible = false;
  b.app().queue(korvel::action::Pick{std::nullopt, korvel::pick::Browse{"x"}});
  b.app().run_actions();
  // An empty queue after one run_actions call shows that it also drains what the actions
  // themselves queue.
  EXPECT_TRUE(b.app().actions.empty());
  EXPECT_EQ(b.app().browse_connection, "x");
  EXPECT_EQ(b.app().side_view, 1);
  // It was false before the call, so the chain must have reached its last action.
  EXPECT_TRUE(b.app().side_visible);
}

TEST(AppActions, NewConnectionWithoutAnIndex) {
  Bench one(1);
  // run_action performs one action and leaves what it queues waiting, which lets the test see the
  // follow-up before run_actions handles it. With a single front end there is nothing to choose,
  // so no chooser opens.
  one.app().run_action(korvel::action::NewConnection{});
  EXPECT_EQ(one.app().actions.size(), 1u);  // NewConnection with index 0, next pass
  one.app().run_actions();
  EXPECT_FALSE(one.app().new_connection_open);
  Bench three(3);
  three.app().run_action(korvel::action::NewConnection{});
  EXPECT_TRUE(three.app().new_connection_open);
  EXPECT_TRUE(three.app().actions.empty());
}

TEST(AppActions, ShowSideViewToggleHidesAndShows) {
  Bench b;
  b.app().side_visible = true;
  b.app().side_view = 2;
  // With the toggle flag set, asking for the view already on show hides the side; asking again
  // while it is hidden brings it back.
  b.app().run_action(korvel::action::ShowSideView{true, 2});
  EXPECT_FALSE(b.app().side_visible);
  b.app().run_action(korvel::action::ShowSideView{true, 2});
  EXPECT_TRUE(b.app().side_visible);
  // The settings keep the side view by name, not by index: 2 is stored as "project" and 5 as
  // "problems".
  EXPECT_EQ(b.app().settings.side, "project");
  b.app().run_action(korvel::action::ShowSideView{false, 5});
  EXPECT_EQ(b.app().settings.side, "problems");
}

TEST(AppActions, ToastAccentTable) {
  using vantry::rgb;
  const std::string warning(vantry::icon_glyph("alert-triangle").view());
  const std::string info(vantry::icon_glyph("info").view());
  // Kinds 0 to 5 have an accent of their own. For 255 the glyph decides: the warning triangle gets
  // an amber that depends on the theme, the info glyph gets none. Kind 6 has no accent either.
  struct Case {
    std::uint8_t kind;
    std::string glyph;
    bool dark;
    std::optional<vantry::Color> accent;
  } cases[] = {
      {0, info, true, rgb(0x959AA2)},       {0, info, false, rgb(0x6B6F7C)}, {1, info, true, rgb(0x5FB865)},
      {4, info, false, rgb(0x3F8F46)},      {2, info, true, rgb(0xE2B45C)},  {3, info, false, rgb(0xC9372C)},
      {5, info, true, rgb(0x7B61D1)},       {255, warning, true, rgb(0xE2B45C)},
      {255, warning, false, rgb(0xA36B00)}, {255, info, true, std::nullopt}, {6, info, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = korvel::toast_accent(c.kind, c.glyph, c.dark);
    // Presence is compared first, so the expected accent is dereferenced only when both sides hold
    // a colour.
    ASSERT_EQ(got.has_value(), c.accent.has_value()) << int(c.kind);
    if (got) {
      EXPECT_EQ(*got, *c.accent) << int(c.kind);
    }
  }
}

TEST(AppActions, RecentProjectsKeepEightNewestFirst) {
  Bench b;
  // Nine paths go into a list of eight, so "/p/0" drops off the end and "/p/1" becomes the oldest.
  for (int i = 0; i < 9; ++i) {
    b.app().project.path = "/p/" + std::to_string(i) + ".korv.yaml";
    b.app().remember_recent_project();
  }
  ASSERT_EQ(b.app().settings.recent_projects.size(), 8u);
  EXPECT_EQ(b.app().settings.recent_projects.front(), "/p/8.korv.yaml");
  EXPECT_EQ(b.app().settings.recent_projects.back(), "/p/1.korv.yaml");
  // This path is already in the list; remembering it again brings it to the front.
  b.app().project.path = "/p/4.korv.yaml";
  b.app().remember_recent_project();
  EXPECT_EQ(b.app().settings.recent_projects.size(), 8u);
  EXPECT_EQ(b.app().settings.recent_projects.front(), "/p/4.korv.yaml");
}

TEST(AppActions, RecordingAndSites) {
  Bench b;
  // With no connection open, the action answers with a toast. The later actions replace the text
  // in the same slot, so each check must directly follow its action.
  b.app().run_action(korvel::action::ToggleRecording{});
  ASSERT_TRUE(b.app().toast_slot);
  EXPECT_EQ(b.app().toast_slot->title, "Nothing to record");
  EXPECT_EQ(b.app().toast_slot->detail, "Open a connection first");
  b.app().run_action(korvel::action::DeleteSite{"nowhere"});
  EXPECT_EQ(b.app().toast_slot->detail, "the project has no such site");
  b.app().run_action(korvel::action::About{});
  EXPECT_EQ(b.app().toast_slot->detail, "Version 0.2.0 \xC2\xB7 Modbus, OPC UA, MQTT");
}

TEST(FrameQueries, ParseHexColor) {
  using vantry::rgb;
  // Anything but '#' and six places gives the grey 0x6E7380, including the short "#fff" and a
  // trailing space. A second '#' or a '+' in the first place counts as zero, so "##574F0" reads as
  // 0x0574F0.
  struct Case {
    const char* text;
    vantry::Color colour;
  } cases[] = {
      {"#3574F0", rgb(0x3574F0)}, {"#3574f0", rgb(0x3574F0)}, {"#fff", rgb(0x6E7380)},
      {"3574F0", rgb(0x6E7380)},  {"#3574F0 ", rgb(0x6E7380)}, {"#35-4F0", rgb(0x6E7380)},
      {"##574F0", rgb(0x0574F0)}, {"#+574F0", rgb(0x0574F0)}, {"#+", rgb(0x6E7380)},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::parse_hex_color(c.text), c.colour) << c.text;
}

TEST(TagsCsv, FieldsValuesAndDefaultName) {
  EXPECT_EQ(korvel::csv_field("=1+1"), "=1+1");
  // A comma makes the field quoted, and a quote inside it is also doubled.
  EXPECT_EQ(korvel::csv_field("Pump, north"), "\"Pump, north\"");
  EXPECT_EQ(korvel::csv_field("A\"B"), "\"A\"\"B\"");
  korv::TagLiveValue v;
  korv::TagValue big;
  // This is 2^53 + 1, which a double cannot hold, so the exact digits show that integers are not
  // printed by way of a double.
  big.value = std::int64_t{9007199254740993};
  v.state = big;
  EXPECT_EQ(korvel::csv_value_text(v), "9007199254740993");
  big.value = 21.5;
  // Staleness shows in the quality text only; the value is still written.
  big.stale = true;
  v.state = big;
  EXPECT_EQ(korvel::csv_value_text(v), "21.5");
  EXPECT_EQ(korvel::csv_quality_text(v), "stale");
  // A whole double is written without a fraction, 1.0 as "1".
  big.value = 1.0;
  v.state = big;
  EXPECT_EQ(korvel::csv_value_text(v), "1");
  // The double suffix ".korv.yaml" is removed as a whole, so no ".korv" is left before
  // ".tags.csv".
  EXPECT_EQ(korvel::tags_csv_default_name("untitled.korv.yaml"), "untitled.tags.csv");
  EXPECT_EQ(korvel::tags_csv_default_name("plant.yaml"), "plant.tags.csv");
  EXPECT_EQ(korvel::tags_csv_default_name("plant.yml"), "plant.tags.csv");
}

TEST(StatusBar, NoConnectionsAndThreeFrontEnds) {
  Bench b;
  // The protocol count comes out as 3 although there are no connections, so it doesn't depend on
  // them.
  korvel::StatusModel m = korvel::status_model(b.app(), true);
  std::vector<std::string> texts;
  for (const auto& item : m.items)
    if (!item.text.empty()) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Workspace", "0 of 0 connected", "0 problems",
                                              "0 connections \xC2\xB7 0 sites \xC2\xB7 3 protocols"}));
}

}  // namespace
