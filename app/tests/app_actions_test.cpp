// The App's action queue on a headless App with fake front ends: the tab rules, the passes,
// the side panel, the toasts, the recent projects, recording, sites, the file dialogs and the
// exchange-file outcomes they hand to the import and export dialog.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fmt/value_text.hpp"
#include "frame/queries.hpp"
#include "korv_test/temp_dir.hpp"
#include "platform/native_dialog.hpp"
#include "project/toast_accent.hpp"
#include "project/writer.hpp"
#include "vantry/kit_fonts.hpp"
#include "workbench_bench.hpp"

namespace {

using korv::TabRef;
using wb_test::Bench;
namespace action = korvel::action;

korv::ConnectionEntry connection(std::string id, korv::ProtocolKind kind, std::string site = "") {
  korv::ConnectionEntry e = shell_test::entry(std::move(id), kind);
  e.site = std::move(site);
  return e;
}

TEST(AppActions, CloseTabKeepsTheActiveTabWhereTheRowSaysSo) {
  struct Case {
    std::size_t active, close;
    std::string active_after;
  } cases[] = {
      {1, 1, "c"},  // the active middle tab: its right neighbour
      {2, 2, "b"},  // the active last tab: the new last one
      {2, 0, "c"},  // a tab before the active one: the same tab
      {0, 2, "a"},  // a tab after the active one: unchanged
  };
  for (const auto& c : cases) {
    Bench b;
    b.open({"a", "b", "c"});
    b.app().active_tab = c.active;
    b.app().run_action(action::CloseTab{c.close});
    ASSERT_TRUE(b.app().active_tab);
    EXPECT_EQ(b.app().tabs[*b.app().active_tab].tab.view, c.active_after) << c.active << " " << c.close;
    EXPECT_EQ(b.app().closed_tabs.size(), 1u);
  }
  Bench only;
  only.open({"a"});
  only.app().run_action(action::CloseTab{0});
  EXPECT_FALSE(only.app().active_tab);
  EXPECT_TRUE(only.app().tabs.empty());
  only.app().run_action(action::CloseTab{5});  // out of range: nothing
  only.app().run_action(action::SelectTab{0});
  EXPECT_FALSE(only.app().active_tab);
}

TEST(AppActions, CloseOthersMoveAndReopen) {
  Bench b;
  b.open({"a", "b", "c"});
  b.app().active_tab = 2;
  b.app().run_action(action::CloseOtherTabs{1});
  EXPECT_EQ(b.views(), std::vector<std::string>{"b"});
  EXPECT_EQ(b.app().active_tab, 0u);
  EXPECT_EQ(b.app().closed_tabs.size(), 2u);

  b.open({"c", "d"});
  b.app().active_tab = 1;
  b.app().run_action(action::MoveTab{2, 0});  // the moved tab becomes active
  EXPECT_EQ(b.views(), (std::vector<std::string>{"d", "b", "c"}));
  EXPECT_EQ(b.app().active_tab, 0u);
  b.app().run_action(action::MoveTab{0, 3});  // out of range: nothing
  EXPECT_EQ(b.views(), (std::vector<std::string>{"d", "b", "c"}));

  // An equal open tab is reused, takes the extra and becomes active; its serial stays.
  const std::uint64_t serial = b.app().tabs[2].serial;
  TabRef again = TabRef::make("c");
  again.extra = "x";
  b.app().run_action(action::OpenTab{again});
  EXPECT_EQ(b.app().tabs.size(), 3u);
  EXPECT_EQ(b.app().active_tab, 2u);
  EXPECT_EQ(b.app().tabs[2].tab.extra, "x");
  EXPECT_EQ(b.app().tabs[2].serial, serial);

  b.app().run_action(action::CloseAllTabs{});
  EXPECT_TRUE(b.app().tabs.empty());
  EXPECT_FALSE(b.app().active_tab);
}

TEST(AppActions, ConnectionRemovedClosesItsTabsAtOnce) {
  Bench b;
  b.app().open_tab(TabRef::with_connection("device", "x"));
  b.app().open_tab(TabRef::make("tags"));
  b.app().open_tab(TabRef::with_connection("registers", "x"));
  b.app().active_tab = 1;
  b.app().requests.push_back(korv::request::ConnectionRemoved{"x"});
  b.app().run_actions();
  EXPECT_EQ(b.views(), std::vector<std::string>{"tags"});
  EXPECT_EQ(b.app().active_tab, 0u);
}

TEST(AppActions, ATabClosedInTheFrameAConnectionWentIsTheOneTheRowShowed) {
  // The row drew [device of x, a, b] and the user closed "a"; the front end removed x in the
  // same frame. The click's index is the drawn row's, so it is carried out first.
  Bench b;
  b.app().open_tab(TabRef::with_connection("device", "x"));
  b.open({"a", "b"});
  b.app().queue(action::CloseTab{1});
  b.app().requests.push_back(korv::request::ConnectionRemoved{"x"});
  b.app().run_actions();
  EXPECT_EQ(b.views(), std::vector<std::string>{"b"});
}

TEST(AppActions, ChainsRunInLaterPassesAndStopAfterEight) {
  {
    // Pick with a Browse target queues BrowseConnection, which queues ShowSideView: one call.
    Bench b;
    b.app().side_visible = false;
    b.app().queue(action::Pick{std::nullopt, korvel::pick::Browse{"x"}});
    b.app().run_actions();
    EXPECT_TRUE(b.app().actions.empty());
    EXPECT_EQ(b.app().browse_connection, "x");
    EXPECT_EQ(b.app().side_view, 1);
    EXPECT_TRUE(b.app().side_visible);
  }
  // A front end that asks for a new form every time it opens one: eight forms per call, and
  // the chain goes on in the next call.
  Bench b(1);
  b.fes[0]->ask_again = true;
  b.app().queue(action::NewConnection{});
  b.app().run_actions();
  EXPECT_EQ(b.fes[0]->forms, 7);  // the first pass only turns NewConnection into NewConnection 0
  const bool waiting = !b.app().actions.empty() || !b.app().requests.empty();
  EXPECT_TRUE(waiting);
  b.app().run_actions();
  EXPECT_EQ(b.fes[0]->forms, 15);
}

TEST(AppActions, PickCarriesOutEachTarget) {
  Bench b;
  b.app().side_visible = false;
  b.app().queue(action::Pick{1, korvel::pick::SideView{4}});
  b.app().run_actions();
  EXPECT_TRUE(b.app().side_visible);
  EXPECT_EQ(b.app().side_view, 4);

  // The same tab target twice: one tab, active; the copy is independent of the original.
  korvel::PickTarget tab = korvel::pick::Tab{TabRef::make("decoder")};
  korvel::PickTarget copy = korvel::clone_open_target(tab);
  std::get<korvel::pick::Tab>(tab).tab.view = "changed";
  b.app().queue(action::Pick{0, copy});
  b.app().queue(action::Pick{0, copy});
  b.app().run_actions();
  EXPECT_EQ(b.views(), std::vector<std::string>{"decoder"});
  EXPECT_EQ(b.app().active_tab, 0u);

  // An action target without a front end index does nothing; in the compact layout a pick
  // hides the floating side panel.
  b.app().compact = true;
  b.app().side_visible = true;
  b.app().queue(action::Pick{std::nullopt, korvel::pick::RunAction{"x"}});
  b.app().run_actions();
  EXPECT_FALSE(b.app().side_visible);
  EXPECT_FALSE(b.app().settings.side_visible);
}

TEST(AppActions, NewConnectionWithoutAnIndex) {
  Bench one(1);
  one.app().run_action(action::NewConnection{});
  EXPECT_EQ(one.app().actions.size(), 1u);  // NewConnection 0, for the next pass
  one.app().run_actions();
  EXPECT_EQ(one.fes[0]->forms, 1);
  EXPECT_FALSE(one.app().new_connection_open);

  Bench three(3);
  three.app().waiting_site = "bench";
  three.app().run_action(action::NewConnection{});
  EXPECT_TRUE(three.app().new_connection_open);
  EXPECT_FALSE(three.app().waiting_site);
  EXPECT_TRUE(three.app().actions.empty());
  for (auto* fe : three.fes) EXPECT_EQ(fe->forms, 0);

  // A front end asking for a form of its kind gets it through the request.
  three.app().requests.push_back(korv::request::NewConnectionOf{korv::kind_mqtt});
  three.app().run_actions();
  EXPECT_EQ(three.fes[2]->forms, 1);
  EXPECT_FALSE(three.app().new_connection_open);
}

TEST(AppActions, ShowSideViewToggleHidesAndShows) {
  Bench b;
  b.app().side_visible = true;
  b.app().side_view = 2;
  b.app().run_action(action::ShowSideView{true, 2});
  EXPECT_FALSE(b.app().side_visible);
  EXPECT_FALSE(b.app().settings.side_visible);
  b.app().run_action(action::ShowSideView{true, 2});
  EXPECT_TRUE(b.app().side_visible);
  EXPECT_EQ(b.app().settings.side, "project");
  b.app().run_action(action::ShowSideView{true, 5});  // another view: switches, stays visible
  EXPECT_TRUE(b.app().side_visible);
  EXPECT_EQ(b.app().settings.side, "problems");
  b.app().run_action(action::HideSidePanel{});
  EXPECT_FALSE(b.app().settings.side_visible);
  EXPECT_EQ(b.app().side_view, 5);
}

TEST(AppActions, ToastAccentTable) {
  using vantry::rgb;
  using K = korv::ToastKind;
  const std::string warning(vantry::icon_glyph("alert-triangle").view());
  const std::string info(vantry::icon_glyph("info").view());
  struct Case {
    korv::ToastKind kind;
    std::string glyph;
    bool dark;
    std::optional<vantry::Color> accent;
  } cases[] = {
      {K::neutral, info, true, rgb(0x959AA2)},       {K::neutral, info, false, rgb(0x6B6F7C)},
      {K::good, info, true, rgb(0x5FB865)},          {K::good, info, false, rgb(0x3F8F46)},
      {K::good_second, info, true, rgb(0x5FB865)},   {K::good_second, info, false, rgb(0x3F8F46)},
      {K::warning, info, true, rgb(0xE2B45C)},       {K::warning, info, false, rgb(0xA36B00)},
      {K::danger, info, true, rgb(0xE5675F)},        {K::danger, info, false, rgb(0xC9372C)},
      {K::highlighted, info, true, rgb(0x7B61D1)},   {K::highlighted, info, false, rgb(0x7B61D1)},
      {K::by_glyph, warning, true, rgb(0xE2B45C)},   {K::by_glyph, warning, false, rgb(0xA36B00)},
      {K::by_glyph, info, true, std::nullopt},       {static_cast<K>(6), info, false, std::nullopt},
      {static_cast<K>(6), warning, true, rgb(0xE2B45C)},
  };
  for (const auto& c : cases) {
    auto got = korvel::toast_accent(c.kind, c.glyph, c.dark);
    ASSERT_EQ(got.has_value(), c.accent.has_value()) << static_cast<int>(c.kind) << " " << c.dark;
    if (got) {
      EXPECT_EQ(*got, *c.accent) << static_cast<int>(c.kind) << " " << c.dark;
    }
  }
  // App::toast takes the theme in force and replaces the toast shown.
  Bench b;
  b.app().toast("First", "", info, korv::ToastKind::good);
  b.app().toast("Careful", "a detail", warning, korv::ToastKind::by_glyph);
  ASSERT_TRUE(b.app().toast_slot);
  EXPECT_EQ(b.app().toast_slot->title, "Careful");
  EXPECT_EQ(b.app().toast_slot->detail, "a detail");
  EXPECT_EQ(b.app().toast_slot->colour, rgb(0xE2B45C));
  b.app().run_action(action::ToggleTheme{});
  EXPECT_FALSE(b.app().settings.dark);
  b.app().toast("Careful", "", warning, korv::ToastKind::by_glyph);
  EXPECT_EQ(b.app().toast_slot->colour, rgb(0xA36B00));
  b.app().toast("Plain", "", info, korv::ToastKind::by_glyph);
  EXPECT_FALSE(b.app().toast_slot->colour);
}

// A write that the tag's front end refuses, or whose connection no front end lists, is told
// in a warning toast; a tag the project does not have changes nothing.
TEST(AppActions, WriteTagRefusalsAreToasted) {
  Bench b;
  b.fes[0]->entries = {connection("linea", korv::kind_modbus, "bench")};
  korvel::merge_protocol_connections(b.app().registry);
  korv::Tag listed;
  listed.id = "t1";
  listed.label = "Tank level";
  listed.connection = "linea";
  korv::Tag unlisted = listed;
  unlisted.id = "t2";
  unlisted.label = "Old pump";
  unlisted.connection = "gone";
  b.app().project.project.tags.edit() = {listed, unlisted};
  struct Case {
    const char* tag;
    const char* title;
    const char* detail;
  } cases[] = {
      {"t1", "Tank level cannot be written", "this protocol cannot write a tag"},
      {"t2", "Old pump cannot be written", "gone is not in this build"},
  };
  for (const auto& c : cases) {
    b.app().toast_slot.reset();
    b.app().run_action(action::WriteTag{c.tag});
    ASSERT_TRUE(b.app().toast_slot) << c.tag;
    EXPECT_EQ(b.app().toast_slot->title, c.title);
    EXPECT_EQ(b.app().toast_slot->detail, c.detail);
    EXPECT_EQ(b.app().toast_slot->glyph, std::string(vantry::icon_glyph("alert-triangle").view()));
    EXPECT_EQ(b.app().toast_slot->colour, vantry::rgb(0xE2B45C));
  }
  b.app().toast_slot.reset();
  b.app().run_action(action::WriteTag{"none"});
  EXPECT_FALSE(b.app().toast_slot);
}

TEST(AppActions, RecentProjectsKeepEightNewestFirst) {
  Bench b;
  for (int i = 0; i < 9; ++i) {
    b.app().project.path = "/p/" + std::to_string(i) + ".korv.yaml";
    b.app().remember_recent_project();
  }
  ASSERT_EQ(b.app().settings.recent_projects.size(), 8u);
  EXPECT_EQ(b.app().settings.recent_projects.front(), "/p/8.korv.yaml");
  EXPECT_EQ(b.app().settings.recent_projects.back(), "/p/1.korv.yaml");
  EXPECT_EQ(b.app().settings.last_project, "/p/8.korv.yaml");
  b.app().project.path = "/p/4.korv.yaml";
  b.app().remember_recent_project();
  ASSERT_EQ(b.app().settings.recent_projects.size(), 8u);
  EXPECT_EQ(b.app().settings.recent_projects.front(), "/p/4.korv.yaml");
  EXPECT_EQ(
      std::count(b.app().settings.recent_projects.begin(), b.app().settings.recent_projects.end(), "/p/4.korv.yaml"),
      1);
  EXPECT_EQ(b.app().settings.recent_projects[1], "/p/8.korv.yaml");
}

TEST(AppActions, RecordingAboutAndSites) {
  Bench b;
  b.app().run_action(action::ToggleRecording{});
  ASSERT_TRUE(b.app().toast_slot);
  EXPECT_EQ(b.app().toast_slot->title, "Nothing to record");
  EXPECT_EQ(b.app().toast_slot->detail, "Open a connection first");

  b.fes[0]->entries = {connection("linea", korv::kind_modbus, "bench"),
                       connection("lineb", korv::kind_modbus, "bench")};
  korvel::merge_protocol_connections(b.app().registry);
  b.app().frame_ms = 10'000;
  b.app().run_action(action::ToggleRecording{"linea"});
  EXPECT_EQ(b.app().recording, "linea");
  EXPECT_EQ(b.app().toast_slot->title, "Recording Name of linea");
  EXPECT_EQ(b.app().toast_slot->detail, "Every value and every frame, packet or service call");
  b.app().frame_ms = 11'500;
  b.app().run_action(action::ToggleRecording{"other"});  // any id stops the recording
  EXPECT_FALSE(b.app().recording);
  EXPECT_EQ(b.app().toast_slot->title, "Recording stopped");
  EXPECT_EQ(b.app().toast_slot->detail, "Name of linea \xC2\xB7 " + korvel::duration_ms_text(1500));

  // A front end that cannot move its connections: the move is refused with its own text.
  b.app().run_action(action::MoveConnection{"lineb", "cold"});
  EXPECT_EQ(b.app().toast_slot->title, "Name of lineb was not moved");
  EXPECT_EQ(b.app().toast_slot->detail, "this protocol cannot move its connections");
  EXPECT_EQ(b.app().registry.entry("lineb")->site, "bench");

  b.app().run_action(action::DeleteSite{"bench"});
  EXPECT_EQ(b.app().toast_slot->title, "Bench was not deleted");
  EXPECT_EQ(b.app().toast_slot->detail, "2 connections are still in it: move or delete them first");
  b.fes[0]->entries.pop_back();
  korvel::merge_protocol_connections(b.app().registry);
  b.app().run_action(action::DeleteSite{"bench"});
  EXPECT_EQ(b.app().toast_slot->detail, "1 connection is still in it: move or delete it first");
  EXPECT_FALSE(b.app().project.dirty);
  b.app().run_action(action::DeleteSite{"cold"});
  EXPECT_EQ(b.app().toast_slot->title, "Site deleted");
  EXPECT_EQ(b.app().toast_slot->detail, "Cold storage plant");
  EXPECT_TRUE(b.app().project.dirty);
  b.app().run_action(action::DeleteSite{"nowhere"});
  EXPECT_EQ(b.app().toast_slot->title, "nowhere was not deleted");
  EXPECT_EQ(b.app().toast_slot->detail, "the project has no such site");

  b.app().run_action(action::About{});
  EXPECT_EQ(b.app().toast_slot->title, "Korvel");
  EXPECT_EQ(b.app().toast_slot->detail, "Version 0.2.0 \xC2\xB7 Modbus, OPC UA, MQTT");
  Bench none(0);
  none.app().run_action(action::About{});
  EXPECT_EQ(none.app().toast_slot->detail, "Version 0.2.0 \xC2\xB7 no protocol in this build");
  none.app().run_action(action::RunProtocolAction{3, "x"});  // no such front end: nothing
  none.app().run_action(action::NewConnectionInSite{"bench"});
  EXPECT_FALSE(none.app().new_connection_open);
}

TEST(AppActions, FileDialogsAndProjectFiles) {
  korv_test::TempDir dir("korvel-actions");
  Bench b;
  // A new project is saved through the dialog under its display name.
  b.app().run_action(action::NewProject{});
  EXPECT_EQ(b.app().project.file_name, "untitled.korv.yaml");
  const auto saved = dir / "u.korv.yaml";
  b.dialogs->push(std::optional<std::string>(saved.string()));
  b.app().run_action(action::SaveProject{});
  ASSERT_TRUE(b.app().pending_dialog);
  b.app().run_action(action::OpenProject{});  // a second dialog while one is pending: nothing
  ASSERT_TRUE(b.settle_dialog());
  ASSERT_EQ(b.dialogs->asked().size(), 1u);
  EXPECT_EQ(b.dialogs->asked()[0].title, "Save the project");
  EXPECT_EQ(b.dialogs->asked()[0].default_name, "untitled.korv.yaml");
  ASSERT_TRUE(b.app().toast_slot);
  EXPECT_EQ(b.app().toast_slot->title, "Project saved");
  EXPECT_EQ(b.app().project.path, saved);
  EXPECT_EQ(b.app().settings.recent_projects.front(), saved.string());

  // Saving a project with a path writes at once.
  b.app().project.dirty = true;
  b.app().run_action(action::SaveProject{});
  EXPECT_FALSE(b.app().pending_dialog);
  ASSERT_TRUE(b.h.frames_until_project_saved());
  EXPECT_FALSE(b.app().project.dirty);

  // A refused open keeps the open project and its settings.
  const auto newer = dir / "newer.korv.yaml";
  korv_test::write_file(newer, "# Korvel project\nversion: 2\n");
  b.dialogs->push(std::optional<std::string>(newer.string()));
  b.app().run_action(action::OpenProject{});
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_EQ(b.dialogs->asked().back().title, "Open a project");
  EXPECT_EQ(b.app().toast_slot->title, "The project could not be opened");
  EXPECT_EQ(b.app().toast_slot->detail, "line 2: version 2 was made by a newer Korvel (this one reads version 1)");
  EXPECT_EQ(b.app().project.path, saved);
  EXPECT_EQ(b.app().settings.recent_projects.size(), 1u);

  // No dialog could be shown.
  b.dialogs->push(std::unexpected(std::string("zenity is missing")));
  b.app().run_action(action::ExportTags{});
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_EQ(b.dialogs->asked().back().title, "Export the tags");
  EXPECT_EQ(b.dialogs->asked().back().default_name, "u.tags.csv");
  EXPECT_EQ(b.app().toast_slot->title, "No file dialog");
  EXPECT_EQ(b.app().toast_slot->detail, "zenity is missing");
  // Neither program installed: the heading names what to install.
  b.dialogs->push(std::unexpected(std::string(platform::no_dialog_program)));
  b.app().run_action(action::ExportTags{});
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_EQ(b.app().toast_slot->title, "No file dialog: install zenity or kdialog");
  EXPECT_EQ(b.app().toast_slot->detail, "");

  // A cancelled dialog changes nothing.
  b.app().toast_slot.reset();
  b.app().run_action(action::OpenProject{});
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_FALSE(b.app().toast_slot);
}

TEST(AppActions, ExchangeOutcomesReachTheTransferDialog) {
  korv_test::TempDir dir("korvel-transfer");
  Bench b;
  b.fes[0]->entries = {connection("linea", korv::kind_modbus, "bench")};
  korvel::merge_protocol_connections(b.app().registry);

  // Export: the fake front ends export nothing, so the file holds no entry.
  const auto out = dir / "connections.korv.json";
  b.dialogs->push(std::optional<std::string>(out.string()));
  b.app().run_action(action::Transfer{2});
  ASSERT_TRUE(b.app().transfer_dialog);
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_EQ(b.dialogs->asked().back().title, "Export connections");
  EXPECT_EQ(b.dialogs->asked().back().default_name, "connections.korv.json");
  ASSERT_TRUE(b.app().transfer_dialog->exported);
  EXPECT_EQ(b.app().transfer_dialog->exported->exported, 0u);
  EXPECT_EQ(nlohmann::json::parse(korv_test::read_file(out))["type"], "Korvel Connections");

  // Import of a file that is not one keeps the dialog's earlier state and shows the error.
  const auto bad = dir / "bad.json";
  korv_test::write_file(bad, "[1, 2]");
  b.app().transfer_dialog.reset();
  b.dialogs->push(std::optional<std::string>(bad.string()));
  b.app().run_action(action::Transfer{1});
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_EQ(b.dialogs->asked().back().title, "Import connections");
  ASSERT_TRUE(b.app().transfer_dialog);
  EXPECT_EQ(b.app().transfer_dialog->error, "Not a connections file of Korvel, Mb Vantry or OPC Vantry");
  EXPECT_FALSE(b.app().transfer_dialog->plan);

  // A good file gives a plan (this fake refuses every entry) and clears the error.
  const auto good = dir / "good.json";
  korv_test::write_file(good, R"({"type":"Korvel Connections","version":1,"sites":[],
    "connections":[{"protocol":"modbus","connection":{"name":"Line A"}}]})");
  b.dialogs->push(std::optional<std::string>(good.string()));
  b.app().import_connections_request();
  ASSERT_TRUE(b.settle_dialog());
  ASSERT_TRUE(b.app().transfer_dialog->plan);
  EXPECT_FALSE(b.app().transfer_dialog->error);
  ASSERT_EQ(b.app().transfer_dialog->plan->rows.size(), 1u);
  EXPECT_EQ(b.app().transfer_dialog->plan->rows[0].error, "Modbus: this protocol cannot import connections");

  // A file that cannot be read: "{path}: {system error}", the plan stays.
  const auto missing = dir / "missing.json";
  b.dialogs->push(std::optional<std::string>(missing.string()));
  b.app().import_connections_request();
  ASSERT_TRUE(b.settle_dialog());
  EXPECT_EQ(b.app().transfer_dialog->error, missing.string() + ": No such file or directory");
  EXPECT_TRUE(b.app().transfer_dialog->plan);
}

TEST(AppActions, SceneFixtureOpensItsTabsOnTheFirstFrame) {
  Bench plain;
  plain.h.frame();
  EXPECT_TRUE(plain.app().tabs.empty());

  Bench b(3, korvel::Settings{}, std::string("newconn"));
  b.h.frame();
  EXPECT_EQ(b.app().expanded, (std::set<std::string>{"s:bench", "s:cold", "c:linea", "c:broker"}));
  EXPECT_EQ(b.views(), (std::vector<std::string>{"tags", "decoder"}));  // no front end lists linea or broker
  EXPECT_EQ(b.app().active_tab, 1u);
  EXPECT_TRUE(b.app().new_connection_open);
  b.app().run_action(action::CloseAllTabs{});
  b.h.frame();  // only the first frame
  EXPECT_TRUE(b.app().tabs.empty());
}

TEST(FrameQueries, ParseHexColor) {
  using vantry::rgb;
  struct Case {
    const char* text;
    vantry::Color colour;
  } cases[] = {
      {"#3574F0", rgb(0x3574F0)},  {"#3574f0", rgb(0x3574F0)}, {"#fff", rgb(0x6E7380)},    {"3574F0", rgb(0x6E7380)},
      {"#3574F0 ", rgb(0x6E7380)}, {"#35-4F0", rgb(0x6E7380)}, {"##574F0", rgb(0x0574F0)}, {"#+574F0", rgb(0x0574F0)},
      {"#+", rgb(0x6E7380)},       {"#-574F0", rgb(0x6E7380)}, {"#++574F", rgb(0x6E7380)}, {"", rgb(0x6E7380)},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::parse_hex_color(c.text), c.colour) << c.text;
}

TEST(FrameQueries, InternTextKeepsOneCopyPerText) {
  std::string a = "Ctrl Shift P";
  const std::string_view first = korvel::intern_text(a);
  a = "changed";
  const std::string_view second = korvel::intern_text(std::string("Ctrl Shift P"));
  EXPECT_EQ(first, "Ctrl Shift P");
  EXPECT_EQ(first.data(), second.data());
  EXPECT_NE(korvel::intern_text("Ctrl K").data(), first.data());
}

TEST(FrameQueries, ActiveConnectionAndProblems) {
  Bench b;
  EXPECT_EQ(korvel::active_connection_name(b.app()), "Workspace");
  b.fes[1]->entries = {connection("ua1", korv::kind_opcua)};
  korvel::merge_protocol_connections(b.app().registry);
  b.app().open_tab(TabRef::make("tags"));
  EXPECT_EQ(korvel::active_connection_name(b.app()), "Workspace");
  b.app().open_tab(TabRef::with_connection("server", "ua1"));
  EXPECT_EQ(korvel::active_connection_name(b.app()), "Name of ua1");
  b.app().open_tab(TabRef::with_connection("server", "gone"));
  EXPECT_FALSE(korvel::active_connection(b.app()));
  b.app().active_tab = 7;
  EXPECT_FALSE(korvel::active_connection(b.app()));
  EXPECT_EQ(korvel::count_open_problems(b.app().registry), 0u);
}

}  // namespace

namespace {

// An edit of the open project, as the site prompt makes it.
void add_site(Bench& b, std::string id, std::string name) {
  b.app().project.project.sites.push_back({std::move(id), std::move(name)});
  b.app().project.mark_edited();
}

// A save runs on its worker: the edits made while it writes are not in the file and leave the
// project unsaved; a second save asked for meanwhile waits, then writes them; the stamp kept is
// that of what was written, so the window taking focus takes nothing back in, while an outside
// edit afterwards is still noticed.
TEST(AppActions, SavesRunOneAfterAnotherOffTheFrame) {
  korv_test::TempDir dir("korvel-save");
  Bench b;
  const auto path = dir.path() / "p.korv.yaml";
  b.app().project.path = path;
  b.app().run_action(action::SaveProject{});
  ASSERT_TRUE(b.app().project_save);
  add_site(b, "late", "Late site");
  ASSERT_TRUE(b.h.frames_until_project_saved());
  EXPECT_EQ(b.app().toast_slot->title, "Project saved");
  EXPECT_TRUE(b.app().project.dirty);
  EXPECT_EQ(korv_test::read_file(path).find("Late site"), std::string::npos);

  b.app().run_action(action::SaveProject{});
  ASSERT_TRUE(b.app().project_save);
  add_site(b, "later", "Later site");
  b.app().run_action(action::SaveProject{});
  ASSERT_TRUE(b.app().waiting_save);
  ASSERT_TRUE(b.h.frames_until_project_saved());
  EXPECT_FALSE(b.app().waiting_save);
  EXPECT_FALSE(b.app().project.dirty);
  const std::string text = korv_test::read_file(path);
  EXPECT_NE(text.find("Later site"), std::string::npos) << text;
  EXPECT_EQ(text, korvel::write_project_text(b.app().project.project));

  b.app().window_focused();
  EXPECT_FALSE(b.app().project_load);
  korv_test::write_file(path, text + "# edited elsewhere\n");
  b.app().window_focused();
  EXPECT_TRUE(b.app().project_load);
  ASSERT_TRUE(b.h.frames_until_project_opened());
}

// A save under way is written out at exit, and the one waiting after it too.
TEST(AppActions, TheExitWritesTheSavesUnderWay) {
  korv_test::TempDir dir("korvel-save-exit");
  Bench b;
  const auto path = dir.path() / "p.korv.yaml";
  b.app().project.path = path;
  b.app().run_action(action::SaveProject{});
  add_site(b, "late", "Late site");
  b.app().run_action(action::SaveProject{});
  b.app().on_exit();
  EXPECT_FALSE(b.app().project_save);
  EXPECT_EQ(korv_test::read_file(path), korvel::write_project_text(b.app().project.project));
  EXPECT_FALSE(b.app().project.dirty);
}

}  // namespace
