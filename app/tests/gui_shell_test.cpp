// The shell on a real X server, seen from outside: the settings it saves (read with jq, the
// renames counted with inotifywait), the theme shortcut on screen, SIGTERM as a close, the
// crash marker, the "Open a project" dialog under openbox, and the welcome page's count of one
// connection.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <sstream>
#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::ended;
using korv_test::GuiSession;
using korv_test::have;
using korv_test::jq;
using korv_test::png_pixel;
using korv_test::read_file;

TEST(GuiShell, ThemeShortcutIsSavedHalfASecondLaterAndShows) {
  GuiSession gui({.window_manager = true});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  const auto settings = gui.config_dir() / "settings.json";
  auto r = gui.run({"xdotool", "windowfocus", "--sync", *window, "key", "ctrl+shift+l"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  const auto sent = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::duration> seen;
  korv_test::wait_until(
      [&] {
        std::error_code ec;
        if (!std::filesystem::exists(settings, ec) || jq(settings, ".dark") != "false") return false;
        seen = std::chrono::steady_clock::now() - sent;
        return true;
      },
      2s);
  ASSERT_TRUE(seen) << "settings.json did not say dark=false within 2 s";
  EXPECT_GE(*seen, 450ms);  // never before the 500 ms debounce (the key left xdotool first)
  auto shot = gui.screenshot(*window, "gui_shell_light");
  auto size = gui.window_size(*window);
  ASSERT_TRUE(size);
  // The central area's lower-right corner, 20 points inside (the status bar is 26 high).
  EXPECT_EQ(png_pixel(shot, size->width - 20, size->height - 26 - 20), "FFFFFF");
  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST(GuiShell, ABurstOfResizesIsOneRenameAndTermSavesThePendingSize) {
  if (!have("inotifywait")) GTEST_SKIP() << "inotifywait (inotify-tools) is not installed";
  GuiSession gui;
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  auto watch = korv_test::watch_renames(gui, "inotify");
  ASSERT_TRUE(watch) << watch.error();
  for (int i = 0; i < 10; ++i) {
    gui.run({"xdotool", "windowsize", *window, std::to_string(1000 + 20 * i), std::to_string(700 + 10 * i)});
    std::this_thread::sleep_for(30ms);
  }
  // The last size is saved once the burst is over, and no second rename follows it.
  EXPECT_EQ(korv_test::wait_for_setting(gui.config_dir() / "settings.json", ".window", "[1180,790]"), "[1180,790]");
  EXPECT_FALSE(korv_test::wait_until(
      [&] { return korv_test::count_of(read_file(watch->events), "MOVED_TO settings.json") > 1; }, 2s));
  watch->process.stop(5s);
  std::string lines = read_file(watch->events);
  EXPECT_EQ(korv_test::count_of(lines, "MOVED_TO settings.json"), 1u) << lines;
  EXPECT_EQ(jq(gui.config_dir() / "settings.json", ".window"), "[1180,790]");

  // A resize, then SIGTERM 100 ms later: the exit hook saves the size still pending.
  gui.run({"xdotool", "windowsize", *window, "1111", "777"});
  std::this_thread::sleep_for(100ms);
  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(jq(gui.config_dir() / "settings.json", ".window"), "[1111,777]");
}

TEST(GuiShell, EmptyReadyFileValueWritesNothingAndAQuietRunSavesNothing) {
  GuiSession gui;
  auto& program = gui.start({{"KORVEL_READY_FILE", std::string()}});
  auto window = gui.find_window();
  ASSERT_TRUE(window) << ended(program);
  // A ready file would be written with the first frame; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return std::filesystem::exists(gui.ready_file()); }, 2s));
  EXPECT_FALSE(std::filesystem::exists(gui.ready_file()));
  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(std::filesystem::exists(gui.config_dir() / "settings.json"));
}

TEST(GuiShell, TheNewestCrashIsOfferedOnce) {
  GuiSession gui({.ui_trace = true});
  const auto crash = gui.root() / "config" / "crash";  // KORVEL_CONFIG_DIR holds the data too
  std::filesystem::create_directories(crash);
  korv_test::write_file(crash / "crash-5.txt", "Korvel crash report\n");
  korv_test::write_file(crash / "crash-9.txt", "Korvel crash report\n");
  korv_test::write_file(crash / "seen", "7");
  auto& program = gui.start();
  ASSERT_TRUE(gui.wait_ready()) << ended(program);
  EXPECT_EQ(read_file(crash / "seen"), "9");
  auto window = gui.find_window();
  ASSERT_TRUE(window);
  // The toast has slid in.
  EXPECT_TRUE(gui.wait_for_settled_text("Korvel closed unexpectedly", 60s, "toast")) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_shell_crash_toast");
  ASSERT_TRUE(program.stop(30s));

  std::filesystem::remove(gui.ready_file());
  auto& again = gui.start();
  ASSERT_TRUE(gui.wait_ready()) << ended(again);
  EXPECT_EQ(read_file(crash / "seen"), "9");
  ASSERT_TRUE(again.stop(30s));
}

// Ctrl N opens the protocol chooser, and each protocol's card carries the one-line description
// its front end gives, whichever front end (real or demo) serves the protocol.
TEST(GuiShell, CtrlNOpensTheChooserWithEachProtocolsDescription) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "ctrl+n"}));
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  for (const char* summary : {"RTU, TCP and RTU over TCP", "opc.tcp, security policies, subscriptions, history, alarms",
                              "3.1.1 and 5, TLS, Sparkplug B"})
    EXPECT_TRUE(gui.wait_for_text(summary, 60s)) << summary << "\n" << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.program().stop(30s));
}

std::vector<std::string> dialog_windows(GuiSession& gui) {
  auto r = gui.run({"xdotool", "search", "--name", "^Open a project$"}, 5s);
  std::vector<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

TEST(GuiShell, CtrlOOpensOneDialogThatEndsWithTheProgram) {
  if (!have("zenity")) GTEST_SKIP() << "zenity is not installed";
  GuiSession gui({.window_manager = true});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  gui.run({"xdotool", "windowfocus", "--sync", *window, "key", "ctrl+o"});
  auto found = gui.run({"xdotool", "search", "--sync", "--name", "^Open a project$"}, 30s);
  ASSERT_EQ(found.status.code, 0);
  ASSERT_FALSE(dialog_windows(gui).empty());
  const std::size_t first = dialog_windows(gui).size();
  gui.run({"xdotool", "windowfocus", "--sync", *window, "key", "ctrl+o"});
  // A second dialog would show within seconds; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return dialog_windows(gui).size() > first; }, 3s));
  EXPECT_EQ(dialog_windows(gui).size(), first);

  // Escape closes it, once it takes keys, and Korvel runs on.
  const std::string dialog = dialog_windows(gui).front();
  EXPECT_TRUE(korv_test::answer_dialog(gui, dialog, {{"key", "Escape"}}, [&] { return dialog_windows(gui).empty(); }));
  EXPECT_TRUE(program.running());

  // Open it again and close Korvel: zenity goes too.
  gui.run({"xdotool", "windowfocus", "--sync", *window, "key", "ctrl+o"});
  ASSERT_EQ(gui.run({"xdotool", "search", "--sync", "--name", "^Open a project$"}, 30s).status.code, 0);
  auto pid_text = gui.run({"xdotool", "getwindowpid", dialog_windows(gui).front()}).out;
  const pid_t zenity = static_cast<pid_t>(std::stol(pid_text));
  ASSERT_GT(zenity, 0);
  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(korv_test::wait_until([&] { return ::kill(zenity, 0) != 0; }, 60s));
}

// Killed outright (no exit hook runs), the program still takes its open dialog with it. The
// test adopts the orphaned dialog (a subreaper) to see it end.
TEST(GuiShell, AnOpenDialogEndsWithAProgramThatIsKilled) {
  if (!have("zenity")) GTEST_SKIP() << "zenity is not installed";
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Unadopt {
    ~Unadopt() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unadopt;
  GuiSession gui({.window_manager = true});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  gui.run({"xdotool", "windowfocus", "--sync", *window, "key", "ctrl+o"});
  ASSERT_EQ(gui.run({"xdotool", "search", "--sync", "--name", "^Open a project$"}, 30s).status.code, 0);
  auto pid_text = gui.run({"xdotool", "getwindowpid", dialog_windows(gui).front()}).out;
  const pid_t zenity = static_cast<pid_t>(std::stol(pid_text));
  ASSERT_GT(zenity, 0);
  ASSERT_EQ(::kill(program.pid(), SIGKILL), 0);
  ASSERT_TRUE(program.wait_for(30s));
  int status = 0;
  EXPECT_TRUE(korv_test::wait_until([&] { return ::waitpid(zenity, &status, WNOHANG) == zenity; }, 60s))
      << "the dialog outlived the program";
  EXPECT_TRUE(dialog_windows(gui).empty());
}

// With the Modbus connections file empty, the OPC UA simulator's is the one connection: the
// welcome page's last row counts it in the singular.
TEST(GuiShell, TheWelcomePageCountsOneConnectionInTheSingular) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  std::filesystem::create_directories(gui.config_dir() / "modbus");
  korv_test::write_file(gui.config_dir() / "modbus" / "connections.json", "[]");
  auto window = korv_test::open_korvel(gui, {}, "Search everything");
  ASSERT_TRUE(window) << window.error();
  EXPECT_TRUE(gui.wait_for_text("All 1 connection", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::find_trace_text(gui.trace(), "All 1 connections"), nullptr);
}

}  // namespace
