// The bus view of a serial line in the program under Xvfb, pymodbus on the far end of a socat
// pty pair at 19200 Bd: the t3.5 tile, the banner of the unit the peer does not serve, the
// timeline's lanes with TX spans in the accent colour, and Disable unit / Enable unit stopping
// and resuming the requests to that unit on the wire.
#include <fmt/format.h>

#include "korv_test/pm_log.hpp"
#include "mb_device_gui.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;

TEST(GuiMbBusRtu, TilesTimelineAndDisablingAUnit) {
  RtuBench bench("gui-mb-bus");
  const auto log = bench.dir.path() / "pm.log";
  ASSERT_TRUE(bench.start(log));
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_rtu_config(gui, bench, 300, 1000,
                   R"([{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"},)"
                   R"({"unit":7,"name":"Ghost","map_file":"bench-plc.mbmap.json"}])",
                   "[1800, 1100]");
  auto window = korv_test::open_korvel(gui, {}, "Bench RTU", 60s);
  ASSERT_TRUE(window) << window.error();
  // The bus view opens from the unit banner's "Bus".
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 7 Ghost")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Unit 7 is not answering.", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Bus")) << read_file(gui.ui_trace_file());

  EXPECT_TRUE(gui.wait_for_text("2.006 ms", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("3.5 chars at 19200 Bd", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Unit 7 \u00B7 Ghost does not answer.", 60s)) << read_file(gui.ui_trace_file());
  for (const char* lane : {"bus", "unit 1", "unit 7"}) EXPECT_TRUE(gui.wait_for_text(lane, 60s)) << lane;

  // TX spans of unit 1 in the accent colour on its lane, right of the lane labels.
  const auto lane = gui.wait_for_text("unit 1", 60s);
  ASSERT_TRUE(lane);
  const auto size = gui.window_size(*window);
  ASSERT_TRUE(size);
  const int x0 = static_cast<int>(lane->x) + 168;
  const auto spans = [&](const std::filesystem::path& shot) {
    return pixels_of(gui, shot, x0, lane->centre_y() - 8, size->width - x0 - 20, 16, "3574F0");
  };
  // The spans come in with the polls.
  const auto shot = korv_test::screenshot_when(gui, *window, "gui_mb_bus_rtu",
                                               [&](const std::filesystem::path& p) { return spans(p) > 0u; });
  EXPECT_GT(spans(shot), 0u) << read_file(gui.ui_trace_file());

  const auto unit7 = [&] {
    std::size_t n = 0;
    for (const auto& r : probe::read_pm_log(log)) n += r.unit == 7;
    return n;
  };
  ASSERT_TRUE(gui.click_text(*window, "Disable unit")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Unit 7 \u00B7 Ghost is disabled.", 60s)) << read_file(gui.ui_trace_file());
  // A request sent before the disable may still reach the peer's log: the count is taken once
  // it stood still for 700 ms; then none comes in three seconds.
  std::size_t disabled_at = unit7();
  auto still_since = std::chrono::steady_clock::now();
  korv_test::wait_until(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (const std::size_t n = unit7(); n != disabled_at) {
          disabled_at = n;
          still_since = now;
        }
        return now - still_since >= 700ms;
      },
      60s);
  EXPECT_FALSE(korv_test::wait_until([&] { return unit7() != disabled_at; }, 3s)) << "requests to a disabled unit";
  EXPECT_EQ(unit7(), disabled_at) << "requests to a disabled unit";
  ASSERT_TRUE(gui.click_text(*window, "Enable unit")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return unit7() > disabled_at; }, 60s)) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
