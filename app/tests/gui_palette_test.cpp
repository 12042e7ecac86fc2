// The search palette in the real program under Xvfb, read through its UI trace: Ctrl K opens
// it below the top edge with its hint and the "Actions" group, a query without hits shows the
// no-match text, and Escape closes it; the decoder is found by the name its tab shows.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

constexpr std::string_view hint = "Devices, registers, nodes, topics, tags, actions";

// The session's Xvfb runs at 96 dpi: one pixel per point.
constexpr double content_scale = 1.0;

// Whether the trace shows the welcome page's "All N connection(s)" entry, whatever N the
// front ends of this build give.
bool shows_all_connections(const korv_test::GuiSession& gui) {
  for (const auto& t : gui.trace()) {
    if (t.text.starts_with("All ") && (t.text.ends_with(" connections") || t.text.ends_with(" connection"))) return true;
  }
  return false;
}

TEST(GuiPalette, OpensFiltersAndClosesWithTheKeyboard) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::wait_until([&] { return shows_all_connections(gui); }, 60s)) << read_file(gui.ui_trace_file());

  korv_test::open_palette(gui, *window);
  auto field = gui.wait_for_text(hint, 60s, "hint");
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  EXPECT_GE(field->y, 72.0 * content_scale);
  auto group = gui.wait_for_text("Actions");
  ASSERT_TRUE(group) << read_file(gui.ui_trace_file());
  EXPECT_GT(group->y, field->y);
  gui.screenshot(*window, "gui_palette_open");

  gui.run({"xdotool", "type", "--delay", "40", "zzzz"});
  auto none = gui.wait_for_text("Nothing matches \xE2\x80\x9Czzzz\xE2\x80\x9D in this project.");
  ASSERT_TRUE(none) << read_file(gui.ui_trace_file());

  gui.run({"xdotool", "key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Nothing matches \xE2\x80\x9Czzzz\xE2\x80\x9D in this project."))
      << read_file(gui.ui_trace_file());
  // A later trace holds none of the palette's texts.
  ASSERT_TRUE(gui.wait_for_text("Search devices, nodes, topics, tags"));
  const auto after = gui.trace();
  EXPECT_EQ(korv_test::find_trace_text(after, hint), nullptr);
  EXPECT_EQ(korv_test::find_trace_text(after, "zzzz"), nullptr);
  EXPECT_TRUE(gui.program().running());
}

// Its explorer row and its tab call the page "Decoder": the palette finds it by that name as
// well, and Return opens it.
TEST(GuiPalette, TheDecoderIsFoundByTheNameItsTabShows) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Search everything", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Decoder")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Decoder", 60s, "tab")) << read_file(gui.ui_trace_file());
}

}  // namespace
