// The command palette with tag labels in other scripts, in the real program under openbox: the
// project's tags "温度/℃ cold room 1" and "שלום cold room 3" it lists are drawn as themselves,
// read back off the window's picture (no "?" nor missing-glyph box for their characters).
#include <gtest/gtest.h>

#include "korv_test/glyph_shapes.hpp"
#include "korv_test/gui_app.hpp"

#include <fmt/format.h>

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

const std::string warm = "\xE6\xB8\xA9\xE5\xBA\xA6/\xE2\x84\x83";      // 温度/℃
const std::string peace = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";          // שלום

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GuiPaletteScripts, ListedTagsInOtherScriptsAreDrawnAsThemselves) {
  if (!korv_test::have("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  GuiSession gui({.window_manager = true, .ui_trace = true});
  auto demo = korv_test::run_capture({KORV_FMT, "demo"});
  ASSERT_EQ(demo.status.code, 0) << demo.err;
  std::string text = replaced(demo.out, "label: cold_room_1.temp\n", "label: \"" + warm + " cold room 1\"\n");
  text = replaced(text, "label: cold_room_3.temp\n", "label: \"" + peace + " cold room 3\"\n");
  ASSERT_NE(text.find(warm), std::string::npos);
  ASSERT_NE(text.find(peace), std::string::npos);
  const auto project = gui.root() / "scripts.korv.yaml";
  korv_test::write_file(project, text);
  gui.write_settings("{\"last_project\": \"" + project.string() + "\"}");
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags");
  ASSERT_TRUE(window) << window.error();

  // The query "cold room" lists both tags. (Typing these scripts is left out: xdotool types a
  // character no key has by binding a spare key to it for a moment, which a program busy with
  // a frame reads after the binding has changed.)
  bool open = false;
  for (int attempt = 0; attempt < 3 && !open; ++attempt) {
    korv_test::window_keys(gui, *window, {"key", "ctrl"});
    korv_test::window_keys(gui, *window, {"key", "ctrl+k"});
    open = gui.wait_for_text("Devices, registers, nodes, topics, tags, actions", 10s).has_value();
  }
  ASSERT_TRUE(open) << read_file(gui.ui_trace_file());
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    korv_test::window_keys(gui, *window, {"key", "ctrl"});
    korv_test::window_keys(gui, *window, {"key", "ctrl+a"});
    korv_test::window_keys(gui, *window, {"type", "--delay", "40", "cold room"});
    typed = gui.wait_for_text("cold room", 10s, "field").has_value();
  }
  ASSERT_TRUE(typed) << read_file(gui.ui_trace_file());
  struct Case {
    std::string listed, name;
  };
  for (const Case& c : {Case{warm, "chinese"}, Case{peace, "hebrew"}}) {
    std::optional<korv_test::TraceText> row;
    ASSERT_TRUE(korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.text.find(c.listed) != std::string::npos && t.role != "field") row = t;
          return row.has_value();
        },
        60s))
        << c.name << "\n" << read_file(gui.ui_trace_file());
    // The label's first word: four glyphs that a "?" or a missing-glyph box for each character
    // would draw as two shapes at most ("?" and "/"), three distinct ones at least when each
    // character is drawn as itself.
    std::string seen;
    EXPECT_TRUE(korv_test::wait_until(
        [&] {
          const auto png = gui.screenshot(*window, "gui_palette_scripts_" + c.name);
          auto shapes = korv_test::shapes_in(gui, png, *row);
          const std::size_t all = shapes.size();
          if (shapes.size() > 4) shapes.resize(4);
          seen = fmt::format("{} shapes, the first {} of them {} distinct", all, shapes.size(), korv_test::distinct(shapes));
          return shapes.size() == 4 && korv_test::distinct(shapes) >= 3;
        },
        60s))
        << row->text << ": " << seen;
  }
  gui.program().stop(10s);
}

}  // namespace
