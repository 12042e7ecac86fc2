// On a fresh configuration the sample client's traffic tab fills from the sample simulator:
// the palette's "Traffic · Simulator over TCP" shows a frame count above 0 within 20 s.
#include <algorithm>


#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiMbTrafficSim, TheFirstRunSimulatorAnswers) {
  // Closed connections of an earlier run keep the port in TIME_WAIT for up to a minute.
  ASSERT_TRUE(korv_test::wait_until([] { return korv_test::loopback_port_free(5020); }, 75s))
      << "something else holds 127.0.0.1:5020";
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Simulator over TCP", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Traffic Simulator")) << read_file(gui.ui_trace_file());
  // "{n} frames" with n above 0, digits grouped by commas.
  const auto counts_frames = [](std::string_view t) {
    if (!t.ends_with(" frames") || t.size() <= 7 || t[0] < '1' || t[0] > '9') return false;
    const auto digits = t.substr(0, t.size() - 7);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || c == ','; });
  };
  const bool counted = korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          if (counts_frames(t.text)) return true;
        }
        return false;
      },
      60s);
  EXPECT_TRUE(counted) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  gui.screenshot(*window, "gui_mb_traffic_sim");
  gui.program().stop(10s);
  // The next test of the sample simulator finds its port free (after the TIME_WAIT of the
  // simulator's closed connections).
  EXPECT_TRUE(korv_test::wait_until([] { return korv_test::loopback_port_free(5020); }, 75s));
}

}  // namespace
