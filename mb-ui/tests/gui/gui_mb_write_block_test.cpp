// The block write in the program under Xvfb against pymodbus: the controller clock filled from
// this computer's time goes out as one FC16; with the extra block, two FC16 requests both go to
// the tab's unit and each card shows its answered outcome; a value box is outlined only while
// the pointer is over it or it holds the keyboard focus; a group is laid out by address (a
// 32-bit register's two words at its own two addresses), and a block whose map changed under it
// is laid out again before it is sent.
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
  // The value boxes that take typing (64 × 20 editors) and the outlines drawn, in the trace.
  std::vector<korv_test::TraceText> boxes() const { return role_lines("field", 64, 20); }
  std::vector<korv_test::TraceText> outlines() const { return role_lines("outline", 64, 20); }
  std::vector<korv_test::TraceText> role_lines(std::string_view role, double w, double h) const {
    std::vector<korv_test::TraceText> out;
    for (const auto& t : gui.trace())
      if (t.role == role && t.w == w && t.h == h) out.push_back(t);
    return out;
  }
  // Whether the trace's outlines, within a while, are exactly on `box` (none when absent).
  bool outlined(const std::optional<korv_test::TraceText>& box) const {
    return korv_test::wait_until(
        [&] {
          const auto lines = outlines();
          if (!box) return lines.empty();
          return lines.size() == 1 && lines[0].x == box->x && lines[0].y == box->y;
        },
        30s);
  }
  void pointer_to(int x, int y) const {
    gui.run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
  }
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

// Block 2's value box through the pointer and the keyboard: the pointer over it outlines it,
// off it the outline goes; a click focuses it and keeps the outline with the pointer away; Tab
// takes the focus on and the outline with it, Shift+Tab brings both back. Block 1's clock
// values, filled from this computer's time, are never outlined.
TEST(GuiMbWriteBlock, ValueBoxOutlinedWhileHoveredOrFocused) {
  Bench b;
  b.start(true);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(gui.wait_for_text("Write 2 blocks", 60s)) << read_file(gui.ui_trace_file());
  const auto block2 = gui.wait_for_settled_text("Block 2");
  ASSERT_TRUE(block2) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> box;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : b.boxes())
          if (t.y > block2->y) box = t;
        return box.has_value();
      },
      30s))
      << read_file(gui.ui_trace_file());
  // Away from every box, nothing is outlined.
  b.pointer_to(box->centre_x() - 300, box->centre_y());
  EXPECT_TRUE(b.outlined(std::nullopt)) << read_file(gui.ui_trace_file());
  // Over a clock value of block 1: still nothing.
  if (const auto year = gui.wait_for_text(std::to_string(Bench::date_u("+%y")))) {
    b.pointer_to(year->centre_x(), year->centre_y());
    const auto mark = gui.frame_mark();
    ASSERT_TRUE(gui.wait_for_frame_after(mark));
    EXPECT_TRUE(b.outlines().empty()) << read_file(gui.ui_trace_file());
  }
  b.pointer_to(box->centre_x(), box->centre_y());
  EXPECT_TRUE(b.outlined(box)) << "hovered: " << read_file(gui.ui_trace_file());
  b.pointer_to(box->centre_x() - 300, box->centre_y());
  EXPECT_TRUE(b.outlined(std::nullopt)) << "left: " << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_on(b.window, *box)) << read_file(gui.ui_trace_file());
  b.pointer_to(box->centre_x() - 300, box->centre_y());
  EXPECT_TRUE(b.outlined(box)) << "focused: " << read_file(gui.ui_trace_file());
  b.keys({"key", "Tab"});
  EXPECT_TRUE(b.outlined(std::nullopt)) << "focus moved on: " << read_file(gui.ui_trace_file());
  b.keys({"key", "shift+Tab"});
  EXPECT_TRUE(b.outlined(box)) << "focus back: " << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

// The bench map with the clock group replaced by the group "drive": voltage (10), `middle` at
// 11 and 12, and code, a bcd16, at 13; the device holds 27, 12, 26 and 8 there.
std::string drive_map(const std::string& bench, std::string_view middle) {
  std::string map = bench;
  const auto first = map.find(R"({ "address": 10, "name": "clock_day")");
  const auto last = map.find(R"({ "address": 20, "name": "setpoint")");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(last, std::string::npos);
  map.replace(first, last - first,
              std::string(R"({ "address": 10, "name": "voltage", "type": "uint16", "writable": true, "group": "drive" },
    )") + std::string(middle) + R"(
    { "address": 13, "name": "code", "type": "bcd16", "writable": true, "group": "drive" },
    )");
  return map;
}
constexpr std::string_view speed_u32 = R"({ "address": 11, "name": "speed", "type": "uint32", "writable": true, "group": "drive" },)";
constexpr std::string_view two_words = R"({ "address": 11, "name": "level", "type": "uint16", "writable": true, "group": "drive" },
    { "address": 12, "name": "limit", "type": "uint16", "writable": true, "group": "drive" },)";

struct DriveBench : Bench {
  void start(std::string_view middle) {
    map_file = (dir.path() / "bench-plc.mbmap.json").string();
    korv_test::write_file(map_file, drive_map(read_file(fixtures() + "/bench-plc.mbmap.json"), middle));
    korv_test::Environment env{{"MB_UI_DEVICE_VIEW", "block"}};
    BenchPlc::start(env);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(korv_test::run_palette_entry(gui, window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  }
  // The block's rows as "address name value" from the trace, top to bottom.
  std::vector<std::string> rows() const {
    auto texts = gui.trace();
    std::vector<std::string> out;
    for (const auto& box : texts) {
      if (box.role != "field" || box.w != 64 || box.h != 20) continue;
      std::string address, name;
      for (const auto& t : texts) {
        // The row's address and name, in the card's monospace; the explorer beside it is not.
        if (std::abs(t.centre_y() - box.centre_y()) > 3 || t.x >= box.x || t.role != "label" || t.font != "monospace")
          continue;
        (address.empty() ? address : name) = t.text;
      }
      out.push_back(address + " " + name + " " + box.text);
    }
    return out;
  }
  bool rows_are(const std::vector<std::string>& want) const {
    return korv_test::wait_until([&] { return rows() == want; }, 60s);
  }
};

TEST(GuiMbWriteBlock, AGroupIsLaidOutByAddress) {
  DriveBench b;
  b.start(speed_u32);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(gui.wait_for_text("drive", 60s)) << read_file(gui.ui_trace_file());
  // speed's two words at 11 and 12, code at 13: four words from 10.
  EXPECT_TRUE(b.rows_are({"10 voltage 27", "11 speed 12", "12 speed 26", "13 code 8"})) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("every register writable and in range", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "Write 1 block")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("{ unit: 1, address: 10, success: true, code: \u2014 }", 60s))
      << read_file(gui.ui_trace_file());
  const auto writes = b.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 10);
  EXPECT_EQ(writes[0].values, (std::vector<int>{27, 12, 26, 8}));
  for (int a = 10; a <= 13; ++a) EXPECT_EQ(b.read_back(a), std::to_string(std::vector<int>{27, 12, 26, 8}[a - 10]));
  gui.program().stop(10s);
}

TEST(GuiMbWriteBlock, ABlockWhoseMapChangedIsLaidOutAgain) {
  DriveBench b;
  b.start(two_words);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(b.rows_are({"10 voltage 27", "11 level 12", "12 limit 26", "13 code 8"})) << read_file(gui.ui_trace_file());
  // A new value for limit, then the map changes on disk: 11 and 12 are now one uint32.
  std::optional<korv_test::TraceText> limit;
  for (const auto& t : gui.trace()) {
    if (t.role == "field" && t.w == 64 && t.h == 20 && t.text == "26") limit = t;
  }
  ASSERT_TRUE(limit) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::edit_text(gui, b.window, *limit, "77", 0, 0, false)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(b.rows_are({"10 voltage 27", "11 level 12", "12 limit 77", "13 code 8"})) << read_file(gui.ui_trace_file());
  korv_test::write_file(gui.config_dir() / "modbus" / "maps" / "bench-plc.mbmap.json",
                        drive_map(read_file(mb::ui::test::BenchPlc::fixtures() + "/bench-plc.mbmap.json"), speed_u32));
  // The 77 meant for limit would land in speed's low word: the block is made again from the
  // device's words before anything can be sent.
  EXPECT_TRUE(b.rows_are({"10 voltage 27", "11 speed 12", "12 speed 26", "13 code 8"})) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "Write 1 block")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("{ unit: 1, address: 10, success: true, code: \u2014 }", 60s))
      << read_file(gui.ui_trace_file());
  const auto writes = b.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].values, (std::vector<int>{27, 12, 26, 8})) << "speed changed though nothing was typed for it";
  gui.program().stop(10s);
}

}  // namespace
