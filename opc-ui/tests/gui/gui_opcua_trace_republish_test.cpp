// The wire trace of the bench connection under Xvfb while the bench loses every fifth
// PublishResponse: the engine asks for the lost notifications again, and the connection's
// Trace page lists those RepublishRequests beside the Publishes.
#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/listener.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

TEST(GuiOpcuaTraceRepublish, TheBenchTraceShowsTheRepublishRequests) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto port = static_cast<std::uint16_t>(korv_test::free_port());
  auto window = korv_test::open_korvel(
      gui, {{"OPC_UI_SIM_PORT", std::to_string(port)}, {"OPC_UI_SIM_FAULTS", "lose-publish"}}, {}, 30s);
  ASSERT_TRUE(window) << window.error();
  // The program's own listener: the port was only free when it was picked.
  const auto listening = korv_test::wait_for_own_listener(gui.program().pid(), port, 60s);
  ASSERT_TRUE(listening) << listening.error();
  ASSERT_EQ(connect_bench(gui, *window), "") << read_file(gui.ui_trace_file());
  ASSERT_EQ(open_bench_trace(gui, *window), "") << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Publish Response", 60s)) << read_file(gui.ui_trace_file());
  // Newest first: each Republish is in view for some seconds after the gap it mends.
  EXPECT_TRUE(gui.wait_for_text("Republish Request", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Republish Response", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_trace_republish");
}

}  // namespace
