// The map editor in the program under Xvfb: the bench map, committed in a git repository at
// mode 0640, opened from the palette; a unit typed into setpoint's cell shows the unsaved dot;
// Ctrl+S saves it atomically with the mode kept, as Python's json reads it; the Diff tab shows
// the change against HEAD; Revert after a second edit leaves the saved file as it was. A slow git
// leaves the window answering while the Diff tab reads. A file changed on disk under unsaved
// edits is not written over by Save: the editor says so, and the user reloads it or overwrites it.
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "mb_map_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using mb_map_gui::MapSession;
namespace fs = std::filesystem;

// Whether the warning colour of the unsaved dot is painted near (x, y) of a screenshot.
bool warning_dot_near(const fs::path& png, int x, int y) {
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -8; dx <= 8; ++dx)
      if (korv_test::png_pixel(png, x + dx, y + dy) == "E2B45C") return true;
  return false;
}

// The unit of the register `name` in the file, as Python's json reads it.
std::string saved_unit(const fs::path& map, const std::string& name = "setpoint") {
  return MapSession::python("import json\nm = json.load(open('" + map.string() +
                            "', encoding='utf-8'))\nprint([r.get('unit') for r in m['registers'] if r['name'] == '" +
                            name + "'][0])");
}

TEST(GuiMbMapEdit, EditSaveDiffAndRevert) {
  MapSession s;
  s.prepare(true);
  if (HasFatalFailure()) return;
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const auto original = read_file(s.map);

  ASSERT_TRUE(s.type_into_cell("setpoint", "\u00B0C", "degC")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("degC", 60s)) << read_file(gui.ui_trace_file());
  // The unsaved dot sits right of the path in the header.
  std::optional<korv_test::TraceText> path;
  for (const auto& t : gui.trace())
    if (t.text.ends_with("bench-plc.mbmap.json") && t.text.find('/') != std::string::npos) path = t;
  ASSERT_TRUE(path) << read_file(gui.ui_trace_file());
  const auto dotted = [&](const std::filesystem::path& shot) {
    return warning_dot_near(shot, static_cast<int>(path->x + path->w + 8 + 5), path->centre_y());
  };
  const auto shot = korv_test::screenshot_when(gui, s.window, "gui_mb_map_edit_unsaved", dotted);
  EXPECT_TRUE(dotted(shot));
  EXPECT_EQ(read_file(s.map), original);  // nothing is written before Save

  ASSERT_TRUE(korv_test::window_keys(gui, s.window, {"key", "ctrl+s"}));
  ASSERT_TRUE(gui.wait_for_text("Map saved", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(saved_unit(s.map), "degC");
  for (const auto& entry : fs::directory_iterator(s.maps))
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  EXPECT_EQ(korv_test::first_line(korv_test::run_capture({"stat", "-c", "%a", s.map.string()}).out), "640");

  ASSERT_TRUE(gui.click_text(s.window, "Diff")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("git diff HEAD -- bench-plc.mbmap.json", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("\u22121", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("+1", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(s.window, "gui_mb_map_edit_diff");

  // A second edit, then Revert: the file stays as saved.
  ASSERT_TRUE(gui.click_text(s.window, "Table")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(s.type_into_cell("setpoint", "degC", "K")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("K", 60s));
  const auto saved = read_file(s.map);
  ASSERT_TRUE(gui.click_text(s.window, "Revert", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Edits reverted", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("degC", 60s));
  EXPECT_EQ(read_file(s.map), saved);
  EXPECT_EQ(saved_unit(s.map), "degC");
  gui.program().stop(10s);
}

// Another program rewrites the file in place while setpoint's unit is edited: Ctrl+S writes
// nothing and the banner says the file changed on disk. Reload from disk drops the edit and shows
// the outside change; after a second edit and a second outside change, Overwrite writes the
// editor's version over it.
TEST(GuiMbMapEdit, AFileChangedOnDiskIsNotWrittenOverUnasked) {
  MapSession s;
  s.prepare(false);
  if (HasFatalFailure()) return;
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const auto outside_edit = [&](const std::string& unit) {
    MapSession::python("import json\np = '" + s.map.string() + "'\nm = json.load(open(p, encoding='utf-8'))\n"
                       "for r in m['registers']:\n    if r['name'] == 'flow': r['unit'] = '" + unit +
                       "'; r['writable'] = True\nopen(p, 'w', encoding='utf-8').write(json.dumps(m))\nprint('ok')");
  };
  const auto unit_of = [&](const std::string& name) { return saved_unit(s.map, name); };
  const std::string banner = "bench-plc.mbmap.json changed on disk.";

  ASSERT_TRUE(s.type_into_cell("setpoint", "\u00B0C", "degC")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("degC", 60s)) << read_file(gui.ui_trace_file());
  outside_edit("L/min");
  ASSERT_TRUE(korv_test::window_keys(gui, s.window, {"key", "ctrl+s"}));
  ASSERT_TRUE(gui.wait_for_text(banner, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(korv_test::find_trace_text(gui.trace(), "Map saved"));
  EXPECT_EQ(unit_of("flow"), "L/min");
  EXPECT_EQ(unit_of("setpoint"), "\u00B0C");
  gui.screenshot(s.window, "gui_mb_map_edit_changed_on_disk");

  ASSERT_TRUE(gui.click_text(s.window, "Reload from disk", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Map reloaded from disk", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("L/min", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone(banner, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("degC", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(unit_of("flow"), "L/min");

  // The second way: the edits are written over the outside change.
  ASSERT_TRUE(s.type_into_cell("setpoint", "\u00B0C", "degC")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("degC", 60s)) << read_file(gui.ui_trace_file());
  outside_edit("m3/h");
  ASSERT_TRUE(korv_test::window_keys(gui, s.window, {"key", "ctrl+s"}));
  ASSERT_TRUE(gui.wait_for_text(banner, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(unit_of("flow"), "m3/h");
  ASSERT_TRUE(gui.click_text(s.window, "Overwrite", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Map saved", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone(banner, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(unit_of("setpoint"), "degC");
  EXPECT_EQ(unit_of("flow"), "L/min");
  gui.program().stop(10s);
}

// A git that waits, first on the program's PATH, until the test lets it go: while the Diff tab
// says it is reading the committed map the window goes on answering (the Table tab opens and
// the Diff tab comes back, still reading); then the pane leaves its reading state.
TEST(GuiMbMapEdit, ASlowGitLeavesTheWindowAnswering) {
  MapSession s;
  s.prepare(true);
  if (HasFatalFailure()) return;
  const auto stub = s.gui.root() / "stub";
  const auto go = s.gui.root() / "git-go";
  fs::create_directories(stub);
  korv_test::write_file(stub / "git", "#!/bin/sh\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n"
                                      "exec /usr/bin/git \"$@\"\n");
  ::chmod((stub / "git").c_str(), 0755);
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const std::string reading = "Reading the committed map\u2026";
  ASSERT_TRUE(gui.click_text(s.window, "Diff")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text(reading, 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Table")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("setpoint", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Diff")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text(reading, 60s)) << "git is still held\n" << read_file(gui.ui_trace_file());
  korv_test::write_file(go, "");
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto texts = gui.trace();
        const bool answered = std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.text.starts_with("No changes"); });
        return answered && !korv_test::find_trace_text(texts, reading);
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
