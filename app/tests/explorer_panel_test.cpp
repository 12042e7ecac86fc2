// The explorer side panel drawn headless with fake front ends: what each tab shows, and what
// a click on its rows, links and menus queues.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "explorer_fakes.hpp"
#include "app/settings.hpp"
#include "frame/frame_layout.hpp"
#include "korv/config_dir.hpp"
#include "frame/queries.hpp"
#include "project/demo_project.hpp"
#include "vantry/kit_fonts.hpp"
#include "korv_test/temp_dir.hpp"
#include "vantry/record.hpp"
#include "vantry/severity.hpp"

namespace {

using explorer_test::Bench;
using explorer_test::connection;
namespace action = korvel::action;

template <typename T>
std::vector<T> of(const std::vector<korvel::AppAction>& actions) {
  std::vector<T> out;
  for (const auto& a : actions)
    if (const T* t = std::get_if<T>(&a)) out.push_back(*t);
  return out;
}

bool shown(std::string_view text) { return explorer_test::find_text(text) != nullptr; }

TEST(ExplorerPanel, ConnectionRowChipsLinkAndClicks) {
  Bench b;
  b.fakes[1]->entries = {connection("pal", "Palletiser", "", korv::kind_opcua), connection("up", "Boiler", "", korv::kind_opcua, korv::ConnStatus::connected)};
  b.fakes[1]->notes["pal"] = {{"connection refused", "refused", std::nullopt, std::nullopt, "plug-zap", korv::Tone::warning},
                              {"idle", std::nullopt, std::nullopt, std::nullopt, "moon", korv::Tone::neutral},
                              {"try again", std::nullopt, "Retry", "retry:pal", "rotate-ccw", korv::Tone::neutral}};
  b.app().expanded.insert("s:");
  b.frame();
  EXPECT_TRUE(shown("Explorer"));
  EXPECT_TRUE(shown("refused"));

  // The link runs the front end's action.
  ASSERT_TRUE(b.click("Retry"));
  auto runs = of<action::RunProtocolAction>(b.take());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].front_end, 1u);
  EXPECT_EQ(runs[0].action, "retry:pal");

  // A click on a connection without children explains it in a toast.
  ASSERT_TRUE(b.click("Palletiser"));
  auto toasts = of<action::ShowToast>(b.take());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].title, "Palletiser is not connected");
  EXPECT_EQ(toasts[0].detail, "Double-click it, or \xE2\x8B\xAF \xE2\x86\x92 Connect");
  EXPECT_EQ(toasts[0].kind, korv::ToastKind::neutral);

  // A connected one toggles its branch.
  ASSERT_TRUE(b.click("Boiler"));
  auto toggles = of<action::ToggleNode>(b.take());
  ASSERT_EQ(toggles.size(), 1u);
  EXPECT_EQ(toggles[0].key, "c:up");

  // The second click of a double-click queues only OpenConnection.
  b.frame();
  const vantry::DrawRecord* r = explorer_test::find_text("Palletiser");
  ASSERT_NE(r, nullptr);
  const ImVec2 at = shell_test::centre(*r);
  b.h.ui.click(at, [&] { b.body(); });
  b.take();
  b.h.ui.click(at, [&] { b.body(); });
  auto second = b.take();
  ASSERT_EQ(second.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<action::OpenConnection>(second[0]));
  EXPECT_EQ(std::get<action::OpenConnection>(second[0]).connection, "pal");
}

TEST(ExplorerPanel, NoMatchShowsTheCaptionAndHandsTheSearchToThePalette) {
  Bench b;
  b.fakes[0]->entries = {connection("plc", "Boiler PLC", "", korv::kind_modbus)};
  b.app().explorer_search = "  Pump ";
  b.frame();
  EXPECT_TRUE(shown("Nothing matches \xE2\x80\x9CPump\xE2\x80\x9D."));
  EXPECT_FALSE(shown("Decoder"));
  ASSERT_TRUE(b.click("Search registers, nodes"));  // elided in a 340-point panel
  auto opens = of<action::OpenPalette>(b.take());
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].query, "Pump");

  // Blanks only: no query, the fixed rows and every site.
  b.app().explorer_search = "   ";
  b.frame();
  EXPECT_TRUE(shown("Decoder"));
  EXPECT_FALSE(shown("Search registers, nodes"));
}

// One row named "Öl-Pumpe" in each protocol, as a child of a connected connection and as a
// connection's own name: the search finds all three whichever case the query is typed in.
TEST(ExplorerPanel, SearchFindsTheSameRowOfEveryProtocolInAnyCase) {
  const std::string row = "\xC3\x96l-Pumpe";  // Öl-Pumpe
  Bench b;
  const char* lines[] = {"Line Modbus", "Line OPC", "Line MQTT"};
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    const std::string id = "line" + std::to_string(kind);
    const auto protocol = static_cast<korv::ProtocolKind>(kind);
    b.fakes[kind]->entries = {connection(id, lines[kind], "", protocol, korv::ConnStatus::connected),
                              connection("named" + std::to_string(kind), row, "plant", protocol)};
    b.fakes[kind]->child_texts[id] = "holding 40001 " + row;
  }
  struct Case {
    const char* typed;
  } cases[] = {{"\xC3\x96l"}, {"\xC3\xB6l"}, {"\xC3\x96L"}, {"  \xC3\xB6L-pUMPE "}};
  for (const auto& c : cases) {
    b.app().explorer_search = c.typed;
    b.frame();
    for (const char* line : lines) EXPECT_TRUE(shown(line)) << c.typed << ": " << line;
    std::size_t named = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(row)) ++named;
    EXPECT_EQ(named, 3u) << c.typed;
  }
  // A text that is in none of them still finds nothing.
  b.app().explorer_search = "\xC3\x96lfilter";
  b.frame();
  for (const char* line : lines) EXPECT_FALSE(shown(line)) << line;
}

TEST(ExplorerPanel, DiscoverMenuListsOnlyTheFrontEndsThatOfferDiscovery) {
  Bench b;
  korv::Action offer;
  offer.group = "Discover";
  offer.title = "Find OPC UA servers";
  offer.glyph = std::string(vantry::icon_glyph("radar").view());
  offer.target = std::string("discover");
  b.fakes[1]->discover = offer;
  b.frame();
  // The Discover button is the header's middle one: 28-point buttons, 2 points apart, from the
  // right edge less the border and 6 points.
  const ImVec2 at(380 - 1 - 6 - 28 - 2 - 14, 40 + 17.5f);
  b.h.ui.click(at, [&] { b.body(); });
  b.frame();
  EXPECT_TRUE(shown("Discover"));
  EXPECT_TRUE(shown("Find OPC UA servers"));
  EXPECT_FALSE(shown("Nothing to discover in this build"));
  ASSERT_TRUE(b.click("Find OPC UA servers"));
  auto picks = of<action::Pick>(b.take());
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].front_end, 1u);
  ASSERT_TRUE(std::holds_alternative<korvel::pick::RunAction>(picks[0].target));
  EXPECT_EQ(std::get<korvel::pick::RunAction>(picks[0].target).action, "discover");

  Bench none;
  none.frame();
  none.h.ui.click(at, [&] { none.body(); });
  none.frame();
  EXPECT_TRUE(shown("Nothing to discover in this build"));
  ASSERT_TRUE(none.click("Nothing to discover in this build"));
  EXPECT_TRUE(of<action::Pick>(none.take()).empty());
}

TEST(ExplorerPanel, ProblemsRecordingsAndProjectTabs) {
  Bench b;
  b.fakes[0]->entries = {connection("plc", "Boiler PLC", "", korv::kind_modbus)};
  auto problem = [](std::string title, korv::Severity severity, std::string conn) {
    korv::Problem p;
    p.title = std::move(title);
    p.severity = severity;
    p.connection = std::move(conn);
    p.more = {"detail of " + p.title};
    return p;
  };
  b.fakes[0]->problem_list = {problem("an info", korv::Severity::info, "plc"), problem("an error", korv::Severity::error, "gone"),
                              problem("a warning", korv::Severity::warning, "plc")};
  b.app().side_view = 5;
  b.frame();
  EXPECT_TRUE(shown("3"));
  const auto* err = explorer_test::find_text("an error");
  const auto* warn = explorer_test::find_text("a warning");
  const auto* info = explorer_test::find_text("an info");
  ASSERT_TRUE(err && warn && info);
  EXPECT_LT(err->min.y, warn->min.y);
  EXPECT_LT(warn->min.y, info->min.y);
  // An unknown connection shows its bare id, then the detail.
  EXPECT_TRUE(shown("gone \xC2\xB7 detail of an error"));

  // Recordings: the running one first, counting up.
  b.app().side_view = 4;
  b.frame();
  EXPECT_TRUE(shown("No recordings yet. Record a connection from the toolbar."));
  b.app().recording = "plc";
  b.app().recording_started_ms = b.h.wall - 187'000;
  b.frame();
  EXPECT_TRUE(shown("Recording Boiler PLC"));
  EXPECT_TRUE(shown("REC 03:07 \xC2\xB7 stop to save"));
  b.app().recording_started_ms = b.h.wall - 3'725'000;
  b.frame();
  EXPECT_TRUE(shown("REC 62:05 \xC2\xB7 stop to save"));
  ASSERT_TRUE(b.click("Recording Boiler PLC"));
  EXPECT_EQ(of<action::ToggleRecording>(b.take()).size(), 1u);
  // A saved recording without a duration (or a time) has no empty field between its dots.
  b.fakes[0]->recording_list = {korv::RecordingEntry{"r1", "plc", "rec-1", "Dec 28, 23:13", "", "504 reads", std::nullopt},
                                korv::RecordingEntry{"r2", "plc", "rec-2", "", "", "12 reads", std::nullopt}};
  b.frame();
  EXPECT_TRUE(shown("Boiler PLC \xC2\xB7 Dec 28, 23:13 \xC2\xB7 504 reads"));
  EXPECT_TRUE(shown("Boiler PLC \xC2\xB7 12 reads"));
  b.fakes[0]->recording_list.clear();

  // Project: the demo's line, then an untitled project's.
  b.app().side_view = 2;
  b.app().project = korvel::builtin_demo_project();
  b.frame();
  EXPECT_TRUE(shown("bundled demo project"));
  b.app().project = korvel::ProjectDoc{};
  b.app().project.project.name = "Untitled";
  b.app().project.file_name = "untitled.korv.yaml";
  b.frame();
  EXPECT_TRUE(shown("not saved yet"));
  ASSERT_TRUE(b.click("untitled.korv.yaml"));
  auto tabs = of<action::OpenTab>(b.take());
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].tab.view, "tags");
}

// A truncated settings file at the start is kept aside, and its problem shows in the
// Problems tab beside the front ends' with the kept file's name; a click shows Problems.
TEST(ExplorerPanel, AKeptAsideSettingsFileShowsInProblems) {
  korv_test::TempDir dir;
  korv_test::write_file(dir / "settings.json", "{\n  \"dark\": false,\n  \"side\": \"ex");
  korvel::SettingsStart start = korvel::Settings::load_for_start(dir / "settings.json", std::chrono::system_clock::now());
  ASSERT_TRUE(start.problem);
  const std::string kept_line = start.problem->more.at(0);
  ASSERT_TRUE(kept_line.starts_with("kept as settings.json.broken-")) << kept_line;

  // A file kept aside is an error; of equal levels the front ends' come first.
  ASSERT_EQ(start.problem->severity, korv::Severity::error);
  korv::Problem front_end_problem;
  front_end_problem.title = "a front end's warning";
  front_end_problem.severity = korv::Severity::error;
  Bench b(3, {*start.problem});
  b.fakes[0]->problem_list = {front_end_problem};
  b.app().side_view = 5;
  b.frame();
  EXPECT_TRUE(shown("2"));
  const auto* own = explorer_test::find_text("The shell settings could not be read");
  const auto* theirs = explorer_test::find_text("a front end's warning");
  ASSERT_TRUE(own && theirs);
  EXPECT_LT(theirs->min.y, own->min.y);
  bool kept_shown = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(kept_line) != std::string::npos) kept_shown = true;
  EXPECT_TRUE(kept_shown) << kept_line;
  EXPECT_EQ(korvel::count_open_problems(b.app()), 2u);

  ASSERT_TRUE(b.click("The shell settings could not be read"));
  auto picks = of<action::Pick>(b.take());
  ASSERT_EQ(picks.size(), 1u);
  const auto* side = std::get_if<korvel::pick::SideView>(&picks[0].target);
  ASSERT_TRUE(side);
  EXPECT_EQ(side->view, 5);
}

TEST(ExplorerPanel, SiteMenuOffersDeletionOnlyForAnEmptyProjectSite) {
  Bench b;
  b.app().project.project.sites = {{"north", "North hall"}, {"south", "South hall"}};
  b.fakes[0]->entries = {connection("plc", "Boiler PLC", "north", korv::kind_modbus)};
  // The empty site: its menu deletes it.
  ASSERT_TRUE(b.click("South hall", 1));
  b.frame();
  EXPECT_TRUE(shown("New connection here\xE2\x80\xA6"));
  ASSERT_TRUE(b.click("Delete site"));
  auto deletes = of<action::DeleteSite>(b.take());
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].site, "south");

  // A site with a connection: the row is there but queues nothing.
  ASSERT_TRUE(b.click("North hall", 1));
  b.frame();
  ASSERT_TRUE(b.click("Delete site"));
  EXPECT_TRUE(of<action::DeleteSite>(b.take()).empty());
  ASSERT_TRUE(b.click("Rename site\xE2\x80\xA6"));
  auto renames = of<action::SitePrompt>(b.take());
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].site, "north");
}

}  // namespace

namespace {

TEST(ExplorerPanel, BrowseTargetFallsBackWithoutForgettingTheChoice) {
  Bench b;
  b.app().side_view = 1;
  b.frame();
  EXPECT_TRUE(shown("Connect to an OPC UA server or an MQTT broker to browse it."));

  b.fakes[1]->browsable = true;
  b.fakes[1]->entries = {connection("a", "Server A", "", korv::kind_opcua, korv::ConnStatus::connected), connection("b", "Server B", "", korv::kind_opcua, korv::ConnStatus::connected)};
  b.fakes[0]->entries = {connection("plc", "Boiler PLC", "", korv::kind_modbus, korv::ConnStatus::connected)};  // its front end cannot browse
  b.frame();
  EXPECT_EQ(korvel::browse_candidates(b.app()),
            (std::vector<korvel::BrowseCandidate>{{1, "a"}, {1, "b"}}));
  EXPECT_TRUE(shown("Server A"));

  // Choosing B in the chooser's menu stores it at once.
  ASSERT_TRUE(b.click("Server A"));
  b.frame();
  ASSERT_TRUE(b.click("Server B"));
  EXPECT_EQ(b.app().browse_connection, "b");
  b.frame();
  EXPECT_EQ(korvel::browse_target_of(b.app(), korvel::browse_candidates(b.app()))->connection, "b");

  // B goes down: A is browsed, and the choice is kept for when B is back.
  b.fakes[1]->entries[1].status = korv::ConnStatus::offline;
  b.frame();
  EXPECT_EQ(korvel::browse_target_of(b.app(), korvel::browse_candidates(b.app()))->connection, "a");
  EXPECT_EQ(b.app().browse_connection, "b");
  b.fakes[1]->entries[1].status = korv::ConnStatus::connected;
  b.frame();
  EXPECT_EQ(korvel::browse_target_of(b.app(), korvel::browse_candidates(b.app()))->connection, "b");
}

}  // namespace

namespace {

// The Explorer's own buttons, from the header's right end: New connection, Discover, New site.
TEST(ExplorerPanel, ExplorerHeaderButtonsQueueANewConnectionAndANewSite) {
  Bench b;
  b.frame();
  const float right = 380 - 1 - 6, cy = 40 + 17.5f;
  auto centre = [&](int slot) { return ImVec2(right - 30 * static_cast<float>(slot) - 14, cy); };
  b.h.ui.click(centre(0), [&] { b.body(); });
  auto news = of<action::NewConnection>(b.take());
  ASSERT_EQ(news.size(), 1u);
  EXPECT_FALSE(news[0].front_end);
  b.h.ui.click(centre(2), [&] { b.body(); });
  auto sites = of<action::SitePrompt>(b.take());
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_FALSE(sites[0].site);
}

// Every tab's header is 36 points high: its title centred in it and the tab's first line
// right under it.
TEST(ExplorerPanel, EveryTabHeaderIs36PointsHigh) {
  Bench b;
  const char* titles[] = {"Explorer", "Browse", "Project", "Certificates", "Recordings", "Problems"};
  for (std::uint8_t tab = 0; tab < 6; ++tab) {
    b.app().side_view = tab;
    b.frame();
    const vantry::DrawRecord* title = vantry::kit_find_text(titles[tab]);
    ASSERT_NE(title, nullptr) << titles[tab];
    EXPECT_NEAR((title->min.y + title->max.y) / 2, 40 + 17.5f, 1.0f) << titles[tab];
    EXPECT_EQ(title->font, vantry::kit_font(13)) << titles[tab];
    EXPECT_EQ(title->min.x, 40 + 12) << titles[tab];
  }
  // The body starts right under the header: the Project tab's folder line.
  b.app().side_view = 2;
  b.frame();
  const vantry::DrawRecord* line = vantry::kit_find_text("bundled demo project");
  ASSERT_NE(line, nullptr);
  EXPECT_GE(line->min.y, 40 + 36);
  EXPECT_LT(line->max.y, 40 + 36 + 22);
  EXPECT_EQ(line->font, vantry::monospace(11));
  EXPECT_EQ(line->color, vantry::kit_theme()[vantry::Role::text_muted]);
}

// Tab walks a header's buttons as they read, from left to right: in the Explorer New site,
// Discover, New connection; in the Project tab the front ends' buttons, then Open a project
// and New project.
TEST(ExplorerPanel, TabWalksHeaderButtonsFromLeftToRight) {
  struct Case {
    std::uint8_t tab;
    std::size_t buttons;
  } cases[] = {{0, 3}, {2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tab));
    Bench b;
    b.fakes[1]->buttons[korv::SideView::project] = {
        korv::PanelButton{"Button a", "a", std::string(vantry::icon_glyph("plus").view()), 0},
        korv::PanelButton{"Button b", "b", std::string(vantry::icon_glyph("plus").view()), 0}};
    b.app().side_view = c.tab;
    b.frame();
    b.frame();
    std::vector<float> lefts;
    for (std::size_t i = 0; i < c.buttons; ++i) {
      b.h.ui.key(GLFW_KEY_TAB);
      b.frame();
      b.frame();
      const vantry::DrawRecord* ring = nullptr;
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::focus) ring = &r;
      ASSERT_NE(ring, nullptr) << "Tab " << i + 1;
      EXPECT_LT(ring->max.y, 40 + 36) << "Tab " << i + 1;  // in the header
      lefts.push_back(ring->min.x);
    }
    for (std::size_t i = 1; i < lefts.size(); ++i) EXPECT_GT(lefts[i], lefts[i - 1]) << "Tab " << i + 1;
    // The last one is the button at the header's right end.
    EXPECT_NEAR(lefts.back(), 380 - 1 - 6 - 28, 1.0f);
  }
}

TEST(ExplorerPanel, FrontEndButtonsReadLeftToRightBeforeTheTabsOwn) {
  Bench b;
  auto button = [](std::string action, bool on = false) {
    return korv::PanelButton{"Button " + action, action, std::string(vantry::icon_glyph("plus").view()), on};
  };
  b.fakes[0]->buttons[korv::SideView::project] = {button("a"), button("b")};
  b.fakes[2]->buttons[korv::SideView::project] = {button("same", true), button("d")};
  b.app().side_view = 2;
  b.frame();
  // The header's strip from its right end (the region's right edge less the border and 6
  // points): New project, Open a project, then the front ends' buttons, 28 points wide and
  // 2 apart, read from right to left.
  const float right = 380 - 1 - 6, cy = 40 + 17.5f;
  auto centre = [&](int slot) { return ImVec2(right - 30 * static_cast<float>(slot) - 14, cy); };
  struct Case {
    int slot;
    std::size_t front_end;
    const char* action;
  } cases[] = {{5, 0, "a"}, {4, 0, "b"}, {3, 2, "same"}, {2, 2, "d"}};
  for (const auto& c : cases) {
    b.h.ui.click(centre(c.slot), [&] { b.body(); });
    auto runs = of<action::RunProtocolAction>(b.take());
    ASSERT_EQ(runs.size(), 1u) << c.slot;
    EXPECT_EQ(runs[0].front_end, c.front_end);
    EXPECT_EQ(runs[0].action, c.action);
  }
  b.h.ui.click(centre(0), [&] { b.body(); });
  EXPECT_EQ(of<action::NewProject>(b.take()).size(), 1u);
  b.h.ui.click(centre(1), [&] { b.body(); });
  EXPECT_EQ(of<action::OpenProject>(b.take()).size(), 1u);
  // The active button carries its accent bar: 12 by 2 points, 1 point above its lower edge.
  b.frame();
  const vantry::Color accent = vantry::kit_theme()[vantry::Role::accent];
  bool bar = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == accent && std::abs(r.max.x - r.min.x - 12) < 0.01f &&
        std::abs(r.max.y - r.min.y - 2) < 0.01f && std::abs(shell_test::centre(r).x - centre(3).x) < 0.01f)
      bar = true;
  EXPECT_TRUE(bar);
}

}  // namespace

namespace {

// The fills painted on the row of a recorded text, between its top and bottom.
std::vector<vantry::DrawRecord> fills_beside(const vantry::DrawRecord& text) {
  std::vector<vantry::DrawRecord> out;
  const float cy = shell_test::centre(text).y;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.min.y < cy && r.max.y > cy && r.max.x - r.min.x < 12) out.push_back(r);
  return out;
}

TEST(ExplorerPanel, ProjectItemCountsCarryTheirConnectionsColourAtTheirLeft) {
  Bench b;
  b.fakes[1]->entries = {connection("lab", "Lab PLC", "", korv::kind_opcua)};
  auto item = [](std::string title, std::optional<std::string> used_by, std::uint64_t count) {
    korv::ProjectItem it;
    it.kind_label = "Watch list";
    it.file_name = title + ".uawatch.yaml";
    it.title = std::move(title);
    it.used_by = std::move(used_by);
    it.count = count;
    it.kind = korv::kind_opcua;
    return it;
  };
  b.fakes[1]->items = {item("Extruder", "lab", 57), item("Orphan", "gone", 43), item("Loose", std::nullopt, 31)};
  b.app().side_view = 2;
  b.frame();
  struct Case {
    const char* title;
    const char* count;
    std::optional<vantry::Color> square;
  } cases[] = {{"Extruder", "57", korvel::parse_hex_color("#3574F0")},
               {"Orphan", "43", korvel::unknown_connection_colour},
               {"Loose", "31", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const vantry::DrawRecord* title = explorer_test::find_text(c.title);
    ASSERT_NE(title, nullptr);
    const vantry::DrawRecord* count = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == c.count && std::abs(shell_test::centre(r).y - shell_test::centre(*title).y) < 2)
        count = &r;
    ASSERT_NE(count, nullptr);
    EXPECT_GT(count->min.x, title->max.x);
    std::vector<vantry::DrawRecord> squares;
    for (const auto& f : fills_beside(*count))
      if (!c.square || f.color == *c.square) squares.push_back(f);
    if (!c.square) {
      EXPECT_TRUE(squares.empty());
      continue;
    }
    ASSERT_EQ(squares.size(), 1u);
    // A small rounded square just left of the count, inside the row.
    EXPECT_LE(squares[0].max.x, count->min.x);
    EXPECT_GT(squares[0].min.x, title->max.x);
    EXPECT_GT(squares[0].rounding, 0);
  }
}

// Two front ends' items under one group title share one section bar; front ends that draw no
// certificates leave the kit's hint; a problem's glyph follows its level, one without a
// connection has no name before its detail, and a click picks it for its own front end.
TEST(ExplorerPanel, SharedGroupsCertificatesHintAndProblemRows) {
  Bench b;
  auto item = [](std::string title, korv::ProtocolKind kind) {
    korv::ProjectItem it;
    it.kind_label = "Watch list";
    it.file_name = title + ".watch.yaml";
    it.title = std::move(title);
    it.count = 3;
    it.kind = kind;
    return it;
  };
  b.fakes[0]->items = {item("Boilers", korv::kind_modbus)};
  b.fakes[1]->items = {item("Presses", korv::kind_opcua)};
  b.app().side_view = 2;
  b.frame();
  int bars = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "Watch lists") ++bars;
  EXPECT_EQ(bars, 1);
  EXPECT_TRUE(shown("2"));
  EXPECT_TRUE(shown("Boilers") && shown("Presses"));

  b.app().side_view = 3;
  b.frame();
  EXPECT_TRUE(shown("No certificates."));
  // Under the header, the certificate stores' folder.
  if (korv::config_dir()) {
    const bool pki = std::any_of(vantry::kit_recorded().begin(), vantry::kit_recorded().end(), [](const auto& r) {
      return r.kind == vantry::DrawKind::text && r.text.ends_with("/pki");
    });
    EXPECT_TRUE(pki);
  }

  korv::Problem loose;
  loose.title = "Clock drift";
  loose.severity = korv::Severity::warning;
  loose.more = {"12 s behind"};
  b.fakes[1]->problem_list = {loose};
  b.app().side_view = 5;
  b.frame();
  const vantry::DrawRecord* detail = explorer_test::find_text("12 s behind");
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(explorer_test::find_text("\xC2\xB7 12 s behind"), nullptr);
  const vantry::DrawRecord* glyph = explorer_test::find_text(vantry::severity_glyph(korv::Severity::warning).view());
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->color, vantry::kit_theme()[vantry::Role::warning]);
  ASSERT_TRUE(b.click("Clock drift"));
  const auto picks = of<action::Pick>(b.take());
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].front_end, std::optional<std::size_t>(1));
}

TEST(ExplorerPanel, TagHitKeepsItsLabelAndCutsItsDetailFirst) {
  Bench b;
  b.width = korvel::side_width_default;
  b.fakes[0]->entries = {connection("plc", "Intake pumping station controller", "", korv::kind_modbus)};
  korv::Tag t;
  t.connection = "plc";
  t.id = "intake_flow_total";
  t.label = "intake_flow";
  b.app().project.project.tags = {t};
  b.app().explorer_search = "@intake";
  b.frame();
  const vantry::DrawRecord* label = explorer_test::find_text("intake");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "intake_flow");
  const vantry::DrawRecord* detail = explorer_test::find_text("Intake pumping");
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->text.ends_with("\xE2\x80\xA6")) << detail->text;
  EXPECT_GE(detail->min.x, label->max.x);
  EXPECT_LE(detail->max.x, 40 + b.width);

  // With room for both, nothing is cut.
  b.width = 700;
  b.frame();
  ASSERT_NE(explorer_test::find_text("intake_flow"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Intake pumping station controller \xC2\xB7 @intake_flow_total"), nullptr);
}

}  // namespace
