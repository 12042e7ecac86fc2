// The OPC UA pages in the program under Xvfb: "OPC UA simulator: faults" from the palette
// starts the bench and opens its page, with its node grid and no fault on, and the bench's
// address as the top bar's crumb in the monospace face;
// switching "Lose every 5th PublishResponse" reaches the bench and the page reads "1 fault on".
// The welcome page's "OPC UA simulator" row under Connect connects the bench with one click, and
// the bench's "Intake overview" then charts its values.
#include <gtest/gtest.h>

#include <csignal>

#include "korv_test/gui_app.hpp"
#include "korv_test/listener.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiOpcuaPages, ThePaletteOpensTheSimulatorPageAndAFaultSwitchReachesTheBench) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto port = static_cast<std::uint16_t>(korv_test::free_port());
  auto window = korv_test::open_korvel(gui, {{"OPC_UI_SIM_PORT", std::to_string(port)}}, {}, 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "OPC UA simulator: faults")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("no faults", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("generator", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Serving", 60s)) << read_file(gui.ui_trace_file());
  // The grid lists the plant's nodes, Speed below Intake.P101 among them, as cells of the grid.
  EXPECT_TRUE(gui.wait_for_text("Speed Intake.P101", 60s, "cell")) << read_file(gui.ui_trace_file());
  // The top bar's crumb is the bench's address, set in the monospace face.
  const auto crumb = gui.wait_for_text("127.0.0.1:" + std::to_string(port), 60s);
  ASSERT_TRUE(crumb) << read_file(gui.ui_trace_file());
  EXPECT_EQ(crumb->font, "monospace");
  EXPECT_LT(crumb->y, 40) << "in the top bar";

  ASSERT_TRUE(gui.click_text(*window, "Lose every 5th PublishResponse", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("1 fault on", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_pages_simulator");

  ::kill(gui.program().pid(), SIGTERM);
  auto status = gui.program().wait_for(10s);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
}

// The welcome page's row of the bench connection, under its "Connect" heading.
std::optional<korv_test::TraceText> welcome_row(const korv_test::GuiSession& gui, std::string_view title) {
  std::optional<korv_test::TraceText> row;
  korv_test::wait_until(
      [&] {
        const auto trace = gui.trace();
        const auto* heading = korv_test::find_trace_text(trace, "Connect");
        if (heading == nullptr) return false;
        for (const auto& t : trace)
          if (t.text == title && t.role != "tree-row" && t.x >= heading->x - 1 && t.y > heading->y) row = t;
        return row.has_value();
      },
      60s);
  return row;
}

TEST(GuiOpcuaPages, TheWelcomeRowOfTheSimulatorConnectsItWithOneClick) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto port = static_cast<std::uint16_t>(korv_test::free_port());
  auto window = korv_test::open_korvel(gui, {{"OPC_UI_SIM_PORT", std::to_string(port)}}, {}, 60s);
  ASSERT_TRUE(window) << window.error();
  // The program's own listener: the port was only free when it was picked.
  const auto listening = korv_test::wait_for_own_listener(gui.program().pid(), port, 60s);
  ASSERT_TRUE(listening) << listening.error() << "\n" << read_file(gui.log_file());
  const auto row = welcome_row(gui, "OPC UA simulator");
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *row)) << read_file(gui.ui_trace_file());
  // One click: the session opens (the bench's own subscription is restored on it) and the
  // simulator's page shows, with no "Connect" left to press.
  EXPECT_TRUE(gui.wait_for_text("Intake overview", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Serving", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(korv_test::find_trace_text(gui.trace(), "This connection is not open. Connect to start a session."));
  gui.screenshot(*window, "gui_opcua_pages_welcome_connect");

  // The bench's "Intake overview" charts its values within 5 s of opening its Chart tab: the
  // legend under the plot stands only once the chosen series hold points.
  ASSERT_TRUE(gui.click_text(*window, "Intake overview", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Chart", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("avg", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::find_trace_text(gui.trace(), "Waiting for values"), nullptr);
  gui.screenshot(*window, "gui_opcua_pages_welcome_chart");
}

}  // namespace
