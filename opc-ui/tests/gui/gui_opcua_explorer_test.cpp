// The real OPC UA front end in the program under Xvfb: a saved connection to the node-opcua
// plant shows its "offline" mark with its Connect link in the explorer, connects from that link,
// then shows its rows under the connection (its alarms and the project's tags subscription
// among them), the Problems view lists the tagged sensor's failure, and SIGTERM ends the
// program cleanly after the session is closed on the server.
#include <gtest/gtest.h>

#include <fstream>

#include "gui_opcua.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "korv_test/ua_peer.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

using namespace gui_opcua;

// The explorer's "Line 1 bench" row, with the Bench site it is filed under opened by a click
// when it is closed; nothing when neither shows.
std::optional<korv_test::TraceText> line1_row(const korv_test::GuiSession& gui, const std::string& window) {
  if (auto row = row_with(gui, "Line 1 bench", 3s)) return row;
  if (!gui.click_text(window, "Bench", 60s, "tree-row")) return std::nullopt;
  return row_with(gui, "Line 1 bench", 20s);
}

TEST(GuiOpcuaExplorer, ASavedConnectionConnectsFromItsRowAndShowsItsPages) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto log = gui.root() / "requests.jsonl";
  ua_peer::UaServer server(ua_peer::ServerOptions{{"--workbench", "--request-log", log.string()}, {}, 0, {}, {}});
  ASSERT_TRUE(server.ready()) << server.output();
  save_line1(gui, server.url());
  project_with_tags(gui, {{"p101.speed", "Speed", "r/min"}, {"p101.sensor", "Sensor", ""}});
  auto window = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(window) << window.error();

  // The connection is filed under the project's Bench site, which opens on a click.
  auto row = line1_row(gui, *window);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] {
    const auto texts = row_texts(gui, *row);
    return has(texts, "offline") && has(texts, "Connect");
  }, 20s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_explorer_offline");

  // The Connect link of the row.
  std::optional<korv_test::TraceText> link;
  for (const auto& t : gui.trace())
    if (t.id == row->id && t.text == "Connect") link = t;
  ASSERT_TRUE(link);
  ASSERT_TRUE(gui.click_at(*window, link->centre_x(), link->centre_y()));

  // Connected: the row opens onto its pages.
  ASSERT_TRUE(korv_test::wait_until([&] {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
      if (line.find("\"service\":\"ActivateSession\"") != std::string::npos) return true;
    return false;
  }, 30s)) << read_file(log);
  row = row_with(gui, "Line 1 bench", 5s);
  ASSERT_TRUE(row);
  if (!gui.wait_for_text("Address space", 3s, "tree-row")) {
    std::optional<korv_test::TraceText> chevron;
    for (const auto& t : gui.trace())
      if (t.role == "tree-row" && t.id == row->id && (!chevron || t.x < chevron->x)) chevron = t;
    ASSERT_TRUE(chevron);
    ASSERT_TRUE(gui.click_at(*window, chevron->centre_x(), chevron->centre_y()));
  }
  for (const char* child : {"Address space", "Server", "Trace", "History"})
    EXPECT_TRUE(gui.wait_for_text(child, 60s, "tree-row")) << child << "\n" << read_file(gui.ui_trace_file());
  auto server_row = row_with(gui, "Server", 20s);
  ASSERT_TRUE(server_row);
  EXPECT_TRUE(korv_test::wait_until([&] { return has(row_texts(gui, *server_row), "Connected"); }, 60s))
      << read_file(gui.ui_trace_file());
  // The alarms event subscription and the Project tags subscription at 500 ms.
  EXPECT_TRUE(gui.wait_for_text("Alarms & events", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  auto tags_row = row_with(gui, "Project tags", 20s);
  ASSERT_TRUE(tags_row) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return has(row_texts(gui, *tags_row), "500 ms"); }, 60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_explorer_connected");

  // The Problems view, the sixth button of the activity bar, names the sensor's failure.
  std::vector<korv_test::TraceText> stripe;
  for (const auto& t : gui.trace())
    if (t.role == "button" && t.x < 44) stripe.push_back(t);
  std::sort(stripe.begin(), stripe.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  ASSERT_GE(stripe.size(), 6u) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(*window, stripe[5].centre_x(), stripe[5].centre_y()));
  EXPECT_TRUE(korv_test::wait_until([&] {
    for (const auto& t : gui.trace())
      if (t.text.find("Bad_SensorFailure") != std::string::npos) return true;
    return false;
  }, 20s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_explorer_problems");

  // SIGTERM: the session is closed on the server and the program ends with 0.
  ::kill(gui.program().pid(), SIGTERM);
  auto status = gui.program().wait_for(20s);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
  EXPECT_NE(read_file(log).find("\"service\":\"CloseSession\""), std::string::npos) << read_file(log);
}

}  // namespace

namespace {

// A site that only the OPC UA connections file names, typed "Bars": its explorer row reads
// "Bars" and opens on a click of the row, closes and opens again on its chevron.
TEST(GuiOpcuaExplorer, ASiteOnlyTheConnectionsFileNamesShowsAsTypedAndOpens) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const int closed = korv_test::free_port();
  ASSERT_NE(closed, 0);
  const auto folder = gui.config_dir() / "opcua";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "workspace.json") << R"({"version": 1, "sites": ["Bars"], "profiles": [{
    "id": "press7", "name": "Press 7", "site": "Bars", "color": "#4FA25A", "url": "opc.tcp://127.0.0.1:)"
                                           << closed << R"(", "policy": "None", "mode": "None",
    "login": {"kind": "Anonymous"}}]})";
  auto window = korv_test::open_korvel(gui, {}, "Bars", 60s);
  ASSERT_TRUE(window) << window.error();
  auto site = gui.wait_for_text("Bars", 60s, "tree-row");
  ASSERT_TRUE(site) << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace()) EXPECT_NE(t.text, "bars");
  EXPECT_FALSE(row_with(gui, "Press 7", 1s));

  // A click on the row opens it. The front end may reveal the connection by itself while its
  // first connect fails, which a click at that moment undoes, as it would for a user, who then
  // clicks again: a row that never opens fails after three clicks.
  bool opened = false;
  for (int clicks = 0; clicks < 3 && !opened; ++clicks) {
    site = gui.wait_for_text("Bars", 20s, "tree-row");
    ASSERT_TRUE(site) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_on(*window, *site)) << read_file(gui.ui_trace_file());
    opened = row_with(gui, "Press 7", 10s).has_value();
  }
  ASSERT_TRUE(opened) << read_file(gui.ui_trace_file());

  site = gui.wait_for_text("Bars", 20s, "tree-row");
  ASSERT_TRUE(site);
  ASSERT_TRUE(click_chevron(gui, *window, *site));
  EXPECT_TRUE(korv_test::wait_until([&] {
    const auto trace = gui.trace();
    return !trace.empty() && std::none_of(trace.begin(), trace.end(), [](const korv_test::TraceText& t) {
      return t.role == "tree-row" && t.text.starts_with("Press 7");
    });
  }, 30s)) << read_file(gui.ui_trace_file());
  site = gui.wait_for_text("Bars", 20s, "tree-row");
  ASSERT_TRUE(site);
  ASSERT_TRUE(click_chevron(gui, *window, *site));
  EXPECT_TRUE(row_with(gui, "Press 7", 30s)) << read_file(gui.ui_trace_file());
}

}  // namespace

namespace {

// "Delete connection…" in a saved connection's row menu asks first: the confirmation names the
// connection, Escape keeps it (the explorer row and the saved file), and only its button deletes.
TEST(GuiOpcuaExplorer, DeleteConnectionFromTheRowMenuAsksFirst) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  save_line1(gui, "opc.tcp://127.0.0.1:" + std::to_string(korv_test::free_port()));
  const auto saved = gui.config_dir() / "opcua" / "workspace.json";
  auto window = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(line1_row(gui, *window)) << read_file(gui.ui_trace_file());

  auto choose_delete = [&] {
    const auto r = row_with(gui, "Line 1 bench", 20s);
    if (!r || !gui.click_on(*window, *r, 0, 0, 60s, 3)) return false;
    const auto entry = gui.wait_for_settled_text("Delete connection\u2026", 60s, "menu-item");
    return entry && gui.click_on(*window, *entry).has_value();
  };
  ASSERT_TRUE(choose_delete()) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Delete Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(trace_contains(gui, "The connection and its saved password are removed from this computer."))
      << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_explorer_delete_asks");
  EXPECT_NE(read_file(saved).find("\"line1\""), std::string::npos) << read_file(saved);

  // Escape keeps the connection.
  gui.run({"xdotool", "key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Delete Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(row_with(gui, "Line 1 bench", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_NE(read_file(saved).find("\"line1\""), std::string::npos) << read_file(saved);

  // The dialog's button deletes it.
  ASSERT_TRUE(choose_delete()) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Delete Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  const auto button = gui.wait_for_settled_text("Delete connection", 30s, "button");
  ASSERT_TRUE(button) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *button)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return read_file(saved).find("\"line1\"") == std::string::npos; }, 30s))
      << read_file(saved);
  EXPECT_TRUE(gui.wait_for_text_gone("Line 1 bench", 30s)) << read_file(gui.ui_trace_file());
}

}  // namespace

namespace {

// The colour at the right of a row's label, which the row's fill shows through.
std::string beside_label(const std::filesystem::path& shot, const korv_test::TraceText& label) {
  return korv_test::png_pixel(shot, static_cast<int>(label.x + label.w) + 4, label.centre_y());
}

// The Server page opened from its row, then Address space, which shows line1 in the Browse
// tab, then the Explorer tab again: the Browse tab no longer shows, so only the Server row,
// the active page's, is lit; Address space is drawn like any row that is not chosen.
TEST(GuiOpcuaExplorer, BackFromAddressSpaceOnlyTheActivePagesRowIsLit) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;
  ASSERT_TRUE(gui.click_text(window, "Server", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  // The tab's title is the page's own; the workbench names the connection beside it.
  ASSERT_TRUE(gui.wait_for_text("Server", 60s, "tab")) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "Line 1 bench \u00B7 Server")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Address space", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  // The Browse tab lists line1's Objects folder in place of the explorer's rows.
  ASSERT_TRUE(korv_test::wait_until([&] { return gui.wait_for_text("Objects", 0s, "tree-row") &&
                                                 !gui.wait_for_text("Trace", 0s, "tree-row"); }, 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(click_stripe_button(gui, window, 0));
  ASSERT_TRUE(korv_test::wait_until([&] { return gui.wait_for_text("Trace", 0s, "tree-row") &&
                                                 !gui.wait_for_text("Objects", 0s, "tree-row"); }, 60s))
      << read_file(gui.ui_trace_file());
  auto server = gui.wait_for_settled_text("Server", 60s, "tree-row");
  auto space = gui.wait_for_settled_text("Address space", 60s, "tree-row");
  ASSERT_TRUE(server && space) << read_file(gui.ui_trace_file());

  const std::string lit = "2E436E";  // the dark theme's selection
  const auto shot = korv_test::screenshot_when(gui, window, "gui_opcua_explorer_back_from_address_space",
                                               [&](const std::filesystem::path& p) { return beside_label(p, *server) == lit; });
  EXPECT_EQ(beside_label(shot, *server), lit);
  const std::string other = beside_label(shot, *space);
  EXPECT_EQ(other.size(), 6u);
  EXPECT_NE(other, lit) << "Address space is lit beside the active page's row";
}

}  // namespace
