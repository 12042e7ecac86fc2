// The transfer dialog in the program under Xvfb, opened from the command palette as a user
// opens it, on a desktop without zenity or kdialog: it says where to put the file, reads it
// from the Documents folder once "Choose file…" is pressed, shows the preview and imports it.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

constexpr std::string_view file_text = R"({
  "type": "Mb Vantry Connections",
  "version": 1,
  "connections": [
    {"allow_broadcast": false, "color": "#22c55e", "devices": [], "name": "North pumping station", "site": "",
     "transport": {"type": "tcp", "host": "10.20.0.5", "port": 502}},
    {"allow_broadcast": false, "color": "#3b82f6", "devices": [], "name": "South reservoir", "site": "",
     "transport": {"type": "rtu", "path": "/dev/ttyUSB0",
                   "line": {"baud": 19200, "data_bits": 8, "parity": "even", "stop_bits": 1}}}
  ]
})";

bool shows_prefix(const korv_test::GuiSession& gui, std::string_view prefix) {
  return korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with(prefix)) return true;
        return false;
      },
      60s);
}

TEST(GuiMbTransfer, PaletteOpensTheDialogWhichReadsThePreparedFile) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  // No saved connection, so no sample simulator; a PATH without any file dialog program.
  korv_test::write_file(gui.config_dir() / "modbus" / "connections.json", "[]");
  const auto documents = gui.root() / "home" / "Documents";
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(gui.root() / "no-dialogs");
  auto window = korv_test::open_korvel(
      gui, {{"PATH", (gui.root() / "no-dialogs").string()}, {"KORVEL_LOG", "info"}}, {}, 30s);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Import Modbus connections")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Import and export connections")) << read_file(gui.ui_trace_file());
  // The open dialog could not start: the footer says where the file goes.
  ASSERT_TRUE(shows_prefix(gui, "No file dialog on this desktop: put connections.json in "))
      << read_file(gui.ui_trace_file()) << read_file(gui.log_file());

  korv_test::write_file(documents / "connections.json", file_text);
  ASSERT_TRUE(gui.click_text(*window, "Choose file\xE2\x80\xA6")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("2 of 2 selected")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("North pumping station"));
  EXPECT_TRUE(gui.wait_for_text("South reservoir"));
  EXPECT_TRUE(gui.wait_for_text("RTU \xC2\xB7 /dev/ttyUSB0 \xC2\xB7 19200 8E1"));
  ASSERT_TRUE(gui.wait_for_text("Import 2 connections")) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mb_transfer_preview");

  ASSERT_TRUE(gui.click_text(*window, "Import 2 connections")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Imported 2 connections.")) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::jq(gui.config_dir() / "modbus" / "connections.json", ".[].id", korv_test::JqText::raw),
            "north-pumping-station\nsouth-reservoir");
  const std::string log = read_file(gui.log_file());
  EXPECT_NE(log.find("no file dialog for the import: "), std::string::npos) << log;
  EXPECT_NE(log.find("imported 2 connections from " + (documents / "connections.json").string() + ", 0 skipped"),
            std::string::npos)
      << log;

  auto status = gui.program().stop(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
}

}  // namespace
