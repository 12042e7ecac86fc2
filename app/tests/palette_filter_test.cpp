// The palette's filter, ranking, group order, group limit and list keys (the kit's model, in
// the App's configuration), a group given as a source, and what a choice queues.
#include <gtest/gtest.h>

#include <algorithm>

#include <GLFW/glfw3.h>

#include "demo/demo_front_end.hpp"
#include "dialogs/palette_overlay.hpp"
#include "shell_harness.hpp"
#include "vantry/models.hpp"
#include "vantry/palette.hpp"
#include "vantry/record.hpp"

namespace {

using vantry::PaletteItem;
using vantry::PaletteState;
using vantry::palette_item;

PaletteState app_palette() {
  PaletteState s;
  s.placeholder = "Devices, registers, nodes, topics, tags, actions";
  s.empty_query_groups = {"Actions", "Problems", "Connections"};
  s.inline_detail_groups = {"Actions"};
  s.no_match_text = "Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D in this project.";
  s.max_per_group = 6;
  return s;
}

std::vector<std::size_t> listed(const PaletteState& s) {
  std::vector<std::size_t> out;
  for (const auto& m : s.matches) out.push_back(m.first);
  return out;
}

TEST(PaletteRank, LabelStartLabelInsideAndDetailOnly) {
  const std::vector<PaletteItem> entries{palette_item("Connections", "", "Modbus TCP", "Line A press")};
  struct Case {
    const char* query;
    std::uint8_t rank;
  } cases[] = {{"mod", 3}, {"tcp", 2}, {"bus t", 2}, {"press", 1}, {"  MOD\t", 3}, {"line modbus", 1}};
  for (const auto& c : cases) {
    PaletteState s = app_palette();
    vantry::palette_match(s, c.query, entries);
    ASSERT_EQ(s.matches.size(), 1u) << c.query;
    EXPECT_EQ(s.matches[0].second, c.rank) << c.query;
  }
  PaletteState s = app_palette();
  vantry::palette_match(s, "modbus rtu", entries);  // one word missing
  EXPECT_TRUE(s.matches.empty());
}

TEST(PaletteRank, QueryIsTrimmedAndLowerCasedByUnicode) {
  const std::vector<PaletteItem> entries{palette_item("Connections", "", "Äpfel Pumpe", ""),
                                         palette_item("Connections", "", "Pumpe Nord", "")};
  PaletteState upper = app_palette(), lower = app_palette();
  vantry::palette_match(upper, "\xE2\x80\x83 \xC3\x84PFEL\xC2\xA0 ", entries);  // em space, NBSP
  vantry::palette_match(lower, "äpfel", entries);
  EXPECT_EQ(upper.norm_query, "äpfel");
  EXPECT_EQ(listed(upper), listed(lower));
  EXPECT_EQ(listed(upper), (std::vector<std::size_t>{0}));
  // Words split at Unicode white space, any order.
  PaletteState two = app_palette();
  vantry::palette_match(two, "nord\xE2\x80\x83pumpe", entries);
  EXPECT_EQ(listed(two), (std::vector<std::size_t>{1}));
}

TEST(PaletteGroups, SixRowsAGroupByRankThenEntryOrder) {
  std::vector<PaletteItem> entries;
  // Entries 0..7 all match "pump"; 2 and 5 only in the detail (rank 1).
  for (int i = 0; i < 8; ++i) {
    const bool detail_only = i == 2 || i == 5;
    const std::string label = (detail_only ? "Motor " : "Pump ") + std::to_string(i);
    entries.push_back(palette_item("Devices", "", label, detail_only ? "pump house" : ""));
  }
  PaletteState s = app_palette();
  vantry::palette_match(s, "pump", entries);
  EXPECT_EQ(listed(s), (std::vector<std::size_t>{0, 1, 3, 4, 6, 7}));
  // The limit holds for the empty query too.
  std::vector<PaletteItem> actions;
  for (int i = 0; i < 9; ++i) actions.push_back(palette_item("Actions", "", "Action " + std::to_string(i), ""));
  PaletteState e = app_palette();
  vantry::palette_match(e, "", actions);
  EXPECT_EQ(e.matches.size(), 6u);
}

TEST(PaletteGroups, BestRankOrdersGroupsForAQuery) {
  const std::vector<PaletteItem> entries{
      palette_item("Problems", "", "Broker refused", "tank level"),   // rank 1 for "tank"
      palette_item("Tags", "", "Level of north tank", ""),            // rank 2
      palette_item("Connections", "", "Tank farm", ""),               // rank 3
      palette_item("Devices", "", "North tank gauge", ""),            // rank 2, after Tags
  };
  PaletteState s = app_palette();
  vantry::palette_match(s, "tank", entries);
  ASSERT_EQ(s.groups.size(), 4u);
  EXPECT_EQ(s.groups[0].first, "Connections");
  EXPECT_EQ(s.groups[1].first, "Tags");
  EXPECT_EQ(s.groups[2].first, "Devices");
  EXPECT_EQ(s.groups[3].first, "Problems");
  EXPECT_EQ(listed(s), (std::vector<std::size_t>{2, 1, 3, 0}));
  // With the empty query the groups keep the order of their first entry.
  PaletteState e = app_palette();
  vantry::palette_match(e, "", entries);
  EXPECT_EQ(listed(e), (std::vector<std::size_t>{0, 2}));
}

TEST(PaletteGroups, EmptyQueryListsOnlyTheConfiguredGroupsAndNoSearchOnlyEntries) {
  std::vector<PaletteItem> entries{palette_item("Actions", "", "New connection", ""),
                                   palette_item("Actions", "", "Notation: hex", "Modbus"),
                                   palette_item("Devices", "", "Pump", ""),
                                   palette_item("Connections", "", "Line A", ""),
                                   palette_item("Problems", "", "Refused", "")};
  entries[1].search_only = true;
  PaletteState s = app_palette();
  vantry::palette_match(s, "", entries);
  EXPECT_EQ(listed(s), (std::vector<std::size_t>{0, 3, 4}));
  vantry::palette_match(s, "notation", entries);
  EXPECT_EQ(listed(s), (std::vector<std::size_t>{1}));
}

// The entries of a group given as a source are found, ranked, limited and ordered as the same
// entries built into the list at that place; a walk a few entries a step leaves the last
// query's rows standing until it ends.
struct SourceList {
  std::vector<PaletteItem> all;    // every entry built, the source's among them
  std::vector<PaletteItem> built;  // the others
  std::vector<PaletteItem> given;  // the source's
  std::size_t at = 0;
  vantry::PaletteSource source() const {
    vantry::PaletteSource s;
    s.group = "Tags";
    s.count = given.size();
    s.position = at;
    s.search = [this](std::size_t i, std::string& text) -> std::optional<std::size_t> {
      text = given[i].search_text;
      return given[i].label_len;
    };
    s.item = [this](std::size_t i) { return given[i]; };
    return s;
  }
};

SourceList source_list() {
  SourceList l;
  auto add = [&](PaletteItem item, bool given) {
    l.all.push_back(item);
    (given ? l.given : l.built).push_back(std::move(item));
  };
  add(palette_item("Actions", "", "Open the project's tags", "pump station"), false);
  add(palette_item("Connections", "", "Pump hall PLC", "Modbus"), false);
  l.at = l.built.size();
  for (int i = 0; i < 40; ++i) {
    // Labels that start with the query, hold it, or leave it to the detail.
    const std::string label = i % 3 == 0 ? "Pump " + std::to_string(i) : i % 3 == 1 ? "Main pump " + std::to_string(i) : "Valve " + std::to_string(i);
    add(palette_item("Tags", "", label, "Pump hall PLC \xC2\xB7 unit 1 \xC2\xB7 4000" + std::to_string(i)), true);
  }
  add(palette_item("Registers", "", "Pump speed", "holding"), false);
  add(palette_item("Registers", "", "Tank level", "pump 2 inlet"), false);
  return l;
}

std::vector<std::string> shown(const PaletteState& s, const std::vector<PaletteItem>& built,
                               const vantry::PaletteSource* source) {
  std::vector<std::string> out;
  for (const auto& [index, rank] : s.matches)
    out.push_back(vantry::palette_entry(s, built, source, index).label + "/" + std::to_string(rank));
  return out;
}

TEST(PaletteSource, RanksAndLimitsAsTheSameEntriesBuilt) {
  const SourceList l = source_list();
  const vantry::PaletteSource source = l.source();
  const char* queries[] = {"", "pump", "PUMP 1", "main", "valve 3", "4000", "hall", "pump 3 4000", "zzzz", "tank"};
  for (const char* q : queries) {
    for (bool listed_empty : {false, true}) {
      PaletteState whole = app_palette(), given = app_palette();
      if (listed_empty) whole.empty_query_groups = given.empty_query_groups = {"Actions", "Tags"};
      vantry::palette_match(whole, q, l.all);
      vantry::palette_match(given, q, l.built, &source);
      EXPECT_TRUE(vantry::palette_source_step(given, source, l.given.size())) << q;
      vantry::palette_match(given, q, l.built, &source);
      EXPECT_FALSE(vantry::palette_source_walking(given));
      EXPECT_EQ(shown(given, l.built, &source), shown(whole, l.all, nullptr)) << q;
      // The same indices: the built entries after the source's count past them.
      EXPECT_EQ(listed(given), listed(whole)) << q;
      std::vector<std::string> groups_whole, groups_given;
      for (const auto& g : whole.groups) groups_whole.push_back(std::string(g.first) + std::to_string(g.second));
      for (const auto& g : given.groups) groups_given.push_back(std::string(g.first) + std::to_string(g.second));
      EXPECT_EQ(groups_given, groups_whole) << q;
    }
  }
}

TEST(PaletteSource, AWalkKeepsTheLastRowsUntilItEnds) {
  const SourceList l = source_list();
  const vantry::PaletteSource source = l.source();
  PaletteState s = app_palette();
  const auto walk = [&](std::string_view q) {
    vantry::palette_match(s, q, l.built, &source);
    int steps = 0;
    while (!vantry::palette_source_step(s, source, 4)) {
      ++steps;
      vantry::palette_match(s, q, l.built, &source);
    }
    vantry::palette_match(s, q, l.built, &source);
    return steps;
  };
  // Rank 3 rows fill the group early: the walk ends without going over the rest.
  EXPECT_LE(walk("pump"), 5);
  const auto pump = shown(s, l.built, &source);
  EXPECT_NE(std::find(pump.begin(), pump.end(), "Pump 0/3"), pump.end());

  // A query that only details hold goes over every entry; meanwhile the rows of "pump" stand.
  vantry::palette_match(s, "4000", l.built, &source);
  EXPECT_TRUE(vantry::palette_source_walking(s));
  EXPECT_FALSE(vantry::palette_source_step(s, source, 4));
  vantry::palette_match(s, "4000", l.built, &source);
  std::vector<std::string> tags_now;
  for (const auto& row : shown(s, l.built, &source))
    if (row.starts_with("Pump ") || row.starts_with("Main pump ") || row.starts_with("Valve ")) tags_now.push_back(row);
  EXPECT_FALSE(tags_now.empty());
  EXPECT_EQ(tags_now[0].substr(0, tags_now[0].find('/')), "Pump 0");
  EXPECT_GE(walk("4000"), 5);
  PaletteState whole = app_palette();
  vantry::palette_match(whole, "4000", l.all);
  EXPECT_EQ(shown(s, l.built, &source), shown(whole, l.all, nullptr));

  // Opening again forgets them.
  s.open_with();
  vantry::palette_match(s, "valve", l.built, &source);
  EXPECT_TRUE(vantry::palette_source_walking(s));
  for (const auto& row : shown(s, l.built, &source)) EXPECT_FALSE(row.starts_with("Valve")) << row;
}

TEST(PaletteSource, AGoneEntryMatchesNothing) {
  SourceList l = source_list();
  vantry::PaletteSource source = l.source();
  source.search = [&](std::size_t i, std::string& text) -> std::optional<std::size_t> {
    if (i == 0) return std::nullopt;
    text = l.given[i].search_text;
    return l.given[i].label_len;
  };
  PaletteState s = app_palette();
  vantry::palette_match(s, "pump 0", l.built, &source);
  ASSERT_TRUE(vantry::palette_source_step(s, source, 1000));
  vantry::palette_match(s, "pump 0", l.built, &source);
  for (const auto& row : shown(s, l.built, &source)) EXPECT_NE(row, "Pump 0/3");
}

TEST(PaletteKeys, WrapClampAndNothingWithoutMatches) {
  std::vector<PaletteItem> entries;
  for (int i = 0; i < 5; ++i) entries.push_back(palette_item("Actions", "", "Item " + std::to_string(i), ""));
  PaletteState s = app_palette();
  vantry::palette_match(s, "", entries);
  ASSERT_EQ(s.matches.size(), 5u);
  vantry::palette_keys(s, {.up = true});
  EXPECT_EQ(s.selected, 4u);  // ArrowUp on the first row: the last
  vantry::palette_keys(s, {.down = true});
  EXPECT_EQ(s.selected, 0u);  // ArrowDown on the last: the first
  vantry::palette_keys(s, {.end = true});
  EXPECT_EQ(s.selected, 4u);
  EXPECT_EQ(vantry::palette_keys(s, {.home = true, .enter = true}), std::optional<std::size_t>(0));
  // The list shrinks below the selection: the last row is selected.
  s.selected = 4;
  vantry::palette_match(s, "item 1", entries);
  vantry::palette_keys(s, {});
  EXPECT_EQ(s.selected, 0u);
  s.selected = 4;
  std::vector<PaletteItem> three(entries.begin(), entries.begin() + 3);
  vantry::palette_match(s, "", three);
  vantry::palette_keys(s, {});
  EXPECT_EQ(s.selected, 2u);
  // No matches: the keys do nothing and Enter chooses nothing.
  vantry::palette_match(s, "zzzz", entries);
  EXPECT_EQ(vantry::palette_keys(s, {.down = true, .enter = true}), std::nullopt);
  EXPECT_EQ(s.selected, 0u);
}

struct PaletteApp {
  shell_test::Harness h;
  PaletteApp() {
    std::vector<korvel::Candidate> cs;
    h.add(cs, korv::kind_modbus, "mb");
    h.create_with(std::move(cs));
    korvel::App& a = *h.app;
    a.action_items = {palette_item("Actions", "", "New connection", ""),
                      palette_item("Connections", "", "Line A", "Modbus TCP"),
                      palette_item("Actions", "", "Toggle theme", "")};
    a.action_requests = {korvel::action::NewConnection{},
                         korvel::action::Pick{0, korvel::pick::Tab{korv::TabRef::with_connection("map", "linea")}},
                         korvel::action::ToggleTheme{}};
    a.palette.open_with();
  }
};

TEST(PaletteChoice, ATabOfAConnectionIsRevealedFirst) {
  PaletteApp p;
  korvel::App& a = *p.h.app;
  korvel::palette_choose(a, 1);
  EXPECT_FALSE(a.palette.open);
  ASSERT_EQ(a.actions.size(), 2u);
  const auto* reveal = std::get_if<korvel::action::RevealConnection>(&a.actions[0]);
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->connection, "linea");
  const auto* pick = std::get_if<korvel::action::Pick>(&a.actions[1]);
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->front_end, std::optional<std::size_t>(0));
  // Another action is queued alone; an index beyond the list only closes.
  a.actions.clear();
  a.palette.open = true;
  korvel::palette_choose(a, 0);
  ASSERT_EQ(a.actions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<korvel::action::NewConnection>(a.actions[0]));
  a.actions.clear();
  a.palette.open = true;
  korvel::palette_choose(a, 9);
  EXPECT_TRUE(a.actions.empty());
  EXPECT_FALSE(a.palette.open);
}

TEST(PaletteChoice, KeysReachTheListBeforeTheFieldAndEnterQueues) {
  PaletteApp p;
  korvel::App& a = *p.h.app;
  auto pass = [&] { korvel::palette_overlay(a); };
  p.h.ui.raw_frame(pass);
  p.h.ui.raw_frame(pass);
  ASSERT_TRUE(a.palette.open);
  // Empty query: Actions (New connection, Toggle theme), then Connections (Line A).
  // A key pressed twice in one frame acts twice: the second press waits for the next frame.
  p.h.ui.key(GLFW_KEY_DOWN);
  p.h.ui.key(GLFW_KEY_DOWN);
  p.h.ui.raw_frame(pass);
  EXPECT_EQ(a.palette.selected, 2u);
  p.h.ui.key(GLFW_KEY_UP);
  p.h.ui.raw_frame(pass);
  EXPECT_EQ(a.palette.selected, 1u);
  p.h.ui.key(GLFW_KEY_J, vantry::kModCtrl);  // Ctrl+J moves down too
  p.h.ui.raw_frame(pass);
  EXPECT_EQ(a.palette.selected, 2u);
  EXPECT_TRUE(a.palette.query.empty());
  p.h.ui.key(GLFW_KEY_ENTER);
  p.h.ui.raw_frame(pass);
  EXPECT_FALSE(a.palette.open);
  ASSERT_EQ(a.actions.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<korvel::action::RevealConnection>(a.actions[0]));
  EXPECT_TRUE(std::holds_alternative<korvel::action::Pick>(a.actions[1]));
}

TEST(PaletteChoice, NoMatchTextAndEscapeCloses) {
  PaletteApp p;
  korvel::App& a = *p.h.app;
  auto pass = [&] { korvel::palette_overlay(a); };
  a.palette.query = "zzzz";
  p.h.ui.raw_frame(pass);
  p.h.ui.raw_frame(pass, true);
  EXPECT_NE(vantry::kit_find_text("Nothing matches \xE2\x80\x9Czzzz\xE2\x80\x9D in this project."), nullptr);
  p.h.ui.key(GLFW_KEY_ENTER);
  p.h.ui.raw_frame(pass);
  EXPECT_TRUE(a.palette.open);
  EXPECT_TRUE(a.actions.empty());
  p.h.ui.key(GLFW_KEY_ESCAPE);
  p.h.ui.raw_frame(pass);
  EXPECT_FALSE(a.palette.open);
  EXPECT_TRUE(a.actions.empty());
}

// An action or a problem whose target is a side view opens that view from the palette; it is
// not handed back to its front end as an action id, nor does a problem open the Problems view.
TEST(PaletteChoice, ASideViewTargetOpensItsSideView) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
    cs.push_back({korvel::demo_front_end(k, h.wall), true});
  h.create_with(std::move(cs));
  korvel::App& a = *h.app;
  h.frame();
  struct Case {
    const char* label;
    std::uint8_t side_view;
  };
  for (const Case c : {Case{"Open Modbus recordings", 4}, Case{"OPC UA certificates", 3},
                       Case{"Server certificate expires in 23 days", 3},
                       Case{"Client certificate expires in 12 days", 3}}) {
    SCOPED_TRACE(c.label);
    a.side_view = 0;
    a.side_visible = false;
    a.toast_slot.reset();
    a.queue(korvel::action::TogglePalette{});
    h.frame();
    ASSERT_TRUE(a.palette.open);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < a.action_items.size(); ++i)
      if (a.action_items[i].label.starts_with(c.label)) index = i;
    ASSERT_TRUE(index.has_value());
    korvel::palette_choose(a, *index);
    h.frame();
    EXPECT_EQ(a.side_view, c.side_view);
    EXPECT_TRUE(a.side_visible);
    EXPECT_FALSE(a.toast_slot.has_value()) << a.toast_slot->title;
  }
}

}  // namespace
