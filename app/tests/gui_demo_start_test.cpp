// The program on a fresh configuration with the demo front ends of all three protocols: the
// welcome page, the sites and the status bar read through the UI trace, a second start on the
// fixed tab scene, a disconnect and connect through a connection menu, and no network dialled.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "korv_test/gui_app.hpp"

namespace {

// `pixel` is 26 % of `colour` over `panel` (hex texts "RRGGBB"), give or take rounding.
bool tinted(const std::string& pixel, unsigned colour, const std::string& panel) {
  if (pixel.size() != 6 || panel.size() != 6) return false;
  const unsigned px = std::stoul(pixel, nullptr, 16), pn = std::stoul(panel, nullptr, 16);
  for (int shift : {16, 8, 0}) {
    const double want = 0.26 * ((colour >> shift) & 0xFF) + 0.74 * ((pn >> shift) & 0xFF);
    if (std::abs(static_cast<double>((px >> shift) & 0xFF) - want) > 4.0) return false;
  }
  return true;
}

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

// Starts the program under strace, which records every connect call into trace.txt.
korv_test::Process& start_traced(GuiSession& gui, const korv_test::Environment& extra = {}) {
  const auto wrapper = gui.root() / "korvel-traced";
  {
    std::ofstream out(wrapper);
    out << "#!/bin/sh\nexec strace -f -e trace=connect -o '" << (gui.root() / "trace.txt").string() << "' '"
        << (korv_test::bin_dir() / "korvel").string() << "'\n";
  }
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  return gui.start(extra, wrapper);
}

bool has(const std::vector<korv_test::TraceText>& trace, std::string_view text) {
  return korv_test::find_trace_text(trace, text) != nullptr;
}

void expect_no_network(const GuiSession& gui) {
  const std::string trace = read_file(gui.root() / "trace.txt");
  // AF_INET also finds AF_INET6.
  EXPECT_EQ(trace.find("AF_INET"), std::string::npos) << trace;
}

TEST(GuiDemoStart, WelcomeSitesAndStatusBar) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  start_traced(gui);
  auto window = korv_test::wait_for_korvel(gui, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  const auto trace = gui.trace();
  for (const char* name : {"Bench RS-485", "Modbus simulator", "Cold rooms, line A", "Treatment SCADA", "Plant historian",
                           "Lab PLC", "Plant broker", "MQTT simulator", "Telemetry broker"})
    EXPECT_TRUE(has(trace, name)) << name;
  for (const char* site : {"Bench", "Cold storage plant", "Water treatment plant", "Packaging line 2", "Irrigation farm"})
    EXPECT_TRUE(has(trace, site)) << site;
  for (const char* cell : {"Workspace", "plant-floor.korv.yaml", "11 of 14 connected", "15 problems",
                           "14 connections \xC2\xB7 5 sites \xC2\xB7 3 protocols"})
    EXPECT_TRUE(has(trace, cell)) << cell;
  gui.screenshot(*window, "gui_demo_start_welcome");
  expect_no_network(gui);
}

TEST(GuiDemoStart, TabSceneAndTheConnectionMenu) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  start_traced(gui, {{"KORVEL_SCENE", "tabs"}});
  auto window = korv_test::wait_for_korvel(gui, "Topics \xC2\xB7 Plant broker", 60s);
  ASSERT_TRUE(window) << window.error();
  auto trace = gui.trace();
  for (const char* row : {"Bus", "Traffic", "Scan", "Session", "Topics", "Sparkplug"}) EXPECT_TRUE(has(trace, row)) << row;
  // Each tab starts with its glyph, a character of the icon font's private-use area.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const auto& t) {
                            return t.role == "tab" && !t.text.empty() &&
                                   (static_cast<unsigned char>(t.text[0]) == 0xEE ||
                                    static_cast<unsigned char>(t.text[0]) == 0xEF);
                          }),
            4)
      << read_file(gui.ui_trace_file());
  const auto shot = gui.screenshot(*window, "gui_demo_start_tabs");
  // The top bar fades from 26 % of the connection colour at its left edge to the plain panel
  // colour 360 pt to the right.
  EXPECT_TRUE(tinted(korv_test::png_pixel(shot, 1, 2), 0x1E9AA6, korv_test::png_pixel(shot, 600, 4)))
      << korv_test::png_pixel(shot, 1, 2) << " against panel " << korv_test::png_pixel(shot, 600, 4);

  // Disconnect "Plant broker" from its row's menu, then connect it again.
  auto broker_row = [&] {
    std::optional<korv_test::TraceText> row;
    korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.role == "tree-row" && t.text.starts_with("Plant broker")) {
              row = t;
              return true;
            }
          return false;
        },
        60s);
    return row;
  };
  for (const char* item : {"Disconnect", "Connect"}) {
    auto row = broker_row();
    ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
    std::optional<korv_test::TraceText> found;
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
      if (!gui.click_on(*window, *row, 0, 0, 60s, 3)) break;
      found = gui.wait_for_text(item, attempt == 2 ? 60s : 10s, "menu-item");
    }
    ASSERT_TRUE(found) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_text(*window, item, 60s, "menu-item")) << read_file(gui.ui_trace_file());
    if (std::string_view(item) == "Disconnect") {
      ASSERT_TRUE(gui.wait_for_text("offline", 60s, "tree-row")) << read_file(gui.ui_trace_file());
      EXPECT_TRUE(gui.wait_for_text_gone("Sparkplug", 60s)) << read_file(gui.ui_trace_file());
    } else {
      ASSERT_TRUE(gui.wait_for_text("Sparkplug", 60s, "tree-row")) << read_file(gui.ui_trace_file());
      EXPECT_TRUE(gui.wait_for_text_gone("offline", 60s)) << read_file(gui.ui_trace_file());
    }
  }
  gui.screenshot(*window, "gui_demo_start_reconnected");
  expect_no_network(gui);
}

}  // namespace
