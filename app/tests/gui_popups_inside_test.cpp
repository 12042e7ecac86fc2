// Menus, select lists and tooltips under Xvfb at 1438 x 875: every text each one adds to the
// frame lies inside the window's rectangle, and a click on one of its items takes effect.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>

#include "korv_test/gui_app.hpp"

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

// Waits for the frame after a click or key, then reads the trace.
std::vector<TraceText> settled(const korv_test::GuiSession& gui) {
  gui.wait_for_frame_after(gui.frame_mark());
  return gui.trace();
}

class GuiPopupsInside : public ::testing::Test {
 protected:
  void SetUp() override {
    auto w = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
    ASSERT_TRUE(w) << w.error();
    window = *w;
    gui.run({"xdotool", "windowsize", "--sync", window, "1438", "875"});
    ASSERT_TRUE(korv_test::wait_until([&] { return gui.window_size(window) == size; }, 60s));
    // A frame drawn at the new size: the status bar along the new bottom edge.
    ASSERT_TRUE(korv_test::wait_until(
        [&] {
          const auto t = gui.wait_for_text("11 of 14 connected", 1s, "status");
          return t && t->y + t->h <= size.height && t->y > size.height - 30;
        },
        60s))
        << read_file(gui.ui_trace_file());
  }

  // Clicks `anchor`, checks what opened, and closes it with Escape.
  void opens_inside(const std::string& anchor, std::string_view role = {}) {
    SCOPED_TRACE(anchor);
    const Seen before = seen(gui.trace());
    ASSERT_TRUE(gui.click_text(window, anchor, 60s, role)) << read_file(gui.ui_trace_file());
    EXPECT_EQ(outside(before, settled(gui), size), "") << read_file(gui.ui_trace_file());
    auto mark = gui.frame_mark();
    gui.run({"xdotool", "key", "Escape"});
    gui.wait_for_frame_after(mark);
  }

  // Clicks the point (an icon button, whose glyph the trace does not name), checks what
  // opened and leaves it open.
  void opens_inside_at(int x, int y, const std::string& what) {
    SCOPED_TRACE(what);
    const Seen before = seen(gui.trace());
    ASSERT_TRUE(gui.click_at(window, x, y));
    EXPECT_EQ(outside(before, settled(gui), size), "") << read_file(gui.ui_trace_file());
  }

  // Clicks the tree row `row` and gives it a moment to open its tab or branch.
  void click_row(const std::string& row) {
    ASSERT_TRUE(gui.click_text(window, row, 60s, "tree-row")) << row << "\n" << read_file(gui.ui_trace_file());
    gui.wait_for_frame_after(gui.frame_mark());
  }

  // Whether a tab titled `title` lies, within a bounded wait, between `left` and `right`.
  bool tab_shown(const std::string& title, double left, double right) const {
    return korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.role == "tab" && t.text == title) return t.x >= left && t.x + t.w <= right;
          return false;
        },
        60s);
  }

  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::string window;
  korv_test::GuiSession::Size size{1438, 875};
};

TEST_F(GuiPopupsInside, StatusBarMenusAndTheRecordTooltip) {
  opens_inside("11 of 14 connected", "status");
  // The Record button's tooltip: below the button, inside the window, not over the button.
  const auto record = gui.wait_for_text("Record", 60s, "button");
  ASSERT_TRUE(record);
  const Seen before = seen(gui.trace());
  gui.run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(record->centre_x()),
           std::to_string(record->centre_y())});
  const auto tip =
      gui.wait_for_text("Record every value and every frame, packet or service call of this connection", 60s);
  ASSERT_TRUE(tip) << read_file(gui.ui_trace_file());
  EXPECT_GE(tip->y, record->y + record->h) << "the tooltip covers the button";
  EXPECT_EQ(outside(before, gui.trace(), size), "");
}

TEST_F(GuiPopupsInside, TheDecoderSampleListWithTheLastSampleCurrent) {
  korv_test::open_decoder_page(gui, window);
  ASSERT_TRUE(gui.click_text(window, "Modbus: RTU response, unit 10 cold room", 60s, "button"));
  const std::string last = "MQTT: Sparkplug DDATA payload (protobuf)";
  ASSERT_TRUE(gui.click_text(window, last, 60s, "menu-item"));
  ASSERT_TRUE(gui.wait_for_text(last, 60s, "button"));
  // The list closed: read once the frame after it is shown.
  settled(gui);
  const Seen before = seen(gui.trace());
  ASSERT_TRUE(gui.click_text(window, last, 60s, "button"));
  EXPECT_EQ(outside(before, settled(gui), size), "") << read_file(gui.ui_trace_file());
  // A click on the first row, far above the field, takes effect.
  ASSERT_TRUE(gui.click_text(window, "Modbus: TCP response, unit 1 irrigation PLC", 60s, "menu-item"));
  EXPECT_TRUE(gui.wait_for_text("Modbus: TCP response, unit 1 irrigation PLC", 60s, "button"));
}

}  // namespace

namespace {

// The status bar's title and notation open menus only while a connection's tab is active (with
// no connection the title reads "Workspace" and opens nothing); the bar sits at the window's
// bottom edge, so both menus open upwards.
TEST_F(GuiPopupsInside, TheConnectionAndNotationMenusOfTheStatusBar) {
  click_row("Bench");
  click_row("Bench RS-485MB");
  click_row("Cold room 1 controller");
  ASSERT_TRUE(gui.wait_for_text("Protocol (0-based)", 60s, "status")) << read_file(gui.ui_trace_file());

  opens_inside("Bench RS-485", "status");
  // Escape closed it; opened again, its Traffic item opens the connection's traffic tab.
  ASSERT_TRUE(gui.click_text(window, "Bench RS-485", 60s, "status"));
  ASSERT_TRUE(gui.click_text(window, "Traffic", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(tab_shown("Traffic", 0, size.width)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Protocol (0-based)", 60s, "status"));

  opens_inside("Protocol (0-based)", "status");
  ASSERT_TRUE(gui.click_text(window, "Protocol (0-based)", 60s, "status"));
  ASSERT_TRUE(gui.click_text(window, "1-based", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("1-based", 60s, "status")) << read_file(gui.ui_trace_file());
}

// The top bar's settings button at the window's right edge: its menu, shortcut column
// included, stays left of the edge, and its theme item switches the theme.
TEST_F(GuiPopupsInside, TheSettingsMenu) {
  const auto search = gui.wait_for_text("Ctrl K", 60s, "button");
  ASSERT_TRUE(search);
  const int settings_x = size.width - 18 - 14, settings_y = search->centre_y();
  opens_inside_at(settings_x, settings_y, "settings");
  ASSERT_TRUE(gui.click_text(window, "Switch to light theme", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("Switch to light theme", 60s));
  opens_inside_at(settings_x, settings_y, "settings, light");
  EXPECT_TRUE(gui.wait_for_text("Switch to dark theme", 60s, "menu-item")) << read_file(gui.ui_trace_file());
}

// Twelve tabs overflow the row; the overflow button's menu at the right edge lists every one
// inside the window, and picking the first scrolls it back into the row.
TEST_F(GuiPopupsInside, TheTabOverflowMenuWithTwelveTabs) {
  click_row("Bench");
  click_row("Bench RS-485MB");
  for (const char* row : {"Bus", "Traffic", "Scan", "Cold room 1 controller", "Main panel meter", "Phase monitor",
                          "EEV controller", "Relay output board", "Tags", "Decoder", "Modbus simulatorMB"})
    click_row(row);
  click_row("Simulator");
  click_row("Simulated cold room");
  const auto tags = gui.wait_for_text("Tags", 60s, "tree-row");
  ASSERT_TRUE(tags);
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        std::size_t tabs = 0;
        for (const auto& t : gui.trace())
          if (t.role == "tab" && (t.text == "Bench RS-485" || t.text == "Workspace" || t.text == "Modbus simulator"))
            ++tabs;
        return tabs == 12;
      },
      60s))
      << read_file(gui.ui_trace_file());
  const auto bus = [&] {
    for (const auto& t : gui.trace())
      if (t.role == "tab" && t.text == "Bus") return std::optional(t);
    return std::optional<korv_test::TraceText>();
  }();
  ASSERT_TRUE(bus);
  ASSERT_LT(bus->x, tags->x) << "the first tab is still in view";
  opens_inside_at(size.width - 16, bus->centre_y(), "tab overflow");
  ASSERT_TRUE(gui.click_text(window, "Bus \xC2\xB7 Bench RS-485", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(tab_shown("Bus", tags->x, size.width - 32)) << read_file(gui.ui_trace_file());
}

// The last site of an explorer opened down to near the status bar: its row menu opens above
// the row, and "Rename site…" asks for the new name.
TEST_F(GuiPopupsInside, TheRowMenuOfTheLastSiteInALongExplorer) {
  click_row("Bench");
  click_row("Bench RS-485MB");
  click_row("Modbus simulatorMB");
  // Each branch opened pushes the last site down; the next click waits for that frame, so
  // that it does not land on a row that has moved.
  const auto last_y = [&] {
    for (const auto& t : gui.trace())
      if (t.role == "tree-row" && t.text == "Irrigation farm") return std::optional(t.y);
    return std::optional<double>();
  };
  for (const char* site : {"Cold storage plant", "Packaging line 2", "Water treatment plant"}) {
    const auto before = last_y();
    ASSERT_TRUE(before) << read_file(gui.ui_trace_file());
    click_row(site);
    ASSERT_TRUE(korv_test::wait_until([&] { return last_y().value_or(0) > *before; }, 60s))
        << site << "\n" << read_file(gui.ui_trace_file());
  }
  const auto last = gui.wait_for_text("Irrigation farm", 60s, "tree-row");
  ASSERT_TRUE(last) << read_file(gui.ui_trace_file());
  ASSERT_GT(last->y, size.height - 200) << "the explorer is not long enough to test the menu's flip";
  const Seen before = seen(gui.trace());
  ASSERT_TRUE(gui.click_on(window, *last, 0, 0, 60s, 3));
  EXPECT_EQ(outside(before, settled(gui), size), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Rename site\xE2\x80\xA6", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Rename site", 60s)) << read_file(gui.ui_trace_file());
}

// The activity bar's import/export button at the bottom of the bar: its menu opens inside the
// window, and "Export connections…" asks for the file to write.
TEST_F(GuiPopupsInside, TheActivityBarsImportExportMenu) {
  const auto status = gui.wait_for_text("11 of 14 connected", 60s, "status");
  ASSERT_TRUE(status);
  // The button's centre: 15 points into the 30-point bar's stripe, 21 above the bar's foot.
  opens_inside_at(20, static_cast<int>(status->y) - 21 - 8, "import / export");
  ASSERT_TRUE(gui.click_text(window, "Export connections\xE2\x80\xA6", 60s, "menu-item"))
      << read_file(gui.ui_trace_file());
  auto found = gui.run({"xdotool", "search", "--sync", "--name", "Export connections"}, 30s);
  EXPECT_EQ(found.status.code, 0) << found.err;
}

}  // namespace
