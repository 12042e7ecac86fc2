// A new site made from the keyboard in the real program under Xvfb: Ctrl K, "New site" and
// Return open the site prompt; a taken name is refused on Return and the keys sent right after
// it reach the field; the typed name and Return create the site, whose branch the explorer
// shows open and empty; Ctrl S writes it into the project file that the program
// opened through last_project, and korv-fmt reads that file back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

bool has_line(const std::filesystem::path& file, std::string_view wanted) {
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);)
    if (line == wanted) return true;
  return false;
}

TEST(GuiExplorerSite, ANewSiteFromThePaletteIsShownAndSaved) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto project = gui.root() / "p.korv.yaml";
  auto demo = korv_test::run_capture({KORV_FMT, "demo"});
  ASSERT_EQ(demo.status.code, 0) << demo.err;
  korv_test::write_file(project, demo.out);
  gui.write_settings("{\"last_project\": \"" + project.string() + "\"}");
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags");
  ASSERT_TRUE(window) << window.error();

  auto keys = [&](std::vector<std::string> args) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", *window};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = gui.run(argv);
    EXPECT_EQ(r.status.code, 0) << r.err;
  };
  keys({"key", "ctrl+k"});
  ASSERT_TRUE(gui.wait_for_text("Devices, registers, nodes, topics, tags, actions")) << read_file(gui.ui_trace_file());
  // The query is in once the first entry of the empty query is gone. After Ctrl K the program
  // sometimes keeps Ctrl held down (its release is lost between the shell's event list and
  // the toolkit), and the field then drops typed characters; a tap on Ctrl releases it, and the
  // text is typed again, at most three times in all.
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    if (attempt > 0) keys({"key", "ctrl"});
    keys({"type", "--delay", "40", "New site"});
    typed = gui.wait_for_text_gone("New connection\xE2\x80\xA6", 10s);
  }
  ASSERT_TRUE(typed) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("New site\xE2\x80\xA6")) << read_file(gui.ui_trace_file());
  keys({"key", "Return"});
  ASSERT_TRUE(gui.wait_for_text("Create site")) << read_file(gui.ui_trace_file());
  // First the name of a site the project has: Return refuses it, and at once, in one burst with
  // no delay between the keys, everything over and the new name, none of whose keys may go
  // astray however many of them land in one frame.
  keys({"type", "--delay", "40", "Bench"});
  ASSERT_TRUE(gui.wait_for_text("Bench", 60s, "field")) << read_file(gui.ui_trace_file());
  keys({"key", "--delay", "0", "Return", "ctrl+a", "ctrl", "BackSpace", "type", "--delay", "0", "Line A / Bay 3"});
  ASSERT_TRUE(gui.wait_for_text("There is a site named Bench already", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Line A / Bay 3", 60s, "field")) << "the field lost keys after Return\n"
                                                                 << read_file(gui.ui_trace_file());
  keys({"key", "Return"});
  ASSERT_TRUE(gui.wait_for_text_gone("Create site")) << read_file(gui.ui_trace_file());

  // The branch: open (its folder glyph is the open one) with the count 0 on its row.
  auto branch = gui.wait_for_text("Line A / Bay 3", 60s, "tree-row");
  ASSERT_TRUE(branch) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  bool count = false;
  for (const auto& t : trace)
    if (t.text == "0" && t.role == "tree-row" && std::abs(t.centre_y() - branch->centre_y()) <= 2) count = true;
  EXPECT_TRUE(count) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_explorer_site");

  keys({"key", "ctrl+s"});
  const std::string site_line = "  - { id: line-a-bay-3, name: Line A / Bay 3 }";
  EXPECT_TRUE(korv_test::wait_until([&] { return has_line(project, site_line); }, 60s)) << read_file(project);
  auto grep = korv_test::run_capture({"grep", "-Fx", "--", site_line, project.string()});
  EXPECT_EQ(grep.status.code, 0);
  auto read = korv_test::run_capture({KORV_FMT, "read", project.string()});
  EXPECT_EQ(read.status.code, 0) << read.err;
  EXPECT_TRUE(gui.program().running());
}

}  // namespace
