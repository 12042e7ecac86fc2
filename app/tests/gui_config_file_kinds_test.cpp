// Configuration files that are no regular files, all at one start under Xvfb: the shell's
// settings.json a named pipe with no writer, Modbus's connections.json a link to another such
// pipe, MQTT's connections.json a link to /dev/zero and OPC UA's workspace.json a folder. The
// window draws its first frame (no read waits on a pipe or fills the memory from the device),
// the Problems tab names each file with the reason it was refused, each was kept aside as it
// is, and the window goes on answering clicks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "gui_texts.hpp"
#include "korv_test/gui_app.hpp"
#include "vantry/kit_fonts.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;
namespace fs = std::filesystem;

using gui_texts::trace_contains;

// N of the status bar's "N problems" (or "1 problem"); nothing for any other text.
std::optional<int> problem_count(std::string_view text) {
  const auto space = text.find(' ');
  if (space == 0 || space == std::string_view::npos) return std::nullopt;
  const std::string_view word = text.substr(space + 1);
  if (word != "problems" && word != "problem") return std::nullopt;
  int n = 0;
  for (char c : text.substr(0, space)) {
    if (c < '0' || c > '9' || n > 100000) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The one entry of `folder` whose name starts with `name` and ".broken-"; empty when there is
// none or more than one.
fs::path kept_copy(const fs::path& folder, const std::string& name) {
  fs::path found;
  int count = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().filename().string().starts_with(name + ".broken-")) {
      found = e.path();
      ++count;
    }
  }
  return count == 1 ? found : fs::path();
}

// A configuration file of the start and how it is made into something no reader may take.
struct OddFile {
  const char* folder;  // under the configuration folder; empty: the folder itself
  const char* name;
  const char* title;   // the problem's title in the Problems tab
  const char* line;    // a part of the row's line under the title
  const char* reason;  // a part of the row's tooltip that says why the file was refused
  fs::file_type kept_as;
};

const OddFile odd_files[] = {
    {"", "settings.json", "The shell settings could not be read", "kept as settings.json.broken-",
     "settings.json: it is a named pipe, not a regular file; the defaults are used", fs::file_type::fifo},
    {"modbus", "connections.json", "Saved Modbus connections could not be read",
     "it is a named pipe, not a regular file", "it is a named pipe, not a regular file. Kept as connections.json.broken-",
     fs::file_type::symlink},
    {"mqtt", "connections.json", "Saved MQTT connections could not be read", "kept as connections.json.broken-",
     "connections.json: it is a character device, not a regular file", fs::file_type::symlink},
    {"opcua", "workspace.json", "Saved OPC UA connections could not be read", "kept as workspace.json.broken-",
     "The saved connections could not be read (Is a directory)", fs::file_type::directory},
};

// The text of the activity bar's button `glyph`: the leftmost text of the icon font drawn as it.
std::optional<korv_test::TraceText> bar_button(const GuiSession& gui, std::string_view glyph) {
  std::optional<korv_test::TraceText> found;
  for (const auto& t : gui.trace())
    if (t.font == "icons" && t.text == glyph && (!found || t.x < found->x)) found = t;
  return found;
}

TEST(GuiConfigFileKinds, PipesADeviceAndAFolderAreRefusedAtStartAndTheWindowAnswers) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const fs::path config = gui.config_dir();
  for (const char* folder : {"modbus", "mqtt", "opcua"}) fs::create_directories(config / folder);
  // The pipe Modbus's file leads to lies outside the configuration folder, as a link may.
  const fs::path pipe = gui.root() / "connections.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((config / "settings.json").c_str(), 0600), 0);
  fs::create_symlink(pipe, config / "modbus" / "connections.json");
  fs::create_symlink("/dev/zero", config / "mqtt" / "connections.json");
  fs::create_directories(config / "opcua" / "workspace.json");

  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  // The first frame drawn.
  ASSERT_TRUE(korv_test::wait_until([&] { return !gui.trace().empty(); }, 60s)) << read_file(gui.program_stderr());

  // The status bar counts the four files among its problems; its count opens the Problems tab.
  std::optional<korv_test::TraceText> count;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (problem_count(t.text).value_or(0) >= 4) count = t;
        return count.has_value();
      },
      60s);
  ASSERT_TRUE(count) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *count)) << read_file(gui.ui_trace_file());

  // Each row names its file's problem, and under the pointer says why the file was refused.
  for (const OddFile& f : odd_files) {
    auto row = gui.wait_for_settled_text(f.title, 60s);
    ASSERT_TRUE(row) << f.title << "\n" << read_file(gui.ui_trace_file());
    EXPECT_TRUE(korv_test::wait_until([&] { return trace_contains(gui, f.line); }, 60s))
        << f.line << "\n" << read_file(gui.ui_trace_file());
    gui.run({"xdotool", "mousemove", "--window", *window, std::to_string(row->centre_x()),
             std::to_string(row->centre_y())});
    EXPECT_TRUE(korv_test::wait_until([&] { return trace_contains(gui, f.reason); }, 60s))
        << f.reason << "\n" << read_file(gui.ui_trace_file());
  }
  gui.screenshot(*window, "gui_config_file_kinds_problems");

  // Each was moved aside as it was: the pipe, the two links (still leading where they led) and
  // the folder.
  for (const OddFile& f : odd_files) {
    const fs::path kept = kept_copy(config / f.folder, f.name);
    ASSERT_FALSE(kept.empty()) << f.folder << "/" << f.name;
    EXPECT_EQ(fs::symlink_status(kept).type(), f.kept_as) << kept;
  }
  EXPECT_EQ(fs::read_symlink(kept_copy(config / "modbus", "connections.json")), pipe);
  EXPECT_EQ(fs::read_symlink(kept_copy(config / "mqtt", "connections.json")), "/dev/zero");

  // The window still answers: the Problems tab took the side panel from the explorer, and a
  // click on the Explorer's button in the activity bar brings it back.
  EXPECT_TRUE(gui.wait_for_text_gone("Explorer", 60s)) << read_file(gui.ui_trace_file());
  const std::string explorer_glyph(vantry::icon_glyph("network").view());
  std::optional<korv_test::TraceText> explorer;
  korv_test::wait_until([&] { return (explorer = bar_button(gui, explorer_glyph)).has_value(); }, 60s);
  ASSERT_TRUE(explorer) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *explorer)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Explorer", 60s, "label")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Search devices, nodes, topics, tags", 60s)) << read_file(gui.ui_trace_file());

  const std::string log = read_file(gui.log_file());
  EXPECT_EQ(log.find("the demo serves its protocol"), std::string::npos) << log;
  auto status = gui.program().stop(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
