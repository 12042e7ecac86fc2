// The subscription page of the real OPC UA front end under Xvfb: the Project tags page with
// its tabs, rows and not-Good note, Pause and Resume, Read now and a new publishing interval
// reaching the node-opcua plant, and the Chart tab drawing the items' values; a page whose tab
// was closed opens again without the filter typed on it.
#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

TEST(GuiOpcuaSubscription, ProjectTagsItemsPauseResumeAndChart) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const auto& log = plant.log;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "Project tags", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  for (const char* text : {"Items", "Chart", "Publishing", "Trace"})
    EXPECT_TRUE(gui.wait_for_text(text, 60s)) << text << "\n" << read_file(gui.ui_trace_file());
  // A row's first cell holds the display name and, under it, its parent's.
  for (const char* text : {"Speed ", "Sensor "})
    EXPECT_TRUE(korv_test::wait_until([&] {
      for (const auto& t : gui.trace())
        if (t.text.starts_with(text)) return true;
      return false;
    }, 20s)) << text << "\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Bad_SensorFailure")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("1 of 3 items are not Good.", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_subscription_items");

  // Pause, then Resume.
  ASSERT_TRUE(gui.click_text(window, "Pause", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"SetPublishingMode\"", "\"enabled\":false"})) << read_file(log);
  ASSERT_TRUE(gui.click_text(window, "Resume", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"SetPublishingMode\"", "\"enabled\":true"})) << read_file(log);

  // Return queues Read now: one Read of the three items' values, at MaxAge 0, and its notice.
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
  EXPECT_TRUE(wait_log(log, {"\"service\":\"Read\"", "\"attributes\":[13,13,13]", "Line1.P101.Speed"}))
      << read_file(log);
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"detail\"", "\"service\":\"Read\"", "\"maxAge\":0"})) << read_file(log);
  EXPECT_TRUE(wait_contains(gui, "Read 3 values in")) << read_file(gui.ui_trace_file());

  // "250 ms" from the publishing choice reaches the server as ModifySubscription.
  ASSERT_TRUE(gui.click_text(window, "publish", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "250 ms", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"ModifySubscription\"", "\"interval\":250"})) << read_file(log);
  EXPECT_TRUE(wait_contains(gui, "Publishing interval")) << read_file(gui.ui_trace_file());

  // The Chart tab draws the values the items have received: its legend (now, min, avg, max)
  // stands under the plot only once the chosen series hold points, and Speed added from the
  // series list is charted beside the first one.
  ASSERT_TRUE(gui.click_text(window, "Chart", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("1 of 3 items are not Good.", 60s));
  EXPECT_TRUE(gui.wait_for_text("avg", 15s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::find_trace_text(gui.trace(), "Waiting for values"), nullptr);
  ASSERT_TRUE(gui.click_text(window, "Pump P-101 Speed", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("2 of 3", 15s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Speed")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_subscription_chart");
}

// The filter typed on the Project tags page goes with the page's tab: closed with Ctrl+W and
// opened again from the explorer, the page lists every item under an empty filter.
TEST(GuiOpcuaSubscription, AClosedPageOpensAgainWithoutItsFilter) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;
  const auto cell = [&](std::string_view start) {
    for (const auto& t : gui.trace())
      if (t.role == "cell" && t.text.starts_with(start)) return true;
    return false;
  };

  ASSERT_TRUE(gui.click_text(window, "Project tags", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(text_starting(gui, "Speed ", "cell", 60s)) << read_file(gui.ui_trace_file());
  const auto filter = gui.wait_for_text("Display name, NodeId, status", 60s);
  ASSERT_TRUE(filter) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(window, filter->centre_x(), filter->centre_y()));
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"type", "--delay", "40", "sensor"}));
  ASSERT_TRUE(korv_test::wait_until([&] { return cell("Sensor ") && !cell("Speed "); }, 20s))
      << read_file(gui.ui_trace_file());

  // Out of the field (Ctrl+W is the field's while it has the keys), then the tab closed.
  const auto sensor = text_starting(gui, "Sensor ", "cell");
  ASSERT_TRUE(sensor);
  ASSERT_TRUE(gui.click_on(window, *sensor));
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "ctrl+w"}));
  ASSERT_TRUE(korv_test::wait_until([&] { return !cell("Sensor "); }, 20s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(window, "Project tags", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return cell("Sensor ") && cell("Speed "); }, 20s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Display name, NodeId, status", 20s)) << read_file(gui.ui_trace_file());
}

}  // namespace
