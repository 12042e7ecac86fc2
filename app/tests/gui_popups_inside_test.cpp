// Menus, select lists and tooltips under Xvfb at 1438 x 875: every text each one adds to the
// frame lies inside the window's rectangle, and a click on one of its items takes effect.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>

#include "gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using korv_test::TraceText;

using Seen = std::set<std::tuple<std::string, double, double>>;

Seen seen(const std::vector<TraceText>& trace) {
  Seen out;
  for (const auto& t : trace) out.insert({t.text, t.x, t.y});
  return out;
}

// The texts of `after` that `before` did not hold and that pass an edge of the window.
std::string outside(const Seen& before, const std::vector<TraceText>& after, korv_test::GuiSession::Size window) {
  std::string out;
  std::size_t added = 0;
  for (const auto& t : after) {
    if (before.contains({t.text, t.x, t.y})) continue;
    ++added;
    if (t.x < 0 || t.y < 0 || t.x + t.w > window.width + 0.5 || t.y + t.h > window.height + 0.5)
      out += "\"" + t.text + "\" at " + std::to_string(t.x) + ", " + std::to_string(t.y) + "\n";
  }
  if (added == 0) out = "nothing opened";
  return out;
}

// Waits a moment for the frame after a click or key, then reads the trace.
std::vector<TraceText> settled(const korv_test::GuiSession& gui) {
  std::this_thread::sleep_for(900ms);
  return gui.trace();
}

class GuiPopupsInside : public ::testing::Test {
 protected:
  void SetUp() override {
    auto w = korv_test::open_korvel(gui, {}, "All 14 connections", 30s);
    ASSERT_TRUE(w) << w.error();
    window = *w;
    gui.run({"xdotool", "windowsize", "--sync", window, "1438", "875"});
    ASSERT_TRUE(korv_test::wait_until([&] { return gui.window_size(window) == size; }, 10s));
    // A frame drawn at the new size: the status bar along the new bottom edge.
    ASSERT_TRUE(korv_test::wait_until(
        [&] {
          const auto t = gui.wait_for_text("11 of 14 connected", 1s, "status");
          return t && t->y + t->h <= size.height && t->y > size.height - 30;
        },
        15s))
        << read_file(gui.ui_trace_file());
  }

  // Clicks `anchor`, checks what opened, and closes it with Escape.
  void opens_inside(const std::string& anchor, std::string_view role = {}) {
    SCOPED_TRACE(anchor);
    const Seen before = seen(gui.trace());
    ASSERT_TRUE(gui.click_text(window, anchor, 15s, role)) << read_file(gui.ui_trace_file());
    EXPECT_EQ(outside(before, settled(gui), size), "") << read_file(gui.ui_trace_file());
    gui.run({"xdotool", "key", "Escape"});
    std::this_thread::sleep_for(500ms);
  }

  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::string window;
  korv_test::GuiSession::Size size{1438, 875};
};

TEST_F(GuiPopupsInside, StatusBarMenusAndTheRecordTooltip) {
  opens_inside("11 of 14 connected", "status");
  // The Record button's tooltip: below the button, inside the window, not over the button.
  const auto record = gui.wait_for_text("Record", 10s, "button");
  ASSERT_TRUE(record);
  const Seen before = seen(gui.trace());
  gui.run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(record->centre_x()),
           std::to_string(record->centre_y())});
  const auto tip =
      gui.wait_for_text("Record every value and every frame, packet or service call of this connection", 10s);
  ASSERT_TRUE(tip) << read_file(gui.ui_trace_file());
  EXPECT_GE(tip->y, record->y + record->h) << "the tooltip covers the button";
  EXPECT_EQ(outside(before, gui.trace(), size), "");
}

TEST_F(GuiPopupsInside, TheDecoderSampleListWithTheLastSampleCurrent) {
  korv_test::open_decoder_page(gui, window);
  ASSERT_TRUE(gui.click_text(window, "Modbus: RTU response, unit 10 cold room", 30s, "button"));
  const std::string last = "MQTT: Sparkplug DDATA payload (protobuf)";
  ASSERT_TRUE(gui.click_text(window, last, 15s, "menu-item"));
  ASSERT_TRUE(gui.wait_for_text(last, 15s, "button"));
  std::this_thread::sleep_for(500ms);
  const Seen before = seen(gui.trace());
  ASSERT_TRUE(gui.click_text(window, last, 15s, "button"));
  EXPECT_EQ(outside(before, settled(gui), size), "") << read_file(gui.ui_trace_file());
  // A click on the first row, far above the field, takes effect.
  ASSERT_TRUE(gui.click_text(window, "Modbus: TCP response, unit 1 irrigation PLC", 15s, "menu-item"));
  EXPECT_TRUE(gui.wait_for_text("Modbus: TCP response, unit 1 irrigation PLC", 15s, "button"));
}

}  // namespace
