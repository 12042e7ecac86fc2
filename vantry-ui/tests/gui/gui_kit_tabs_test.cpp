// The kit's tab strip in the program under Xvfb: the close button on a tab takes the pointer
// from the tab under it, so resting on it shows its tooltip and a click on it closes the tab.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

constexpr std::string_view close_glyph = "\xEE\x86\xB2";  // the "x" icon

// The close button drawn on the tab titled `title`: the first "x" icon right of the title on the
// same row.
std::optional<korv_test::TraceText> close_button_of(const korv_test::GuiSession& gui, std::string_view title) {
  const auto texts = gui.trace();
  const auto* tab = korv_test::find_trace_text(texts, title, "tab");
  if (tab == nullptr) return std::nullopt;
  for (const auto& t : texts) {
    if (t.text == close_glyph && t.x > tab->x && t.y < tab->y + tab->h && t.y + t.h > tab->y) return t;
  }
  return std::nullopt;
}

bool tab_shown(const korv_test::GuiSession& gui, std::string_view title) {
  return korv_test::find_trace_text(gui.trace(), title, "tab") != nullptr;
}

TEST(GuiKitTabs, TheCloseButtonShowsItsTooltipAndAClickOnItClosesTheTab) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Search everything", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Decoder")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Decoder", 60s, "tab")) << read_file(gui.ui_trace_file());

  std::optional<korv_test::TraceText> close;
  ASSERT_TRUE(korv_test::wait_until([&] { return (close = close_button_of(gui, "Decoder")).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_EQ(gui.run({"xdotool", "mousemove", "--window", *window, std::to_string(close->centre_x()),
                     std::to_string(close->centre_y())})
                .status.code,
            0);
  EXPECT_TRUE(gui.wait_for_text("Close (middle-click)", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_kit_tabs_close");

  ASSERT_TRUE(gui.click_on(*window, *close)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !tab_shown(gui, "Decoder"); }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Search everything", 60s)) << "the welcome page is back";
  EXPECT_TRUE(gui.program().running());
}

}  // namespace
