// The address view in the program under Xvfb against pymodbus: polling holding 0 and 1 every
// 250 ms keeps to the interval (pm_server's request times: one read an interval over the run,
// never two in one), the 32-bit table reads the pair, and a uint16 written to address 20
// through the write dialog reaches the device once.
#include <algorithm>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "bench_plc_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace probe = mb::engine::probe;

struct Bench : mb::ui::test::BenchPlc {
  Bench() : BenchPlc("gui-mb-address") {}

  // Replaces the text of the form field captioned `caption`.
  void fill(const std::string& caption, const std::string& text) {
    const auto c = gui.wait_for_text(caption, 60s);
    ASSERT_TRUE(c) << read_file(gui.ui_trace_file());
    // The field right of its caption.
    ASSERT_TRUE(korv_test::edit_text(gui, window, *c, text, static_cast<int>(c->x + c->w + 30) - c->centre_x(), 0, false))
        << caption << "\n" << read_file(gui.ui_trace_file());
  }
  // The view's reads: FC03 of holding 0, two registers.
  std::vector<probe::PmRequest> view_reads() const {
    std::vector<probe::PmRequest> out;
    for (const auto& r : requests(3)) {
      if (r.address == 0 && r.count == 2) out.push_back(r);
    }
    return out;
  }
};

TEST(GuiMbAddress, PollsOnTheIntervalAndWritesThroughTheDialog) {
  Bench b;
  // The device's own poll reads once a minute, so the view's reads stand apart.
  b.interval_ms = 60000;
  // A smaller window draws faster under the software renderer, so frames follow the timer closely.
  b.window_size = "[1280, 800]";
  b.start({});
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, b.window, "Read or write an address")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Type an address and Read. Nothing is written until you confirm a write.", 60s))
      << read_file(gui.ui_trace_file());
  b.fill("address", "0");
  b.fill("quantity", "2");
  ASSERT_TRUE(gui.click_text(b.window, "1 s")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "250 ms")) << read_file(gui.ui_trace_file());
  // The interval's menu closed on the frame after the pick.
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  ASSERT_TRUE(gui.click_text(b.window, "Poll")) << read_file(gui.ui_trace_file());
  // About forty reads, ten seconds' worth at 250 ms.
  korv_test::wait_until([&] { return b.view_reads().size() >= 40; }, 60s);
  ASSERT_TRUE(gui.click_text(b.window, "Polling")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("14106912", 60s)) << read_file(gui.ui_trace_file());

  const auto reads = b.view_reads();
  ASSERT_GE(reads.size(), 20u) << "about forty reads in 10 s";
  // What the schedule promises: a read per interval, never two in one. The tap stamps a read when
  // pymodbus takes the bytes in, late by a few ms, or tens on a loaded machine, so one gap says
  // little; k gaps never add up to less than k intervals less half of one (that would be a read
  // more than the schedule allows), and the span of all reads gives the pace.
  constexpr double interval = 250.0;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < reads.size(); ++i) gaps.push_back((reads[i].t - reads[i - 1].t) * 1000);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    for (std::size_t j = i + 1; j < reads.size(); ++j) {
      const double span = (reads[j].t - reads[i].t) * 1000;
      EXPECT_GT(span, static_cast<double>(j - i) * interval - interval / 2)
          << "reads " << i << " to " << j << ": " << j - i << " gaps in less than " << j - i << " intervals";
    }
  }
  const double mean = (reads.back().t - reads.front().t) * 1000 / static_cast<double>(gaps.size());
  EXPECT_GE(mean, interval - 1) << "the reads came faster than the interval";
  std::sort(gaps.begin(), gaps.end());
  std::printf("gaps: min %.1f, median %.1f, max %.1f, mean %.1f ms over %zu reads\n", gaps.front(), gaps[gaps.size() / 2],
              gaps.back(), mean, reads.size());
  EXPECT_LT(gaps[gaps.size() / 2], 300.0) << "the median gap";

  // Write uint16 300 to holding 20 through the dialog.
  b.fill("address", "20");
  b.fill("quantity", "1");
  b.fill("value", "300");
  ASSERT_TRUE(gui.click_text(b.window, "Write 20\u2026")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("300 → 0x012C", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(b.count(6), 0u) << "opening the dialog wrote";
  b.keys({"key", "Return"});
  EXPECT_TRUE(korv_test::wait_until([&] { return b.count(6) == 1; }, 60s)) << read_file(gui.ui_trace_file());
  // A second write would follow within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return b.count(6) > 1; }, 2s));
  const auto writes = b.requests(6);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 20);
  EXPECT_EQ(writes[0].value, 300);
  EXPECT_EQ(b.read_back(20), "300");
  gui.screenshot(b.window, "gui_mb_address");
  gui.program().stop(10s);
}

}  // namespace
