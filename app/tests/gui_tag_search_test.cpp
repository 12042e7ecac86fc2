// A generated project of 50,000 tags on a Modbus connection of the window, under openbox: the
// explorer's search box finds a tag by part of its label, with its connection and address, and
// a click on it opens the Tags view; the palette (Ctrl K) finds it the same way, its entry the
// only one, and Enter opens the Tags view.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/plant_project.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

// Enough that going over every tag takes many frames in the sanitized build, small enough to
// open here in a moment.
constexpr std::size_t plant_tags = 50'000;
constexpr std::string_view search_hint = "Search devices, nodes, topics, tags";

// The connection the generated tags name: one of the file the test writes for the Modbus front
// end, or, where the demo serves Modbus, one of its own.
#ifdef KORVEL_REAL_MODBUS
constexpr std::string_view connection_id = "a", connection_name = "Line A";
#else
constexpr std::string_view connection_id = "bench", connection_name = "Bench RS-485";
#endif

// The program with the generated project open and its tags' connection there.
std::expected<std::string, std::string> open_plant(GuiSession& gui) {
  std::string text = korv_test::plant_project_text(plant_tags);
  for (std::size_t at = 0; (at = text.find("connection: a\n", at)) != std::string::npos; at += 12)
    text.replace(at + 12, 1, connection_id);
  const auto project = gui.root() / "plant.korv.yaml";
  korv_test::write_file(project, text);
  std::filesystem::create_directories(gui.config_dir() / "modbus");
  korv_test::write_file(gui.config_dir() / "modbus" / "connections.json",
                        R"([{"id":"a","name":"Line A","site":"hall","color":"#3574F0",)"
                        R"("transport":{"type":"tcp","host":"127.0.0.1","port":1},"timeout_ms":500,"interval_ms":250,)"
                        R"("devices":[{"unit":1,"name":"PLC","map_file":""}]}])");
  gui.write_settings(R"({"window": [1600, 900], "side_width": 300, "last_project": ")" + project.string() + "\"}");
  auto window = korv_test::open_korvel(gui, {}, search_hint, 120s);
  if (!window) return window;
  // In once the explorer's Tags row counts them all.
  if (!gui.wait_for_text(std::to_string(plant_tags), 240s))
    return std::unexpected("the project's tags were not counted\n" + read_file(gui.ui_trace_file()));
  return window;
}

// Whether a text of the trace starts with `start`.
bool shows_start(const GuiSession& gui, std::string_view start) {
  for (const auto& t : gui.trace())
    if (t.text.starts_with(start)) return true;
  return false;
}

// Whether the Tags view is shown: its line under the header counts the project's tags.
bool tags_view_shows(const GuiSession& gui) {
  return shows_start(gui, std::to_string(plant_tags) + "tags across ");
}

TEST(GuiTagSearch, TheExplorerSearchFindsATagOfALargeProject) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_plant(gui);
  ASSERT_TRUE(window) << window.error();

  auto box = gui.wait_for_text(search_hint, 60s);
  ASSERT_TRUE(box) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::type_over(gui, *window, *box, "pump 4998")) << read_file(gui.ui_trace_file());
  // The one tag whose label holds it, under the hits' heading with their count.
  auto hit = gui.wait_for_text("Pump 49980", 120s);
  ASSERT_TRUE(hit) << read_file(gui.ui_trace_file());
  // Its connection and address beside it: t49980 is on unit 4.
  const std::string detail = std::string(connection_name) + " \xC2\xB7 unit 4 \xC2\xB7 ";
  EXPECT_TRUE(korv_test::wait_until([&] { return shows_start(gui, detail); }, 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_tag_search_explorer");

  ASSERT_TRUE(gui.click_on(*window, *hit)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return tags_view_shows(gui); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.program().running());
}

TEST(GuiTagSearch, ThePaletteFindsATagOfALargeProjectAndEnterOpensIt) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_plant(gui);
  ASSERT_TRUE(window) << window.error();

  korv_test::open_palette(gui, *window);
  ASSERT_TRUE(gui.wait_for_text("Devices, registers, nodes, topics, tags, actions", 60s, "hint"))
      << read_file(gui.ui_trace_file());
  gui.wait_for_frame_after(gui.frame_mark());
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"type", "--delay", "40", "pump 4998"}));
  ASSERT_TRUE(gui.wait_for_text("pump 4998", 60s, "field")) << read_file(gui.ui_trace_file());
  // Its entry, under the group's heading, and the only one: the first row, selected.
  ASSERT_TRUE(gui.wait_for_text("Pump 49980", 120s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(shows_start(gui, std::string(connection_name) + " \xC2\xB7 unit 4 \xC2\xB7 ")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("New connection\xE2\x80\xA6", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_tag_search_palette");

  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "Return"}));
  ASSERT_TRUE(gui.wait_for_text_gone("Devices, registers, nodes, topics, tags, actions", 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return tags_view_shows(gui); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.program().running());
}

}  // namespace
