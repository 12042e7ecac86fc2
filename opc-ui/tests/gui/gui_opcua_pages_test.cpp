// The OPC UA pages in the program under Xvfb: "OPC UA simulator: faults" from the palette
// starts the bench and opens its page, with its node grid and no fault on, and the bench's
// address as the top bar's crumb in the monospace face;
// switching "Lose every 5th PublishResponse" reaches the bench and the page reads "1 fault on".
#include <gtest/gtest.h>

#include <csignal>

#include "korv_test/gui_app.hpp"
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

}  // namespace
