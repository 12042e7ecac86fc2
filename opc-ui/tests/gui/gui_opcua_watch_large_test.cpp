// A large watch list (generated here) opened from the palette under Xvfb, a zenity of the test's
// own answering the file dialog: while the file is read its page tells which file and how far
// the reading has got, and the window takes a click meanwhile (the search box opens the
// palette); then the page shows the list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "gui_opcua.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

constexpr int item_count = 500'000;

void write_large_watch_list(const std::filesystem::path& path) {
  std::ofstream out(path);
  out << "version: 1\nserver:\n  applicationUri: urn:korvel:test:plant\nnamespaces:\n  plant: urn:korvel:test:plant\n"
         "subscription:\n  name: Large\n  publishingInterval: 1s\nitems:\n";
  for (int i = 0; i < item_count; ++i) out << fmt::format("  - node: plant:s=Line1.Tag{:06}\n    label: Tag {}\n", i, i);
}

TEST(GuiOpcuaWatchLarge, ALargeListIsReadOffTheFrameWithItsReadingLine) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto file = gui.root() / "large.uawatch.yaml";
  write_large_watch_list(file);
  auto window = korv_test::open_korvel(gui, stub_zenity(gui, file), "Bench", 60s);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Open watch list")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Reading large.uawatch.yaml \xC2\xB7 ", 60s)) << read_file(gui.ui_trace_file());
  // How far: the part of the file read into items, of its size, and the items so far.
  EXPECT_TRUE(wait_contains(gui, " MB \xC2\xB7 ", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, " items", 30s)) << read_file(gui.ui_trace_file());

  // The window answers while the list is read: a click on the top bar's search box opens the
  // palette, and Escape closes it.
  ASSERT_TRUE(gui.click_text(*window, "Search devices, nodes, topics, tags", 20s, "button"))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        return trace_contains(gui, "Devices, registers, nodes, topics, tags, actions") &&
               trace_contains(gui, "Reading large.uawatch.yaml");
      },
      30s))
      << read_file(gui.ui_trace_file());
  korv_test::window_keys(gui, *window, {"key", "Escape"});
  EXPECT_TRUE(gui.wait_for_text_gone("Devices, registers, nodes, topics, tags, actions", 30s));

  // Then the page shows the list.
  EXPECT_TRUE(gui.wait_for_text("YAML valid", 120s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, fmt::format("{} items, not opened on a server yet", item_count), 10s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, fmt::format("{} more in the file below", item_count - 200), 10s))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "Reading large.uawatch.yaml")) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_watch_large");
}

}  // namespace
