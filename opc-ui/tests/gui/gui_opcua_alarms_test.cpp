// The alarms and events page of the real OPC UA front end under Xvfb: the plant's active
// TemperatureHigh condition listed unacknowledged, acknowledged with a comment and then
// confirmed through the real Call requests (it then leaves the table, the header's refresh
// count with it), and ConditionRefresh answered with its notice. On a
// live plant, Acknowledge asks for the source's name first, typed without a click.
#include <gtest/gtest.h>

#include <cmath>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

TEST(GuiOpcuaAlarms, TheConditionIsAcknowledgedConfirmedAndRefreshed) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const auto& log = plant.log;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "Alarms & events", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  auto conditions = gui.wait_for_text("Conditions", 60s);
  ASSERT_TRUE(conditions) << read_file(gui.ui_trace_file());
  // The tab's count sits on the tab's line.
  EXPECT_TRUE(korv_test::wait_until([&] {
    for (const auto& t : gui.trace())
      if (t.text == "1" && std::abs(t.centre_y() - conditions->centre_y()) < 6 && t.x > conditions->x) return true;
    return false;
  }, 20s)) << read_file(gui.ui_trace_file());
  auto row = gui.wait_for_text("Pump P-101 temperature high", 60s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Unacked", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_alarms_listed");

  // The row selected, its inspector's comment and Acknowledge.
  ASSERT_TRUE(gui.click_at(window, row->centre_x(), row->centre_y()));
  auto comment = gui.click_text(window, "Comment (optional)", 60s);
  ASSERT_TRUE(comment) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"type", "--delay", "40", "checked"}));
  ASSERT_TRUE(gui.click_text(window, "Acknowledge", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"detail\"", "\"service\":\"Call\"", "i=9111", "checked"})) << read_file(log);
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"condition\"", "\"acked\":true"})) << read_file(log);
  EXPECT_TRUE(wait_contains(gui, "Acknowledged")) << read_file(gui.ui_trace_file());

  // Acknowledged and not confirmed: the Confirm form.
  ASSERT_TRUE(gui.click_text(window, "Confirm", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"detail\"", "\"service\":\"Call\"", "i=9113"})) << read_file(log);
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"condition\"", "\"confirmed\":true"})) << read_file(log);
  EXPECT_TRUE(wait_contains(gui, "Confirmed")) << read_file(gui.ui_trace_file());
  // Confirmed, the condition leaves the table, and the header's refresh count with it: the
  // page names one number of retained conditions.
  EXPECT_TRUE(gui.wait_for_text("No retained conditions", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        return trace_contains(gui, "No retained conditions") &&
               trace_contains(gui, "ConditionRefresh done \u00B7 0 retained") &&
               !trace_contains(gui, "ConditionRefresh done \u00B7 1 retained");
      },
      20s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_alarms_confirmed");

  // ConditionRefresh and its notice.
  ASSERT_TRUE(gui.click_text(window, "ConditionRefresh", 60s, "button")) << read_file(gui.ui_trace_file());
  // The notice of the answer: its title beside the button's, and its text.
  EXPECT_TRUE(wait_contains(gui, "RefreshStart, the retained conditions, RefreshEnd")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] {
    for (const auto& t : gui.trace())
      if (t.text == "ConditionRefresh" && t.role != "button") return true;
    return false;
  }, 10s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_alarms_refreshed");
}

// A live plant: Acknowledge opens the prompt, whose typing field has the keys from the first
// frame. Enter on a wrong name sends nothing and leaves the keys with the field, so the right
// name typed right after it, without a pause, and Enter send the Call.
TEST(GuiOpcuaAlarms, ALivePlantAsksForTheSourceNameTypedWithoutAClick) {
  ConnectedPlant plant;
  plant.safety = R"({"live_plant": true})";
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const auto& log = plant.log;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "Alarms & events", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  auto row = gui.wait_for_text("Pump P-101 temperature high", 60s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(window, row->centre_x(), row->centre_y()));
  ASSERT_TRUE(gui.click_text(window, "Acknowledge", 60s, "button")) << read_file(gui.ui_trace_file());

  // The name to type, from the prompt's sentence "… is a live plant. Type {} to confirm."
  std::string name;
  ASSERT_TRUE(korv_test::wait_until([&] {
    for (const auto& t : gui.trace()) {
      const auto from = t.text.find("Type ");
      const auto to = t.text.find(" to confirm.");
      if (from != std::string::npos && to != std::string::npos && to > from + 5) {
        name = t.text.substr(from + 5, to - from - 5);
        return true;
      }
    }
    return false;
  }, 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_alarms_live_prompt");

  ASSERT_TRUE(korv_test::window_keys(gui, window, {"type", "--delay", "40", "nope"}));
  ASSERT_TRUE(gui.wait_for_text("nope", 20s, "field")) << read_file(gui.ui_trace_file());
  // Enter on the wrong name, then at once, as a quick hand does, everything over and the right
  // name: one burst of keys with no delay between them, none of which may go astray.
  ASSERT_TRUE(korv_test::window_keys(
      gui, window, {"key", "--delay", "0", "Return", "ctrl+a", "ctrl", "BackSpace", "type", "--delay", "0", name}));
  ASSERT_TRUE(gui.wait_for_text(name, 20s, "field")) << "the field lost keys after Enter\n"
                                                      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(log_has(log, {"\"service\":\"Call\"", "i=9111"})) << read_file(log);
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"detail\"", "\"service\":\"Call\"", "i=9111"})) << read_file(log);
  EXPECT_TRUE(wait_log(log, {"\"kind\":\"condition\"", "\"acked\":true"})) << read_file(log);
}

}  // namespace
