// A server restart seen from the window: the program's Project tags page follows five counters
// of a node-opcua server, the server is killed and started again on the same port and PKI, and
// the page says once that the server restarted and its subscriptions were created again, its
// items then carrying the new server's counts.
#include <csignal>

#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_peer.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// A project whose five tags are the server's counters Count0 to Count4.
void project_with_counters(const korv_test::GuiSession& gui) {
  const auto project = gui.root() / "counters.korv.yaml";
  std::string text = "# Korvel project\nversion: 1\nname: Counters\nsites:\n  - { id: bench, name: Bench }\ntags:\n";
  for (int i = 0; i < 5; ++i) {
    text += "  - id: count" + std::to_string(i) + "\n    label: count" + std::to_string(i) +
            "\n    connection: line1\n    node: nsu=urn:korvel:test:plant;s=Count" + std::to_string(i) + "\n";
  }
  korv_test::write_file(project, text);
  gui.write_settings("{\"last_project\": \"" + project.string() + "\"}");
}

// True once a cell shows a count of the server that started at `base` (thousands grouped:
// "2,013.00" for 2013).
bool shows_count_from(const korv_test::GuiSession& gui, int base) {
  const std::string lead = std::to_string(base / 1000) + ",";
  for (const auto& t : gui.trace())
    if (t.role == "cell" && t.text.starts_with(lead) && t.text.size() >= 5 &&
        t.text.find_first_not_of("0123456789,.") == std::string::npos)
      return true;
  return false;
}

TEST(GuiOpcuaRestart, TheRestartNoteAndTheNewServersValues) {
  korv_test::TempDir dir("opc-restart");
  const auto pki = dir / "server-pki";
  auto server = ua_peer::restart_server(korv_test::free_port(), pki, 1000);
  ASSERT_TRUE(server->ready()) << server->output();
  const int port = server->port();

  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  save_line1(gui, server->url());
  project_with_counters(gui);
  auto opened = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;
  ASSERT_EQ(click_line1_connect(gui, window), "") << read_file(gui.ui_trace_file());
  // Connected, its rows opened.
  ASSERT_TRUE(gui.wait_for_text("1 of 4 connected", 60s)) << read_file(gui.ui_trace_file());
  auto row = row_with(gui, "Line 1 bench", 5s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  if (!gui.wait_for_text("Project tags", 3s, "tree-row")) {
    ASSERT_TRUE(click_chevron(gui, window, *row));
  }
  ASSERT_TRUE(gui.click_text(window, "Project tags", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return shows_count_from(gui, 1000); }, 60s))
      << "the first server's counts\n" << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace()) EXPECT_NE(t.text, "The server restarted: subscriptions were created again");

  ::kill(server->pid(), SIGKILL);
  server.reset();
  server = ua_peer::restart_server(port, pki, 2000);
  ASSERT_TRUE(server->ready()) << server->output();

  EXPECT_TRUE(gui.wait_for_text("The server restarted: subscriptions were created again", 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shows_count_from(gui, 2000); }, 60s))
      << "the restarted server's counts\n" << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_restart");
  gui.program().stop(10s);
}

}  // namespace
