// The node page of the real OPC UA front end under Xvfb against the node-opcua plant: the item
// detail panels and "Open node", "Copy NodeId", a write from the write panel with its
// EURange warning, and Add called from its Call tab reached through the References tab.
#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

TEST(GuiOpcuaNode, ItemPanelsNodePageWriteAndCall) {
  ConnectedPlant plant;
  plant.safety = R"({"confirm_writes": false})";
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const auto& log = plant.log;
  const std::string& window = plant.window;

  // The item details of Setpoint on the Project tags page.
  ASSERT_EQ(click_project_tag(gui, window, "Setpoint"), "") << read_file(gui.ui_trace_file());
  for (const char* text : {"NodeId", "DataValue", "Write"})
    EXPECT_TRUE(gui.wait_for_text(text, 60s)) << text << "\n" << read_file(gui.ui_trace_file());

  // "Open node": the node page with its attributes.
  ASSERT_TRUE(gui.click_text(window, "Open node", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("attributes", 60s)) << read_file(gui.ui_trace_file());
  for (const char* part : {"ReadValueIds", "EURange", "AccessLevel"})
    EXPECT_TRUE(wait_contains(gui, part)) << part << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_node_page");

  // The icon-only tag button at the header's right end names itself on hover, once.
  std::optional<korv_test::TraceText> tag;
  const auto copy_button = text_starting(gui, "Copy NodeId", "button", 60s);
  ASSERT_TRUE(copy_button) << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace())
    if (t.role == "button" && t.font == "icons" && std::abs(t.y - copy_button->y) <= 4 && t.x > copy_button->x) tag = t;
  ASSERT_TRUE(tag) << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(tag->centre_x()),
           std::to_string(tag->centre_y())});
  EXPECT_TRUE(gui.wait_for_text("Add tag\u2026", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui.wait_for_text("Add tag", 0s)) << read_file(gui.ui_trace_file());

  // "Copy NodeId": the notice names the portable form.
  ASSERT_TRUE(gui.click_text(window, "Copy NodeId", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "NodeId (Namespace URI) copied")) << read_file(gui.ui_trace_file());

  EXPECT_TRUE(wait_contains(gui, "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint")) << read_file(gui.ui_trace_file());

  // 150 is outside the EURange (a warning only); 42 and Return write and verify.
  auto shown = text_starting(gui, "", "field", 20s, true);  // the write field, in the inspector
  ASSERT_TRUE(shown) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into(gui, window, shown->text, "150", false));
  EXPECT_TRUE(wait_contains(gui, "Outside EURange 0 \u2026 100 %")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into(gui, window, "150", "42", true));
  EXPECT_TRUE(wait_log(log, {"\"service\":\"Write\"", "\"value\":42"})) << read_file(log);
  EXPECT_TRUE(wait_contains(gui, "Setpoint written and verified")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_node_write");

  // References › Pump P-101, then References › Add: the Add page on its Call tab.
  ASSERT_TRUE(gui.click_text(window, "References", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Pump P-101", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Feed pump of line 1.")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "References", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Add", 60s, "cell")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Call Add", 60s)) << read_file(gui.ui_trace_file());
  for (const char* value : {"2", "3"}) {
    ASSERT_TRUE(type_into(gui, window, "0", value, false)) << value << "\n" << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::wait_until([&] { return text_starting(gui, value, "field", 1s).has_value(); }, 60s))
        << value << "\n" << read_file(gui.ui_trace_file());
  }
  ASSERT_TRUE(gui.click_text(window, "Call Add", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Good 0x00000000")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("5", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"Call\"", "\"inputs\":[2,3]"})) << read_file(log);
  gui.screenshot(window, "gui_opcua_node_call");
}

}  // namespace
