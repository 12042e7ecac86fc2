// On a fresh configuration the sample client's traffic tab fills from the sample simulator:
// the palette's "Traffic · Simulator over TCP" shows a frame count above 0 within 20 s.
#include <regex>

#include <gtest/gtest.h>

#include "gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiMbTrafficSim, TheFirstRunSimulatorAnswers) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Simulator over TCP", 30s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Traffic Simulator")) << read_file(gui.ui_trace_file());
  static const std::regex frames(R"(^[1-9][0-9,]* frames$)");
  const bool counted = korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          if (std::regex_match(t.text, frames)) return true;
        }
        return false;
      },
      20s);
  EXPECT_TRUE(counted) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  gui.screenshot(*window, "gui_mb_traffic_sim");
  gui.program().stop(10s);
}

}  // namespace
