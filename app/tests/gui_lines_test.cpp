// One-point lines on the real window at scale 1, read back from a screenshot: the tab row's
// rule under the tabs and the border of the top bar's search box each lie on one pixel row in
// their own colour, not over two rows at half strength.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::png_pixel;
using korv_test::read_file;

// The dark theme's separator.
constexpr std::string_view separator = "393B40";

// Whether the line at row `y` of the picture is one pixel of `colour` at each x: the rows just
// above and below it are the colours of the rows three away (the surfaces either side), and
// neither is the line's.
std::string line_rows(const std::filesystem::path& shot, std::initializer_list<int> xs, int y, std::string_view colour) {
  std::string out;
  for (int x : xs) {
    const std::string on = png_pixel(shot, x, y), above = png_pixel(shot, x, y - 1), below = png_pixel(shot, x, y + 1);
    const bool one_row = on == colour && above == png_pixel(shot, x, y - 3) && below == png_pixel(shot, x, y + 3) &&
                         above != colour && below != colour;
    if (!one_row)
      out += "at x " + std::to_string(x) + ": rows " + std::to_string(y - 1) + ".." + std::to_string(y + 1) + " are " +
             above + " " + on + " " + below + "\n";
  }
  return out;
}

TEST(GuiLines, OnePointRulesAndBordersAreOnePixelOfTheirColour) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Search everything");
  ASSERT_TRUE(window) << window.error();
  // A tab of the shell's own: the tab row and its rule show.
  korv_test::open_decoder_page(gui, *window);
  ASSERT_TRUE(gui.wait_for_text("Decoder", 60s, "tab")) << read_file(gui.ui_trace_file());
  // The pointer away from the bars, so nothing is hovered.
  gui.run({"xdotool", "mousemove", "--window", *window, "1400", "600"});
  const auto shot = korv_test::screenshot_when(gui, *window, "gui_lines", [](const std::filesystem::path& png) {
    return png_pixel(png, 800, 75) == separator;
  });
  // The tab row is 36 points under the 40-point top bar: its rule is the row 75.
  EXPECT_EQ(line_rows(shot, {900, 1100, 1300}, 75, separator), "");
  // The search box is 28 points high, centred in the top bar: its border's rows are 6 and 33.
  EXPECT_EQ(line_rows(shot, {640, 760}, 6, separator), "");
  EXPECT_EQ(line_rows(shot, {640, 760}, 33, separator), "");
}

}  // namespace
