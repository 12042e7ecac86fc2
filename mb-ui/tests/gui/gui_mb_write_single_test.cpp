// Single register writes in the program under Xvfb against pymodbus: nothing reaches the device
// without the write dialog's confirmation; Escape sends nothing; a value typed in the decode
// panel and confirmed is written once and read back; the coil switch sends one FC05; on a live
// plant Return does nothing until the register's name is typed, and the keys sent right after a
// refused Return reach the field; a float's field starts at the exact value, so a write of it
// unchanged sends the words it was read from; 64-bit integers and texts are written exactly as
// typed.
#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "bench_plc_gui.hpp"
#include "korv/text/unicode.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace probe = mb::engine::probe;

// setpoint is the ninth holding register of the bench map (row 8).
constexpr const char* setpoint_row = "8";

struct Bench : mb::ui::test::BenchPlc {
  Bench() : BenchPlc("gui-mb-write") {}

  void start(bool live_plant) {
    BenchPlc::start({{"MB_UI_DEVICE_SEL", setpoint_row}, {"MB_UI_DEVICE_WRITE", "1"}},
                    live_plant ? R"("live_plant":true,)" : "");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(korv_test::run_palette_entry(gui, window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  }
  // Replaces the decode panel's value (which shows the current 20.0) and presses Return there.
  void type_in_decode_panel(const std::string& text) const {
    const auto field = gui.wait_for_text("20.0", std::chrono::seconds(60), "field");
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::edit_text(gui, window, *field, text)) << read_file(gui.ui_trace_file());
  }
};

TEST(GuiMbWriteSingle, WritesGoOnlyThroughTheConfirmation) {
  Bench b;
  b.start(false);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  // The fixture opens the dialog on the first frame of the device tab.
  ASSERT_TRUE(gui.wait_for_text("Write setpoint on unit 1?", 60s)) << read_file(gui.ui_trace_file());
  b.keys({"key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Write setpoint on unit 1?")) << read_file(gui.ui_trace_file());
  // A write would reach the peer within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return b.count(6) > 0; }, 2s)) << "Escape sent a write";

  // The decode panel's field shows the current value (200 at ×0.1); type 25 and press Return.
  b.type_in_decode_panel("25");
  ASSERT_TRUE(gui.wait_for_text("Write setpoint on unit 1?", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("250 → 0x00FA", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(b.count(6), 0u) << "opening the dialog sent a write";
  b.keys({"key", "Return"});
  EXPECT_TRUE(gui.wait_for_text("setpoint written and verified", 60s)) << read_file(gui.ui_trace_file());

  // Exactly one FC06 to address 20 with 250, then the read-back of 20.
  const auto requests = probe::read_pm_log(b.log);
  std::size_t writes = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].fc != 6) continue;
    ++writes;
    EXPECT_EQ(requests[i].address, 20);
    EXPECT_EQ(requests[i].value, 250);
    ASSERT_LT(i + 1, requests.size());
    EXPECT_EQ(requests[i + 1].fc, 3);
    EXPECT_EQ(requests[i + 1].address, 20);
    EXPECT_EQ(requests[i + 1].count, 1);
  }
  EXPECT_EQ(writes, 1u);
  EXPECT_EQ(b.read_back(20), "250");

  // The coil switch: output_2 is OFF; ON sends one FC05.
  b.keys({"key", "Return"});  // Done
  ASSERT_TRUE(gui.wait_for_text_gone("Write setpoint on unit 1?"));

  // "Writes this session" holds the write at the time it was made, the same in every frame.
  const auto write_time = [&]() -> std::optional<std::string> {
    for (const auto& t : gui.trace()) {
      if (t.text.find("0x00FA") != std::string::npos && t.text.find(" \u00B7 read back") != std::string::npos) {
        return t.text.substr(0, 8);
      }
    }
    return std::nullopt;
  };
  std::optional<std::string> first_time;
  ASSERT_TRUE(korv_test::wait_until([&] { return (first_time = write_time()).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  // Frames go on (the poll's readings) over a few seconds; the time never moves.
  EXPECT_FALSE(korv_test::wait_until(
      [&] {
        const auto now = write_time();
        return now && *now != *first_time;
      },
      3s))
      << "the write's time moved from " << *first_time << "\n" << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "Coils")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "output_2")) << read_file(gui.ui_trace_file());
  // The switch's ON sits in the inspector, right of the grid's state cells, from the frame
  // after the click.
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  std::optional<korv_test::TraceText> on;
  for (const auto& t : gui.trace()) {
    if (t.text == "ON" && (!on || t.x > on->x)) on = t;
  }
  ASSERT_TRUE(on) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(b.window, *on));
  EXPECT_TRUE(gui.wait_for_text("output_2 → ON", 60s)) << read_file(gui.ui_trace_file());
  // The peer's log is written apart from what the program shows: read until it holds the write.
  korv_test::wait_until([&] { return b.count(5) > 0; }, 60s);
  std::size_t coils = 0;
  for (const auto& r : probe::read_pm_log(b.log)) {
    if (r.fc != 5) continue;
    ++coils;
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.value, 1);
  }
  EXPECT_EQ(coils, 1u);
  gui.screenshot(b.window, "gui_mb_write_single");
  gui.program().stop(10s);
}

TEST(GuiMbWriteSingle, ALivePlantWaitsForTheTypedName) {
  Bench b;
  b.start(true);
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(gui.wait_for_text("Write setpoint on unit 1?", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Bench PLC is a live plant. Type setpoint to confirm.", 60s));
  // The fixture's dialog opened before the first reading, with nothing to write: close it and
  // write 25 from the decode panel.
  b.keys({"key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Write setpoint on unit 1?"));
  b.type_in_decode_panel("25");
  ASSERT_TRUE(gui.wait_for_text("Write setpoint on unit 1?", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("250 → 0x00FA", 60s)) << read_file(gui.ui_trace_file());
  b.keys({"key", "Return"});
  EXPECT_FALSE(korv_test::wait_until([&] { return b.count(6) > 0; }, 3s))
      << "Return on a live plant sent a write before the name was typed";
  const auto message = gui.wait_for_text("Bench PLC is a live plant. Type setpoint to confirm.", 60s);
  ASSERT_TRUE(message);
  // The confirmation field kept the keyboard through the refused Return: typed without a click.
  b.keys({"type", "--delay", "0", "setpnt"});
  ASSERT_TRUE(gui.wait_for_text("setpnt", 60s, "field")) << read_file(gui.ui_trace_file());
  // Return on the wrong name, then, as a quick hand does, everything over and the right name:
  // one burst of keys with no pause, none of which may go astray.
  b.keys({"key", "--delay", "0", "Return", "ctrl+a", "ctrl", "BackSpace", "type", "--delay", "0", "setpoint"});
  ASSERT_TRUE(gui.wait_for_text("setpoint", 60s, "field")) << "the field lost keys after Return\n"
                                                           << read_file(gui.ui_trace_file());
  EXPECT_EQ(b.count(6), 0u) << "Return on a wrong name sent a write";
  b.keys({"key", "Return"});
  EXPECT_TRUE(korv_test::wait_until([&] { return b.count(6) == 1; }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(korv_test::wait_until([&] { return b.count(6) > 1; }, 2s)) << "a second write";
  EXPECT_EQ(b.count(6), 1u);
  gui.program().stop(10s);
}

TEST(GuiMbWriteSingle, AFloatStartsAtItsExactValue) {
  mb::ui::test::BenchPlc b("gui-mb-write-float");
  // flow (holding 1 and 2, float32) holds 0x4247EB85, 49.98, shown with one decimal as 50.0;
  // here it is writable.
  std::string seed = read_file(b.seed_file);
  const auto words = seed.find("215, 16672, 0,");
  ASSERT_NE(words, std::string::npos);
  seed.replace(words, 14, "215, 16967, 60293,");
  std::string map = read_file(b.map_file);
  const auto flow = map.find(R"("name": "flow", "label": "Flow", "type": "float32",)");
  ASSERT_NE(flow, std::string::npos);
  map.insert(flow, R"("writable": true, )");
  b.seed_file = (b.dir.path() / "seed.json").string();
  b.map_file = (b.dir.path() / "bench-plc.mbmap.json").string();
  korv_test::write_file(b.seed_file, seed);
  korv_test::write_file(b.map_file, map);
  b.start({{"MB_UI_DEVICE_SEL", "1"}});
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, b.window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  const auto field = gui.wait_for_text("49.98", 60s, "field");
  ASSERT_TRUE(field) << "the field starts at the exact value\n" << read_file(gui.ui_trace_file());

  // Return in the field as it stands: the dialog offers the words the device holds.
  ASSERT_TRUE(korv_test::edit_text(gui, b.window, *field, "49.98")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Write flow on unit 1?", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("1112009605 → 0x4247EB85", 60s)) << read_file(gui.ui_trace_file());
  b.keys({"key", "Return"});
  EXPECT_TRUE(gui.wait_for_text("flow written and verified", 60s)) << read_file(gui.ui_trace_file());
  const auto writes = b.requests(16);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 1);
  EXPECT_EQ(writes[0].values, (std::vector<int>{16967, 60293})) << "the device's 49.98 stays as it was";
  EXPECT_EQ(b.read_back(1), "16967");
  EXPECT_EQ(b.read_back(2), "60293");
  b.keys({"key", "Return"});  // Done
  ASSERT_TRUE(gui.wait_for_text_gone("Write flow on unit 1?"));

  // 50 changes the words while both sides show 50.0: the confirmation tells them apart.
  ASSERT_TRUE(korv_test::edit_text(gui, b.window, *field, "50")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Write flow on unit 1?", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text(fmt::format("{} → 0x42480000", 0x42480000), 60s)) << read_file(gui.ui_trace_file());
  // The Value row: the texts level with its arrow, left to right.
  std::vector<korv_test::TraceText> texts = gui.trace();
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  std::vector<std::vector<std::string>> rows;
  for (const auto& arrow : texts) {
    if (korv::text::trim_white_space(arrow.text) != "→") continue;
    auto& row = rows.emplace_back();
    for (const auto& t : texts) {
      const std::string_view text = korv::text::trim_white_space(t.text);
      if (std::abs(t.centre_y() - arrow.centre_y()) <= 3 && text != "Value") row.emplace_back(text);
    }
  }
  const std::vector<std::string> value_row{"49.98", "→", "50.0", "m³/h"};
  EXPECT_NE(std::find(rows.begin(), rows.end(), value_row), rows.end()) << read_file(gui.ui_trace_file());
  b.keys({"key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Write flow on unit 1?"));
  EXPECT_EQ(b.count(16), 1u) << "Escape sent a write";
  gui.program().stop(10s);
}

// A 64-bit integer goes to the device digit for digit, never through a double, and an ascii
// register takes text: each typed in the decode panel, confirmed, and read back by pymodbus.
TEST(GuiMbWriteSingle, SixtyFourBitIntegersAndTextsGoOutExactly) {
  struct Case {
    const char* register_index;  // in the map below
    const char* shown;           // the field's first text, the device's value
    const char* typed;
    const char* dialog;          // the confirmation's new value
    const char* name;
    int address;
    std::vector<int> words;
  };
  const Case cases[] = {
      {"10", "18446744073709551614", "18446744073709551613", "18,446,744,073,709,551,613", "big", 48,
       {65535, 65535, 65535, 65533}},
      {"10", "18446744073709551614", "9007199254740995", "9,007,199,254,740,995", "big", 48, {32, 0, 0, 3}},
      // Typed after a blank (trimmed): xdotool reads a leading "-" as an option of its own.
      {"11", "-9223372036854775808", " -9223372036854775807", "-9,223,372,036,854,775,807", "offset", 52,
       {32768, 0, 0, 1}},
      {"12", "PUMP-01", "PUMP-02", "PUMP-02", "tag", 56, {0x5055, 0x4D50, 0x2D30, 0x3200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    mb::ui::test::BenchPlc b("gui-mb-write-exact");
    // Beside the bench map's registers: a uint64 at 48 holding 2^64 - 2, an int64 at 52 holding
    // -2^63 and an ascii:8 at 56 holding "PUMP-01", all writable.
    std::string seed = read_file(b.seed_file);
    const auto end = seed.find("], \"co\"");
    ASSERT_NE(end, std::string::npos);
    seed.insert(end, ", 65535, 65535, 65535, 65534, 32768, 0, 0, 0, 20565, 19792, 11568, 12544");
    std::string map = read_file(b.map_file);
    const auto after = map.find(R"({ "address": 0, "name": "output_1")");
    ASSERT_NE(after, std::string::npos);
    map.insert(after, R"({ "address": 48, "name": "big", "type": "uint64", "writable": true },
    { "address": 52, "name": "offset", "type": "int64", "writable": true },
    { "address": 56, "name": "tag", "type": "ascii:8", "writable": true },
    )");
    b.seed_file = (b.dir.path() / "seed.json").string();
    b.map_file = (b.dir.path() / "bench-plc.mbmap.json").string();
    korv_test::write_file(b.seed_file, seed);
    korv_test::write_file(b.map_file, map);
    b.start({{"MB_UI_DEVICE_SEL", c.register_index}});
    if (HasFatalFailure()) return;
    auto& gui = b.gui;
    ASSERT_TRUE(korv_test::run_palette_entry(gui, b.window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
    const auto field = gui.wait_for_text(c.shown, 60s, "field");
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::edit_text(gui, b.window, *field, c.typed)) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.wait_for_text(fmt::format("Write {} on unit 1?", c.name), 60s)) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(gui.wait_for_text(c.dialog, 60s)) << read_file(gui.ui_trace_file());
    b.keys({"key", "Return"});
    EXPECT_TRUE(gui.wait_for_text(fmt::format("{} written and verified", c.name), 60s)) << read_file(gui.ui_trace_file());
    const auto writes = b.requests(16);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, c.address);
    EXPECT_EQ(writes[0].values, c.words);
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(b.read_back(c.address + static_cast<int>(i)), std::to_string(c.words[i]));
    }
    gui.program().stop(10s);
  }
}

}  // namespace
