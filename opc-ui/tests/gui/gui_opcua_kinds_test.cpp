// Values of the kinds a number text could lose, in the real OPC UA front end under Xvfb against
// the node-opcua plant (ua-server.mjs --workbench --kinds): a small Double read in the tags grid,
// the DataValue panel and the node page.
#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// How many texts of the latest trace, fields left out, are `text` itself.
std::size_t shown_count(const korv_test::GuiSession& gui, std::string_view text) {
  std::size_t n = 0;
  for (const auto& t : gui.trace())
    if (t.role != "field" && t.text == text) ++n;
  return n;
}

TEST(GuiOpcuaKinds, SmallDoubleNeverReadsAsZero) {
  ConnectedPlant plant({"--kinds"});
  plant.tags = {{"p101.small", "Small", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  // The tags grid's cell, then the item details with the DataValue panel.
  ASSERT_EQ(click_project_tag(gui, window, "Small"), "") << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("0.0042", 60s, "cell")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("DataValue", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0042") >= 2; }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(shown_count(gui, "0.00"), 0u) << read_file(gui.ui_trace_file());

  // The node page's Value row.
  ASSERT_TRUE(gui.click_text(window, "Open node", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("attributes", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0042") >= 1; }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(shown_count(gui, "0.00"), 0u) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_kinds_small");
}

}  // namespace
