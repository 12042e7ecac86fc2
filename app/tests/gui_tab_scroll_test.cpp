// The tab row under Xvfb: each newly opened tab, and a tab picked in the overflow menu, lies
// inside the row, left of the overflow button.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

// The first tab text equal to `title`; waits, bounded, until it also lies between `left` and
// `right` (the frame after a click may take a moment on a loaded machine), and gives the last
// one seen either way.
std::optional<korv_test::TraceText> tab(const korv_test::GuiSession& gui, const std::string& title, double left = -1e9,
                                        double right = 1e9) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tab" && t.text == title) {
            found = t;
            return t.x >= left && t.x + t.w <= right;
          }
        return false;
      },
      60s);
  return found;
}

TEST(GuiTabScroll, TheActiveTabIsScrolledIntoView) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  const auto size = gui.window_size(*window);
  ASSERT_TRUE(size);
  // The tab row starts right of the explorer; its right end holds the 32-point overflow button.
  ASSERT_TRUE(gui.click_text(*window, "Bench", 60s, "tree-row"));
  ASSERT_TRUE(gui.click_text(*window, "Bench RS-485MB", 60s, "tree-row"));
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Cold room 1 controller", "unit 10 \xC2\xB7 Cold room 1 contr\xE2\x80\xA6"},
      {"Main panel meter", "unit 21 \xC2\xB7 Main panel meter"},
      {"Phase monitor", "unit 30 \xC2\xB7 Phase monitor"},
      {"EEV controller", "unit 41 \xC2\xB7 EEV controller"},
      {"Relay output board", "unit 50 \xC2\xB7 Relay output board"},
      {"Traffic", "Traffic"},
      {"Scan", "Scan"}};
  std::optional<double> left;
  for (const auto& [row, title] : rows) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(gui.click_text(*window, row, 60s, "tree-row")) << read_file(gui.ui_trace_file());
    if (!left) {
      const auto first = tab(gui, title);
      ASSERT_TRUE(first) << read_file(gui.ui_trace_file());
      left = first->x - 30;  // the first tab's title, right of its glyph
    }
    const auto t = tab(gui, title, *left, size->width - 32);
    ASSERT_TRUE(t) << read_file(gui.ui_trace_file());
    EXPECT_GE(t->x, *left);
    EXPECT_LE(t->x + t->w, size->width - 32) << "the new tab is past the row's right end";
  }
  // The overflow menu: pick the first tab, now scrolled off the left end.
  const auto last = tab(gui, "Scan");
  ASSERT_TRUE(last);
  ASSERT_TRUE(gui.click_at(*window, size->width - 16, last->centre_y()));
  ASSERT_TRUE(gui.click_text(*window, "unit 10 \xC2\xB7 Cold room 1 controller \xC2\xB7 Bench RS-485", 60s,
                             "menu-item"))
      << read_file(gui.ui_trace_file());
  const auto first = tab(gui, rows[0].second, *left, size->width - 32);
  ASSERT_TRUE(first);
  EXPECT_GE(first->x, *left) << "the picked tab is past the row's left end";
  EXPECT_LE(first->x + first->w, size->width - 32);
  gui.screenshot(*window, "gui_tab_scroll");
}

}  // namespace
