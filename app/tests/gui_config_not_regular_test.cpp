// Configuration files that are not regular files, under Xvfb: the shell's settings.json a named
// pipe with no writer and Modbus's connections.json a link to /dev/zero. The window comes up at
// once (neither read waits or fills the memory), the Problems tab names both files, and the
// other front ends load as they would.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "gui_texts.hpp"
#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;
namespace fs = std::filesystem;

using gui_texts::trace_contains;

TEST(GuiConfigNotRegular, APipeAndALinkToAnEndlessDeviceAreRefusedAndTheRestLoads) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  fs::create_directories(gui.config_dir() / "modbus");
  const fs::path settings = gui.config_dir() / "settings.json";
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  const fs::path connections = gui.config_dir() / "modbus" / "connections.json";
  fs::create_symlink("/dev/zero", connections);

  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();

#ifdef KORVEL_REAL_FRONT_ENDS
  // The explorer lists the OPC UA front end's built-in simulator: it loaded, not its demo.
  EXPECT_TRUE(gui.wait_for_text("OPC UA simulator", 60s)) << read_file(gui.ui_trace_file());
#endif
  // The status bar's problem count opens the Problems tab.
  std::optional<korv_test::TraceText> count;
  const std::regex count_text("[0-9]+ problems?");
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (std::regex_match(t.text, count_text) && t.text != "0 problems") count = t;
        return count.has_value();
      },
      60s);
  ASSERT_TRUE(count) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *count)) << read_file(gui.ui_trace_file());

  EXPECT_TRUE(gui.wait_for_text("The shell settings could not be read", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return trace_contains(gui, "kept as settings.json.broken-"); }, 60s))
      << read_file(gui.ui_trace_file());
#ifdef KORVEL_REAL_FRONT_ENDS
  EXPECT_TRUE(gui.wait_for_text("Saved Modbus connections could not be read", 60s)) << read_file(gui.ui_trace_file());
  // Its line says why; the kept file's name after it is cut at the panel's width, so it is
  // looked for on the disk below.
  EXPECT_TRUE(korv_test::wait_until(
      [&] { return trace_contains(gui, "it is a character device, not a regular file"); }, 60s))
      << read_file(gui.ui_trace_file());
#endif
  gui.screenshot(*window, "gui_config_not_regular_problems");

  // Both were kept aside as they are: a pipe and a link.
  fs::path kept_settings, kept_connections;
  for (const auto& e : fs::directory_iterator(gui.config_dir()))
    if (e.path().filename().string().starts_with("settings.json.broken-")) kept_settings = e.path();
  ASSERT_FALSE(kept_settings.empty());
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept_settings)));
#ifdef KORVEL_REAL_FRONT_ENDS
  for (const auto& e : fs::directory_iterator(gui.config_dir() / "modbus"))
    if (e.path().filename().string().starts_with("connections.json.broken-")) kept_connections = e.path();
  ASSERT_FALSE(kept_connections.empty());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kept_connections)));
  EXPECT_EQ(fs::read_symlink(kept_connections), "/dev/zero");
#endif
  const std::string log = read_file(gui.config_dir() / "logs" / "korvel.log");
  EXPECT_EQ(log.find("the demo serves its protocol"), std::string::npos) << log;

  auto status = gui.program().stop(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
