// A site that only the OPC UA connections file names, in the real program under openbox: the
// explorer's "Rename site…" on it opens the OPC UA front end's own site prompt, whose new name
// is written into that file with the connection in it.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/gui_app.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

TEST(GuiOpcuaSite, RenameSiteOnASiteOfOpcUaConnectionsOpensTheirPrompt) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const int closed = korv_test::free_port();
  ASSERT_NE(closed, 0);
  const auto folder = gui.config_dir() / "opcua";
  std::filesystem::create_directories(folder);
  const auto workspace = folder / "workspace.json";
  std::ofstream(workspace) << R"({"version": 1, "sites": ["Bars"], "profiles": [{
    "id": "press7", "name": "Press 7", "site": "Bars", "color": "#4FA25A", "url": "opc.tcp://127.0.0.1:)"
                           << closed << R"(", "policy": "None", "mode": "None",
    "login": {"kind": "Anonymous"}}]})";
  auto window = korv_test::open_korvel(gui, {}, "Bars", 60s);
  ASSERT_TRUE(window) << window.error();
  auto site = gui.wait_for_text("Bars", 60s, "tree-row");
  ASSERT_TRUE(site) << read_file(gui.ui_trace_file());

  // The row's menu, by a secondary click on it.
  ASSERT_TRUE(gui.click_on(*window, *site, 0, 0, 60s, 3)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Rename site\xE2\x80\xA6", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("A site groups connections in the explorer, like a plant or a line.", 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Rename site", 10s)) << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace()) EXPECT_NE(t.text, "The site keeps its id: its connections stay in it.");
  gui.screenshot(*window, "gui_opcua_site_prompt");

  // The prompt holds the site's name; a new one and Return rename it in the OPC UA file.
  const auto field = gui.wait_for_text("Bars", 10s, "field");
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::edit_text(gui, *window, *field, "Bars north")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Site renamed", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Bars north", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const std::string saved = read_file(workspace);
        return saved.find("\"Bars north\"") != std::string::npos && saved.find("\"Bars\"") == std::string::npos;
      },
      30s))
      << read_file(workspace);
  gui.program().stop(10s);
}

}  // namespace
