// The real Modbus front end in the program under Xvfb on a fresh configuration: the two sample
// connections under Bench, the welcome page's simulator entry, which starts the simulator on
// 127.0.0.1:5020 that mbpoll then reads (its tab among the other protocols' simulator tabs), and a clean end on SIGTERM that frees the port.

#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiMbFirstRun, SamplesOfferAndSimulator) {
  if (!korv_test::have("mbpoll")) GTEST_SKIP() << "mbpoll is not installed";
  ASSERT_TRUE(korv_test::loopback_port_free(5020)) << "something else holds 127.0.0.1:5020";
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Simulator over TCP", 60s);
  ASSERT_TRUE(window) << window.error();

  // The two samples under Bench, and the welcome page's offer.
  auto bench = gui.wait_for_text("Bench");
  ASSERT_TRUE(bench) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  const auto* sim = korv_test::find_trace_text(trace, "Simulator");
  const auto* tcp = korv_test::find_trace_text(trace, "Simulator over TCP");
  ASSERT_NE(sim, nullptr);
  ASSERT_NE(tcp, nullptr);
  EXPECT_GT(sim->y, bench->y);
  EXPECT_GT(tcp->y, bench->y);
  // The welcome page gathers the protocols' offers into one entry.
  ASSERT_TRUE(gui.wait_for_text("Start the simulators")) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::jq(gui.config_dir() / "modbus" / "connections.json", ".[].id", korv_test::JqText::raw),
            "mbsim\nlinea");

  // The offer opens the simulator's tab and starts it serving.
  ASSERT_TRUE(gui.click_text(*window, "Start the simulators")) << read_file(gui.ui_trace_file());
  // Every protocol's simulator opens a tab; the last one opened is in front, so the Modbus one
  // is brought forward by its tab.
  ASSERT_TRUE(gui.click_text(*window, "Simulator", 60s, "tab")) << read_file(gui.ui_trace_file());
  auto serving = gui.wait_for_text("Serving · RTU + TCP", 60s);
  ASSERT_TRUE(serving) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  gui.screenshot(*window, "gui_mb_first_run_serving");
  auto poll = gui.run({"mbpoll", "-m", "tcp", "-p", "5020", "-a", "10", "-t", "4", "-0", "-r", "0", "-c", "20", "-1",
                       "127.0.0.1"});
  EXPECT_EQ(poll.status.code, 0) << poll.out << poll.err;
  // The device menu's "Copy as mbpoll command" text of the TCP sample, run through a shell.
  auto copied = gui.run({"sh", "-c", "mbpoll -m tcp -p 5020 -a 10 -t 4:hex -0 -r 0 -c 20 -1 127.0.0.1"});
  EXPECT_EQ(copied.status.code, 0) << copied.out << copied.err;
  std::size_t values = 0;
  for (std::size_t at = copied.out.find("\n["); at != std::string::npos; at = copied.out.find("\n[", at + 1)) ++values;
  EXPECT_EQ(values, 20u) << copied.out;

  auto status = gui.program().stop(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
  EXPECT_TRUE(korv_test::wait_until([] { return korv_test::loopback_port_free(5020); }, 60s));
}

}  // namespace
