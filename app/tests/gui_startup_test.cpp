// Korvel's start-up on a real X server: the window, its identity, its size from the settings,
// the ready file, the log, and the ways it closes.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::ended;
using korv_test::GuiSession;
using korv_test::png_pixel;
using korv_test::read_file;

constexpr auto close_timeout = 30s;

// The shape of a log line's start: time, level and a space.
bool starts_like_a_log_line(std::string_view line) {
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.ddddddZ ";
  if (line.size() < shape.size() + 6) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool ok = shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
    if (!ok) return false;
  }
  std::string_view level = line.substr(shape.size(), 6);
  for (std::string_view l : {"TRACE ", "DEBUG ", " INFO ", " WARN ", "ERROR "})
    if (level == l) return true;
  return false;
}

TEST(GuiStartup, OpensTheWindowWithItsIdentity) {
  GuiSession gui({.ui_trace = true});
  auto& program = gui.start();
  ASSERT_TRUE(gui.wait_ready()) << ended(program) << "\n" << read_file(gui.program_stderr());
  EXPECT_EQ(read_file(gui.ready_file()), "ready");

  auto window = gui.find_window();
  ASSERT_TRUE(window);
  EXPECT_NE(gui.xprop(*window, {"WM_CLASS"}).find("= \"korvel\", \"korvel\""), std::string::npos);
  EXPECT_NE(gui.xprop(*window, {"_NET_WM_ICON"}).find("Icon (64 x 64)"), std::string::npos);
  EXPECT_NE(gui.xprop(*window, {"WM_NORMAL_HINTS"}).find("program specified minimum size: 960 by 600"),
            std::string::npos);
  EXPECT_NE(gui.xprop(*window, {"WM_NAME"}).find("\"Korvel\""), std::string::npos);
  EXPECT_EQ(gui.window_size(*window), (GuiSession::Size{1440, 900}));

  // The welcome page's title; its mark stands left of it.
  auto title = gui.wait_for_text("Korvel");
  ASSERT_TRUE(title) << read_file(gui.ui_trace_file());
  auto shot = gui.screenshot(*window, "gui_startup");
  // The workbench: the panels in the panel role, the central area in the window role
  // (central area 340..1440 by 40..874).
  EXPECT_EQ(png_pixel(shot, 200, 20), "2B2D30");
  EXPECT_EQ(png_pixel(shot, 1400, 860), "1E1F22");
  std::string mark = png_pixel(shot, static_cast<int>(title->x) - 24, title->centre_y());
  EXPECT_FALSE(mark.empty());
  EXPECT_NE(mark, "1E1F22");  // the mark is drawn there

  // SIGTERM asks the window to close: a normal exit, and with no settings change, no file.
  auto status = program.stop(close_timeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(std::filesystem::exists(gui.config_dir() / "settings.json"));
}

TEST(GuiStartup, StoredSizeIsRaisedToTheMinimum) {
  struct Case {
    const char* settings;
    GuiSession::Size size;
    bool saved_again;  // the opened size differs from the stored one, which is a change
  };
  const Case cases[] = {
      {"{\"window\": [800, 500]}", {960, 600}, true},
      {"{\"window\": [1200.0, 700.0], \"side\": \"browse\"}", {1200, 700}, false},
  };
  for (const auto& [settings, size, saved_again] : cases) {
    GuiSession gui;
    gui.write_settings(settings);
    auto window = korv_test::open_korvel(gui);
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(gui.window_size(*window), size) << settings;
    const auto file = gui.config_dir() / "settings.json";
    if (saved_again) {
      // The raised size is recorded like any other size change, half a second later.
      bool rewritten = korv_test::wait_until(
          [&] { return read_file(file).find("\"window\": [\n    960.0,\n    600.0\n  ]") != std::string::npos; },
          std::chrono::seconds(60));
      EXPECT_TRUE(rewritten) << read_file(file);
    } else {
      // Nothing changed, nothing written: no write comes within the debounce and more.
      EXPECT_FALSE(korv_test::wait_until([&] { return read_file(file) != settings; }, std::chrono::seconds(2)));
      EXPECT_EQ(read_file(file), settings);
    }
  }
}

TEST(GuiStartup, MaximizedUnderAWindowManagerAndClosedByIt) {
  GuiSession gui({.window_manager = true});
  gui.write_settings("{\"maximized\": true}");
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  bool maximized = korv_test::wait_until(
      [&] {
        auto state = gui.xprop(*window, {"_NET_WM_STATE"});
        return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
      },
      60s);
  EXPECT_TRUE(maximized) << gui.xprop(*window, {"_NET_WM_STATE"});
  gui.screenshot(*window, "gui_startup_maximized");

  auto r = gui.run({"wmctrl", "-c", "Korvel"});
  EXPECT_EQ(r.status.code, 0) << r.err;
  auto status = program.wait_for(close_timeout);
  ASSERT_TRUE(status) << "still running after wmctrl -c";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

// A ready file in a folder that does not exist: one warning in the log, and the program runs
// on with its window. The log has no colour codes whether NO_COLOR is set or not.
TEST(GuiStartup, ReadyFileMissingFolder) {
  for (std::optional<std::string> no_color : {std::optional<std::string>("1"), std::optional<std::string>()}) {
    GuiSession gui;
    auto ready = gui.root() / "no" / "dir" / "ready";
    auto& program = gui.start({{"KORVEL_READY_FILE", ready.string()}, {"NO_COLOR", no_color}});
    bool logged = korv_test::wait_until(
        [&] {
          if (!program.running()) return true;
          std::error_code ec;
          return std::filesystem::exists(gui.log_file(), ec) &&
                 read_file(gui.log_file()).find("korvel::ready") != std::string::npos;
        },
        60s);
    ASSERT_TRUE(logged);
    auto window = gui.find_window();
    ASSERT_TRUE(window) << ended(program);
    EXPECT_FALSE(korv_test::wait_until([&] { return !program.running(); }, 2s)) << ended(program);
    EXPECT_TRUE(program.running()) << ended(program);

    std::string log = read_file(gui.log_file());
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    ASSERT_TRUE(log.ends_with("\n"));
    std::istringstream lines(log);
    std::string line;
    int warnings = 0;
    while (std::getline(lines, line)) {
      EXPECT_TRUE(starts_like_a_log_line(line)) << line;
      if (line.find(" WARN korvel::ready: the ready file was not written: ") != std::string::npos) {
        ++warnings;
        EXPECT_TRUE(line.ends_with(" path=" + ready.string())) << line;
        EXPECT_NE(line.find("No such file or directory"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(warnings, 1) << log;
    EXPECT_FALSE(std::filesystem::exists(ready));
    EXPECT_FALSE(std::filesystem::exists(gui.root() / "no"));

    auto status = program.stop(close_timeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
  }
}

// Without a configuration directory the window still opens, and nothing is written outside
// the working folder, where a Modbus front end keeps its data in korvel-data.
TEST(GuiStartup, NoConfigurationDirectory) {
  GuiSession gui;
  const auto work = gui.root() / "work";
  std::filesystem::create_directories(work);
  {
    // The program inherits the working folder; it is the session's, not the build tree.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    gui.start({{"KORVEL_CONFIG_DIR", std::nullopt}, {"HOME", std::nullopt}});
    std::filesystem::current_path(old);
  }
  auto window = korv_test::wait_for_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  EXPECT_EQ(gui.window_size(*window), (GuiSession::Size{1440, 900}));
  auto status = program.stop(close_timeout);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(gui.config_dir()));
  EXPECT_TRUE(std::filesystem::is_empty(gui.root() / "home" / ".local" / "share"));
  EXPECT_TRUE(std::filesystem::is_empty(gui.root() / "home" / ".config"));
  for (const auto& e : std::filesystem::directory_iterator(work))
    EXPECT_EQ(e.path().filename(), "korvel-data") << "only the data folder in the working folder";
}

}  // namespace
