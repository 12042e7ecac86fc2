// The block write in the program under Xvfb against pymodbus: the controller clock filled from
// this computer's time goes out as one FC16; with the extra block, two FC16 requests both go to
// the tab's unit and each card shows its answered outcome.
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "bench_plc_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace probe = mb::engine::probe;

struct Bench : mb::ui::test::BenchPlc {
  Bench() : BenchPlc("gui-mb-block") {}

  void start(bool extra) {
    korv_test::Environment env{{"MB_UI_DEVICE_VIEW", "block"}, {"TZ", "UTC"}};
    if (extra) env["MB_UI_DEVICE_BLOCK_EXTRA"] = "1";
    BenchPlc::start(env);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(korv_test::run_palette_entry(gui, window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  }
  std::vector<probe::PmRequest> writes() const { return requests(16); }
  // `date -u` with a format, as a number.
  static int date_u(const std::string& format) {
    return std::stoi(korv_test::first_line(korv_test::run_capture({"date", "-u", format}).out));
  }
};

TEST(GuiMbWriteBlock, TheClockGoesOutAsOneFc16) {
  Bench b;
  b.start(false);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(gui.wait_for_text("Controller clock", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Write 1 block", 60s)) << read_file(gui.ui_trace_file());
  // A write of the opening would reach the peer within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return !b.writes().empty(); }, 2s)) << "opening the section wrote";
  ASSERT_TRUE(gui.click_text(b.window, "Write 1 block")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("{ unit: 1, address: 10, success: true, code: \u2014 }", 60s))
      << read_file(gui.ui_trace_file());
  const int day = Bench::date_u("+%-d"), month = Bench::date_u("+%-m"), year = Bench::date_u("+%y");
  const auto writes = b.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].unit, 1);
  EXPECT_EQ(writes[0].address, 10);
  ASSERT_EQ(writes[0].values.size(), 6u);
  EXPECT_EQ(writes[0].values[0], day);
  EXPECT_EQ(writes[0].values[1], month);
  EXPECT_EQ(writes[0].values[2], year);
  gui.screenshot(b.window, "gui_mb_write_block");
  gui.program().stop(10s);
}

TEST(GuiMbWriteBlock, TheExtraBlockGoesToTheSameUnit) {
  Bench b;
  b.start(true);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(gui.wait_for_text("Block 2 goes to unit 1 like block 1: a broadcast is never a default.", 60s))
      << read_file(gui.ui_trace_file());
  // The extra block takes the reading of setpoint: wait until the poll has filled it.
  ASSERT_TRUE(gui.wait_for_text("Write 2 blocks", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "Write 2 blocks")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("{ unit: 1, address: 10, success: true, code: \u2014 }", 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("{ unit: 1, address: 20, success: true, code: \u2014 }", 60s))
      << read_file(gui.ui_trace_file());
  const auto writes = b.writes();
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& w : writes) EXPECT_EQ(w.unit, 1);
  EXPECT_EQ(writes[0].address, 10);
  EXPECT_EQ(writes[1].address, 20);
  for (const auto& r : probe::read_pm_log(b.log)) EXPECT_NE(r.unit, 0) << "a request went to the broadcast address";
  gui.program().stop(10s);
}

}  // namespace
