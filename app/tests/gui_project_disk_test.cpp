// The open project's file edited by another program, under openbox: with nothing edited in the
// window, Ctrl S and the window's gaining the focus take the outside edit and write nothing;
// with edits, Ctrl S writes nothing and asks "Overwrite" or "Reload from disk", and each answer
// does what it says.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

constexpr std::string_view first_text =
    "# Korvel project\nversion: 1\nname: Bench\nsites:\n  - { id: bench, name: Bench }\n";
// A site added and a name changed from outside.
constexpr std::string_view outside_text =
    "# Korvel project\nversion: 1\nname: Bench\nsites:\n  - { id: bench, name: Bench North }\n"
    "  - { id: yard, name: Outside yard }\n";

class GuiProjectDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    korv_test::write_file(project, first_text);
    gui.write_settings("{\"last_project\": \"" + project.string() + "\"}");
    auto opened = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags");
    ASSERT_TRUE(opened) << opened.error();
    window = *opened;
    ASSERT_TRUE(gui.wait_for_text("Bench", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  }

  void keys(std::vector<std::string> args) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", window};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = gui.run(argv);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }

  // Another program's edit: a new file renamed over the project's, as editors and checkouts do.
  void edit_outside(std::string_view text) {
    const auto next = gui.root() / "outside.tmp";
    korv_test::write_file(next, text);
    std::filesystem::rename(next, project);
  }

  // A site made in the window (the palette's "New site…"), which leaves the project edited.
  bool new_site(const std::string& name) {
    keys({"key", "ctrl+k"});
    if (!gui.wait_for_text("Devices, registers, nodes, topics, tags, actions")) return false;
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
      if (attempt > 0) keys({"key", "ctrl"});
      keys({"type", "--delay", "40", "New site"});
      typed = gui.wait_for_text_gone("New connection\xE2\x80\xA6", 10s);
    }
    if (!typed || !gui.wait_for_text("New site\xE2\x80\xA6")) return false;
    keys({"key", "Return"});
    if (!gui.wait_for_text("Create site")) return false;
    keys({"type", "--delay", "40", name});
    if (!gui.wait_for_text(name, 60s, "field")) return false;
    keys({"key", "Return"});
    return gui.wait_for_text_gone("Create site") && gui.wait_for_text(name, 60s, "tree-row").has_value();
  }

  bool file_holds(std::string_view text) const { return read_file(project) == text; }

  GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::filesystem::path project = gui.root() / "p.korv.yaml";
  std::string window;
};

TEST_F(GuiProjectDisk, AnOutsideEditIsTakenWhenNothingIsEdited) {
  // Ctrl S: the edit on disk is read in, nothing is written over it.
  edit_outside(outside_text);
  keys({"key", "ctrl+s"});
  ASSERT_TRUE(gui.wait_for_text("Project reloaded from disk", 60s, "toast")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Outside yard", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Bench North", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(file_holds(outside_text)) << read_file(project);
  EXPECT_FALSE(korv_test::find_trace_text(gui.trace(), "Project saved", "toast"));

  // Another program's window takes the focus meanwhile; coming back to the window takes the
  // next edit without any key.
  if (!korv_test::have("zenity")) GTEST_SKIP() << "zenity is not installed";
  const std::string later = std::string(outside_text) + "  - { id: dock, name: Loading dock }\n";
  korv_test::SpawnOptions options;
  for (const auto& [name, value] : gui.environment()) options.env[name] = value;
  korv_test::Process other({"zenity", "--info", "--title", "Elsewhere", "--text", "elsewhere"}, options);
  auto found = gui.run({"xdotool", "search", "--sync", "--name", "Elsewhere"}, 30s);
  ASSERT_EQ(found.status.code, 0) << found.err;
  const std::string elsewhere = korv_test::first_line(found.out);
  ASSERT_EQ(gui.run({"xdotool", "windowactivate", "--sync", elsewhere}).status.code, 0);
  edit_outside(later);
  ASSERT_EQ(gui.run({"xdotool", "windowactivate", "--sync", window}).status.code, 0);
  EXPECT_TRUE(gui.wait_for_text("Loading dock", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(file_holds(later)) << read_file(project);
  other.stop();
  EXPECT_TRUE(gui.program().running());
}

TEST_F(GuiProjectDisk, AnOutsideEditUnderEditsIsAskedAbout) {
  const std::string question = "p.korv.yaml changed on disk.";
  // Reload from disk: the window's edit goes, the outside edit comes in, nothing is written.
  ASSERT_TRUE(new_site("Test rig")) << read_file(gui.ui_trace_file());
  edit_outside(outside_text);
  keys({"key", "ctrl+s"});
  ASSERT_TRUE(gui.wait_for_text(question)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Overwrite puts your edits over the outside change; Reload from disk drops your edits."))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(file_holds(outside_text)) << read_file(project);
  ASSERT_TRUE(gui.click_text(window, "Reload from disk", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Outside yard", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Test rig")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone(question)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(file_holds(outside_text)) << read_file(project);

  // Overwrite: the window's edit is written over the outside one.
  ASSERT_TRUE(new_site("Test rig")) << read_file(gui.ui_trace_file());
  edit_outside(first_text);
  keys({"key", "ctrl+s"});
  ASSERT_TRUE(gui.wait_for_text(question)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(file_holds(first_text)) << read_file(project);
  ASSERT_TRUE(gui.click_text(window, "Overwrite", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Project saved", 60s, "toast")) << read_file(gui.ui_trace_file());
  const std::string saved = read_file(project);
  EXPECT_NE(saved.find("  - { id: test-rig, name: Test rig }\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("name: Bench North }"), std::string::npos) << saved;
  EXPECT_TRUE(gui.wait_for_text_gone(question)) << read_file(gui.ui_trace_file());

  // Saved, the file is the window's again: the next Ctrl S asks nothing.
  ASSERT_TRUE(new_site("Spare rig")) << read_file(gui.ui_trace_file());
  keys({"key", "ctrl+s"});
  EXPECT_TRUE(korv_test::wait_until(
      [&] { return read_file(project).find("name: Spare rig }") != std::string::npos; }, 60s))
      << read_file(project);
  EXPECT_FALSE(korv_test::find_trace_text(gui.trace(), question));
}

}  // namespace
