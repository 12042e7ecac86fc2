// The workbench frame on a real X server at its default 1440×900, seen through the settings it
// saves: Ctrl+B hides and shows the side panel, Ctrl+Shift+L flips the theme, a drag of the
// side panel's handle commits its width once, on release (the renames counted with
// inotifywait), also when held still, and a double-click on the handle, under its tooltip,
// resets it. A save that fails while the window is idle is told in a toast at once.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <thread>

#include "korv_test/gui_app.hpp"
#include "korv_test/mount_namespace.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::count_of;
using korv_test::GuiSession;
using korv_test::have;
using korv_test::jq;
using korv_test::read_file;
using korv_test::wait_for_setting;

TEST(GuiFrameSettings, SidePanelThemeAndTheHandleAreSaved) {
  if (!have("inotifywait")) GTEST_SKIP() << "inotifywait (inotify-tools) is not installed";
  GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  auto size = gui.window_size(*window);
  ASSERT_TRUE(size);
  ASSERT_EQ(*size, (GuiSession::Size{1440, 900}));
  const auto settings = gui.config_dir() / "settings.json";
  auto key = [&](const std::string& keys) {
    auto r = gui.run({"xdotool", "windowfocus", "--sync", *window, "key", keys});
    ASSERT_EQ(r.status.code, 0) << r.err;
  };

  // Ctrl+B hides the panel, and again shows it.
  key("ctrl+b");
  EXPECT_EQ(wait_for_setting(settings, ".side_visible", "false"), "false");
  key("ctrl+b");
  EXPECT_EQ(wait_for_setting(settings, ".side_visible", "true"), "true");

  // Ctrl+Shift+L flips the theme (dark by default).
  ASSERT_EQ(jq(settings, ".dark"), "true");
  key("ctrl+shift+l");
  EXPECT_EQ(wait_for_setting(settings, ".dark", "false"), "false");
  EXPECT_EQ(jq(settings, ".side_width"), "300");

  // The drag: pressed on the handle at the 40-pt activity bar plus the 300-pt panel, moved by
  // 60 points in two steps, released. Every rename into the folder is counted.
  // The theme's write is done: the file says so, and it is renamed into place whole.
  auto watch = korv_test::watch_renames(gui, "inotify");
  ASSERT_TRUE(watch) << watch.error();
  const auto& events = watch->events;
  auto drag = gui.run({"xdotool", "mousemove", "--window", *window, "340", "300", "sleep", "0.2", "mousedown", "1",
                       "sleep", "0.2", "mousemove", "--window", *window, "370", "300", "sleep", "0.2", "mousemove",
                       "--window", *window, "400", "300", "sleep", "0.2", "mouseup", "1"});
  ASSERT_EQ(drag.status.code, 0) << drag.err;
  const std::string before_release = read_file(events);
  EXPECT_EQ(count_of(before_release, "MOVED_TO settings.json"), 0u) << before_release;
  EXPECT_EQ(wait_for_setting(settings, ".side_width", "360"), "360");
  // A further write would come within the debounce; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return count_of(read_file(events), "MOVED_TO settings.json") > 1; }, 2s));
  watch->process.stop(5s);
  const std::string lines = read_file(events);
  EXPECT_EQ(count_of(lines, "MOVED_TO settings.json"), 1u) << lines;
  gui.screenshot(*window, "gui_frame_settings_dragged");

  // A drag held still for longer than the settings' half-second debounce writes nothing while
  // the button is down: the live width stays in memory until the release.
  {
    auto held = korv_test::watch_renames(gui, "inotify-held");
    ASSERT_TRUE(held) << held.error();
    auto hold = gui.run({"xdotool", "mousemove", "--window", *window, "400", "300", "sleep", "0.2", "mousedown", "1",
                         "sleep", "0.2", "mousemove", "--window", *window, "440", "300", "sleep", "1.5", "mousemove",
                         "--window", *window, "400", "300", "sleep", "0.2"});
    ASSERT_EQ(hold.status.code, 0) << hold.err;
    const std::string while_held = read_file(held->events);
    auto up = gui.run({"xdotool", "mouseup", "1"});
    ASSERT_EQ(up.status.code, 0) << up.err;
    EXPECT_EQ(count_of(while_held, "MOVED_TO settings.json"), 0u) << while_held;
    // The release where the drag began changes nothing: no other width comes.
    EXPECT_FALSE(korv_test::wait_until([&] { return jq(settings, ".side_width") != "360"; }, 2s));
    held->process.stop(5s);
    EXPECT_EQ(jq(settings, ".side_width"), "360");
  }

  // A double-click on the handle, now at x = 400, resets the width.
  auto moved = gui.run({"xdotool", "mousemove", "--sync", "--window", *window, "400", "300"});
  ASSERT_EQ(moved.status.code, 0) << moved.err;
  EXPECT_TRUE(gui.wait_for_text("Drag to resize - double-click to reset", 60s)) << read_file(gui.ui_trace_file());
  auto twice = gui.run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_EQ(twice.status.code, 0) << twice.err;
  EXPECT_EQ(wait_for_setting(settings, ".side_width", "300"), "300");

  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(jq(settings, "[.dark, .side_visible, .side_width]"), "[false,true,300]");
}

// The theme's save fails on a configuration folder that is a full disk (a small tmpfs, in a
// mount namespace of the test's own), or whose temporary file's name a folder takes; the
// pointer stays still after the one key press, and the toast comes all the same: the writer's
// end wakes the idle window. The old file is left as it was.
TEST(GuiFrameSettings, AFailedSaveIsToastedWhileTheWindowIsIdle) {
  struct Case {
    const char* name;
    bool full_disk;
    const char* why;
  };
  const Case cases[] = {{"full disk", true, "No space left on device"},
                        {"temporary name taken", false, "Is a directory"}};
  const std::string old_file = "{\"dark\": true}";
  for (const auto& c : cases) {
    auto got = korv_test::in_mount_namespace(
        [] { return true; },
        [&]() -> std::string {
          GuiSession gui({.window_manager = true, .ui_trace = true});
          const auto folder = gui.config_dir();
          if (c.full_disk) {
            if (!korv_test::mount_small_tmpfs(folder, 1024 * 1024)) return "no tmpfs";
            gui.write_settings(old_file);
            // What is left of the disk is taken.
            std::ofstream fill(folder / "fill", std::ios::binary);
            const std::string block(4096, 'x');
            while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            }
          } else {
            gui.write_settings(old_file);
            std::filesystem::create_directories(folder / "settings.json.tmp");
          }
          auto window = korv_test::open_korvel(gui, {}, "Search everything");
          if (!window) return "not started: " + window.error();
          auto key = gui.run({"xdotool", "windowfocus", "--sync", *window, "key", "ctrl+shift+l"});
          if (key.status.code != 0) return "xdotool: " + key.err;
          auto toast = gui.wait_for_text("The settings could not be saved", 30s);
          if (!toast) return "no toast\n" + read_file(gui.ui_trace_file());
          std::string out = "toast: ";
          auto detail = gui.wait_for_text(std::string("settings.json: ") + c.why, 10s);
          out += detail ? detail->text : "no detail\n" + read_file(gui.ui_trace_file());
          return out + " | " + read_file(folder / "settings.json");
        });
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, fmt::format("toast: settings.json: {} | {}", c.why, old_file)) << c.name;
  }
}

}  // namespace
