// The device page in the program under Xvfb against pymodbus whose unit has no holding registers
// 3 to 9: the bench map's first read (0+21) is refused, the engine reads its runs, and the
// table's plan line and "Copy as mbpoll" follow the reads the engine polls now.
#include <gtest/gtest.h>

#include "bench_plc_gui.hpp"
#include "mbpoll_clip.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiMbDevicePlan, ThePageShowsTheReadsTheEnginePollsNow) {
  mb::ui::test::BenchPlc b("gui-mb-device-plan");
  // Holding 3 to 9 missing: a read over them is refused with exception 02.
  std::string seed = read_file(b.seed_file);
  const auto first = seed.find("\"hr\": [215, 16672, 0, 0, 0, 0, 0, 0, 0, 0,");
  ASSERT_NE(first, std::string::npos);
  seed.replace(first, std::string("\"hr\": [215, 16672, 0, 0, 0, 0, 0, 0, 0, 0,").size(),
               "\"hr\": [215, 16672, 0, null, null, null, null, null, null, null,");
  b.seed_file = (b.dir.path() / "seed.json").string();
  korv_test::write_file(b.seed_file, seed);
  b.start({});
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, b.window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  // The map plans 0+21 (the holes of 7 and 4 read through) and 30+1; the engine reads the runs.
  const auto split = [&] {
    for (const auto& t : gui.trace()) {
      if (t.text.starts_with("4 reads \u00B7 FC03 0+3, FC03 10+6, FC03 20+1, FC03 30+1")) return true;
    }
    return false;
  };
  EXPECT_TRUE(korv_test::wait_until(split, 60s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(b.window, "Copy as mbpoll")) << read_file(gui.ui_trace_file());
  const std::string clip = mb::ui::test::copied_mbpoll_command(gui);
  ASSERT_TRUE(clip.starts_with("mbpoll ")) << clip;
  EXPECT_NE(clip.find(" -r 0 -c 3 "), std::string::npos) << clip;
  // The command reads what the device answers.
  const auto run = mb::ui::test::run_split_command(gui, clip);
  EXPECT_EQ(korv_test::first_line(run.out), "0") << run.out << run.err;
  gui.program().stop(10s);
}

}  // namespace
