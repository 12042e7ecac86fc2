// The device page's Chart in the program under Xvfb against pymodbus: opened before any sample
// it starts with no series and the hint; once temp_room is ticked, three polls later the plot
// holds the first series colour and its statistics row reads 21.5 under "now"; ticking a
// register of another unit shows the mixed-units notice.
#include <fmt/format.h>

#include "mb_device_gui.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;


TEST(GuiMbDeviceChart, SeriesStatisticsAndMixedUnits) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, bench.port, 500, false);
  auto window = korv_test::open_korvel(gui, {{"MB_UI_DEVICE_VIEW", "chart"}}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Series", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Pick registers on the right.", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "temp_room", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("now", 60s)) << read_file(gui.ui_trace_file());
  // The statistics grid's "now" heading, below the chart's axis label of the same text, and
  // the statistics row of temp_room: "21.5" in the column under "now".
  std::optional<korv_test::TraceText> now;
  std::optional<korv_test::TraceText> name;
  bool found = false;
  korv_test::wait_until(
      [&] {
        const auto trace = gui.trace();
        now.reset();
        name.reset();
        for (const auto& t : trace) {
          if (t.text == "now" && (!now || t.y > now->y)) now = t;
        }
        if (!now) return false;
        for (const auto& t : trace) {
          if (t.text == "temp_room" && t.y > now->y && (!name || t.y < name->y)) name = t;
        }
        if (!name) return false;
        found = false;
        for (const auto& t : trace) {
          if (t.text == "21.5" && std::abs(t.centre_y() - name->centre_y()) <= 4 && t.x < now->x + now->w + 40 &&
              t.x + t.w > now->x - 40)
            found = true;
        }
        return found;
      },
      60s);
  ASSERT_TRUE(now) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(name) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(found) << read_file(gui.ui_trace_file());
  // The plot lies above the statistics, left of the series list; its line is drawn once three
  // polls and more (at 500 ms) came in.
  const auto series = gui.wait_for_text("Series", 60s);
  ASSERT_TRUE(series);
  const int right = static_cast<int>(series->x) - 10;
  const int top = 120, bottom = static_cast<int>(now->y) - 10;
  ASSERT_GT(bottom, top);
  const auto plotted = [&](const std::filesystem::path& shot) {
    return pixels_of(gui, shot, 280, top, right - 280, bottom - top, "3987E5");
  };
  const auto shot = korv_test::screenshot_when(gui, *window, "gui_mb_device_chart",
                                               [&](const std::filesystem::path& p) { return plotted(p) > 5u; });
  EXPECT_GT(plotted(shot), 5u);

  // Ticking flow (m³/h) beside the °C series mixes the units.
  ASSERT_TRUE(gui.click_text(*window, "flow")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_prefix(gui, "Mixed units (", 60s, "share one axis. Pick registers with one unit for a readable scale."))
      << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
