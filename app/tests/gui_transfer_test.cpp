// The connections import and export dialog in the real program under Xvfb: a file of three
// entries none of which can be imported, chosen in zenity's "Import connections" dialog, lists
// three rows that cannot be ticked and imports nothing; "Export to file…" and Return write
// connections.korv.json beside the project, which Python's json module reads; reopened, the
// dialog starts empty.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::have;
using korv_test::read_file;

std::size_t count_text(const GuiSession& gui, std::string_view text) {
  std::size_t n = 0;
  for (const auto& t : gui.trace())
    if (t.text == text) ++n;
  return n;
}

TEST(GuiTransfer, UnimportableRowsAndAnExport) {
  if (!have("zenity")) GTEST_SKIP() << "zenity is not installed";
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto project = gui.root() / "plant-floor.korv.yaml";
  auto demo = korv_test::seed_demo_project(gui, project, KORV_FMT);
  ASSERT_TRUE(demo) << demo.error();
  const auto fixture = gui.root() / "unimportable.korv.json";
  korv_test::write_file(fixture, read_file(std::filesystem::path(KORVEL_FIXTURES) / "unimportable.korv.json"));
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags");
  ASSERT_TRUE(window) << window.error();
  auto keys = [&](const std::vector<std::string>& args) { EXPECT_TRUE(korv_test::window_keys(gui, *window, args)); };
  auto open_from_palette = [&] {
    ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Import and export connections"))
        << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.wait_for_text("Import and export connections")) << read_file(gui.ui_trace_file());
  };
  open_from_palette();

  // The file, through zenity.
  auto choose = gui.wait_for_text("Choose file\xE2\x80\xA6");
  ASSERT_TRUE(choose) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *choose));
  auto found = gui.run({"xdotool", "search", "--sync", "--name", "^Import connections$"}, 60s);
  ASSERT_EQ(found.status.code, 0) << found.err;
  const std::string dialog = korv_test::first_line(found.out);
  const auto listed = [&] {
    auto texts = gui.trace();
    return korv_test::find_trace_text(texts, "0 of 3 selected") != nullptr;
  };
  ASSERT_TRUE(korv_test::answer_dialog(
      gui, dialog, {{"key", "ctrl+l"}, {"key", "ctrl+a"}, {"type", "--delay", "20", fixture.string()}, {"key", "Return"}},
      listed))
      << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.wait_for_text("0 of 3 selected", 60s)) << read_file(gui.ui_trace_file());
  for (const char* message : {"Entry 1 names no protocol Korvel knows", "Entry 2 holds no connection",
                              "Entry 3 is not a connection"})
    EXPECT_TRUE(gui.wait_for_text(message)) << message << "\n" << read_file(gui.ui_trace_file());
  // The dialog takes its new height on the frame after the rows arrive.
  EXPECT_TRUE(korv_test::wait_until([&] { return count_text(gui, "Can't import") == 3; }, 60s))
      << read_file(gui.ui_trace_file());
  // The disabled button is clicked where it settled; no import notice comes.
  auto none = gui.wait_for_settled_text("Import 0 connections");
  ASSERT_TRUE(none) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *none));
  const auto imported = [&] {
    for (const auto& t : gui.trace())
      if (t.text.find("Imported") != std::string::npos) return true;
    return false;
  };
  EXPECT_FALSE(korv_test::wait_until(imported, 2s));
  for (const auto& t : gui.trace()) EXPECT_EQ(t.text.find("Imported"), std::string::npos) << t.text;

  // The export, beside the project.
  auto exp = gui.wait_for_text("Export to file\xE2\x80\xA6");
  ASSERT_TRUE(exp);
  ASSERT_TRUE(gui.click_on(*window, *exp));
  auto save = gui.run({"xdotool", "search", "--sync", "--name", "^Export connections$"}, 60s);
  ASSERT_EQ(save.status.code, 0) << save.err;
  const auto written = std::filesystem::canonical(gui.root()) / "connections.korv.json";
  ASSERT_TRUE(korv_test::answer_dialog(gui, korv_test::first_line(save.out), {{"key", "Return"}}, [&] {
    std::error_code ec;
    return std::filesystem::exists(written, ec) && std::filesystem::file_size(written, ec) > 0;
  })) << read_file(gui.program_stderr());
  // The export is renamed into place whole.
  ASSERT_TRUE(korv_test::wait_for_file(written, 60s)) << read_file(gui.program_stderr());
  auto read = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import json, sys\nd = json.load(open(sys.argv[1]))\nprint(d['type'], d['version'], len(d['connections']))",
       written.string()});
  ASSERT_EQ(read.status.code, 0) << read.err;
  ASSERT_EQ(read.out.rfind("Korvel Connections 1 ", 0), 0u) << read.out;
  const std::size_t n = std::stoul(read.out.substr(std::string("Korvel Connections 1 ").size()));
  const std::string line = "Exported " + std::to_string(n) + " connection" + (n == 1 ? "" : "s") + ".";
  EXPECT_TRUE(gui.wait_for_text(line)) << line << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_transfer");

  // Closed and reopened: empty.
  keys({"key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Export to file\xE2\x80\xA6")) << read_file(gui.ui_trace_file());
  open_from_palette();
  ASSERT_TRUE(gui.wait_for_text("Choose file\xE2\x80\xA6"));
  // Read once the frame after the dialog's opening is shown.
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  const auto trace = gui.trace();
  EXPECT_EQ(korv_test::find_trace_text(trace, "0 of 3 selected"), nullptr);
  EXPECT_EQ(korv_test::find_trace_text(trace, line), nullptr);
  EXPECT_TRUE(gui.program().running());
}

}  // namespace
