// The Tags view in the real program under Xvfb, on the korv-fmt demo project opened through
// last_project: a tag edited through its row menu (a refused id, then a new label, shown in
// File mode before anything is written), a tag deleted with the pair that used it, and each
// change written by Ctrl S and read back by Python's yaml module.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

// The project as Python's yaml reads it: the tags' ids and labels and the pairs' ids.
std::string yaml_summary(const std::filesystem::path& project) {
  const std::string script =
      "import sys, yaml\n"
      "d = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))\n"
      "print(len(d['tags']), len(d['pairs']))\n"
      "print(' '.join(t['id'] for t in d['tags']))\n"
      "print(' '.join(t['label'] for t in d['tags']))\n"
      "print(' '.join(p['id'] for p in d['pairs']))\n";
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", script, project.string()});
  return r.status.code == 0 ? r.out : "python3 failed: " + r.err;
}

bool trace_contains(const GuiSession& gui, std::string_view part) {
  for (const auto& t : gui.trace())
    if (t.text.find(part) != std::string::npos) return true;
  return false;
}

TEST(GuiTags, EditAndDeleteTagsAndSave) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto project = gui.root() / "plant-floor.korv.yaml";
  auto demo = korv_test::seed_demo_project(gui, project, KORV_FMT);
  ASSERT_TRUE(demo) << demo.error();
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags");
  ASSERT_TRUE(window) << window.error();
  auto keys = [&](const std::vector<std::string>& args) { EXPECT_TRUE(korv_test::window_keys(gui, *window, args)); };
  auto right_click = [&](const korv_test::TraceText& t) {
    ASSERT_TRUE(gui.click_on(*window, t, 0, 0, 60s, 3)) << read_file(gui.ui_trace_file());
  };
  // Replaces a field's text: a click into it, Ctrl A, then the typing, until the field shows it.
  auto retype = [&](const korv_test::TraceText& field, const std::string& text) {
    ASSERT_TRUE(korv_test::type_over(gui, *window, field, text)) << text << "\n" << read_file(gui.ui_trace_file());
  };
  // The saved project once its summary's first line says `counts`: saves are renamed into
  // place whole, but the test waits for the one it caused.
  auto summary_once = [&](const std::string& counts) {
    std::string summary;
    korv_test::wait_until(
        [&] {
          summary = yaml_summary(project);
          return summary.substr(0, summary.find('\n')) == counts;
        },
        60s);
    return summary;
  };

  // The palette's "Open the project's tags".
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Open the project's tags")) << read_file(gui.ui_trace_file());
  auto row = gui.wait_for_text("cold_room_1.temp");
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());

  // Edit…: a refused id, then the id back and a new label.
  right_click(*row);
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Edit\xE2\x80\xA6", {}, "Edit tag"))
      << read_file(gui.ui_trace_file());
  // The dialog slides in: its fields are read where they came to rest.
  auto id_field = gui.wait_for_settled_text("cr1.temp", 60s, "field");
  ASSERT_TRUE(id_field) << read_file(gui.ui_trace_file());
  retype(*id_field, "cr1 temp");
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Save tag", "button",
                                           "An id holds letters, digits, '.', '_' and '-', not ' '"))
      << read_file(gui.ui_trace_file());
  // The field keeps its place: the id goes back into it.
  const korv_test::TraceText typed_id = *id_field;
  retype(typed_id, "cr1.temp");
  // The Label field: the text of that name below the Id's row's top is the dialog's.
  std::optional<korv_test::TraceText> label;
  for (const auto& t : gui.trace())
    if (t.text == "cold_room_1.temp" && t.y < typed_id.y && t.y > typed_id.y - 80) label = t;
  ASSERT_TRUE(label) << read_file(gui.ui_trace_file());
  retype(*label, "cold_room_1.air");
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Save tag", "button", "Tag updated"))
      << read_file(gui.ui_trace_file());
  // Nothing written yet; File mode shows the change.
  EXPECT_EQ(read_file(project), *demo);
  std::optional<korv_test::TraceText> file_mode;
  for (const auto& t : gui.trace())
    if (t.text == "Gateway check") file_mode = t;
  ASSERT_TRUE(file_mode) << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace())
    if (t.text == "File" && std::abs(t.centre_y() - file_mode->centre_y()) <= 2) file_mode = t;
  ASSERT_EQ(file_mode->text, "File");
  ASSERT_TRUE(gui.click_on(*window, *file_mode));
  EXPECT_TRUE(korv_test::wait_until([&] { return trace_contains(gui, "cold_room_1.air"); }, 60s))
      << read_file(gui.ui_trace_file());
  keys({"key", "ctrl+s"});
  ASSERT_TRUE(korv_test::wait_until([&] { return read_file(project) != *demo; }, 60s));
  const std::string saved = summary_once("12 5");
  EXPECT_EQ(saved.substr(0, saved.find('\n')), "12 5");
  EXPECT_NE(saved.find("\ncold_room_1.air cold_room_1.temp@broker "), std::string::npos) << saved;
  EXPECT_NE(saved.find("g1 g2 g3 g4 g5"), std::string::npos) << saved;

  // Delete… of a tag that a pair uses.
  // The mode bar's segment: the "Tags" on the row of "File".
  std::optional<korv_test::TraceText> file_segment, tags_segment;
  for (const auto& t : gui.trace())
    if (t.text == "File") file_segment = t;
  ASSERT_TRUE(file_segment);
  for (const auto& t : gui.trace())
    if (t.text == "Tags" && std::abs(t.centre_y() - file_segment->centre_y()) <= 2) tags_segment = t;
  ASSERT_TRUE(tags_segment) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *tags_segment));
  auto energy = gui.wait_for_text("cold_room_2.energy");
  ASSERT_TRUE(energy) << read_file(gui.ui_trace_file());
  right_click(*energy);
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Delete\xE2\x80\xA6", {},
                                           "The pair that uses it is deleted too: Cold room 2 energy."))
      << read_file(gui.ui_trace_file());
  // The dialog's button (its title reads the same).
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Delete tag", "button", "Tag deleted"))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("cr2.energy and the pair that used it \xC2\xB7 Ctrl S saves the project"))
      << read_file(gui.ui_trace_file());
  const std::string before = read_file(project);
  keys({"key", "ctrl+s"});
  ASSERT_TRUE(korv_test::wait_until([&] { return read_file(project) != before; }, 60s));
  const std::string after = summary_once("11 4");
  EXPECT_EQ(after.substr(0, after.find('\n')), "11 4") << after;
  EXPECT_EQ(after.find("cr2.energy "), std::string::npos) << after;
  EXPECT_NE(after.find("g1 g2 g4 g5"), std::string::npos) << after;
  gui.screenshot(*window, "gui_tags");
  EXPECT_TRUE(gui.program().running());
}

}  // namespace
