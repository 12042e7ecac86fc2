// The Sparkplug page in the headless shell over mosquitto, fed payload files written by
// node's sparkplug-payload: the group header with Rebirth and Packets, the rows of the primary
// host, the edge node and its device, and the device's inspector with its lag, metrics, data
// set, aliases note and sequence history.
#include "mqtt_sparkplug_page.hpp"

#include "views/sparkplug/sparkplug_model.hpp"

namespace {

using namespace mqtt_sparkplug_test;

TEST(MqttSparkplugLive, HeaderRowsAndTheDeviceInspector) {
  SparkplugPage page;
  page.start();
  page.born();
  page.hide_side_panel();
  page.settle();
  auto& app = page.app;
  EXPECT_TRUE(painted_with("Group Bench   1 edge node \u00b7 1 device \u00b7 primary host scada"));
  EXPECT_EQ(fill_under("Rebirth edge1\u2026"), vantry::kit_theme()[vantry::Role::accent]) << "primary on a bench connection";
  EXPECT_TRUE(app.shown("Packets"));

  EXPECT_TRUE(row_has("scada", "Online"));
  EXPECT_TRUE(row_has("scada", "Primary host"));
  EXPECT_TRUE(app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
    const auto rows = mqtt::ui::sparkplug_rows(s->sparkplug);
    return mqtt::ui::sparkplug_cell(rows[0], 5, *s, 0).text == "STATE retained";
  }));
  EXPECT_TRUE(painted_with("STATE retain")) << "elided to its 92-pt column";
  EXPECT_TRUE(row_has("edge1", "Edge node"));
  EXPECT_EQ(grid_cell("edge1", "bdSeq"), "3");
  EXPECT_EQ(grid_cell("edge1", "seq"), "4");
  EXPECT_TRUE(row_has("   pump-1", "Device"));
  EXPECT_EQ(grid_cell("   pump-1", "metrics"), "3");
  EXPECT_EQ(grid_cell("   pump-1", "msg/min"), "3");
  EXPECT_EQ(page.state().selected, "edge1") << "the first edge node by default";

  ASSERT_TRUE(app.click("   pump-1"));
  page.settle();
  EXPECT_EQ(page.state().selected, "pump-1");
  EXPECT_TRUE(app.shown("spBv1.0/Bench/DDATA/edge1/pump-1"));
  EXPECT_TRUE(app.shown("\u25cf Online"));
  EXPECT_TRUE(std::ranges::count(row_texts("Lag"), "35 ms \u00b7 the source read \u2192 DDATA published") == 1);
  const auto temp = row_texts("temp_room");
  EXPECT_EQ(temp, (std::vector<std::string>{"temp_room", "1", "Float", "21.5", "22.25"}));
  EXPECT_TRUE(painted_with("DataSet 2 columns \u00d7 2 rows"));
  EXPECT_TRUE(app.shown("a \u00b7 Int32"));
  EXPECT_TRUE(app.shown("b \u00b7 String"));
  EXPECT_TRUE(painted_with("Aliases. DDATA carries alias 1 and no name; temp_room comes from the DBIRTH at"));
  EXPECT_EQ(history_seqs(), (std::vector<std::string>{"4", "3", "2", "1", "0"}));
  app.exit();
}

// Edge nodes of two groups on one broker: the header names both groups, and its Rebirth
// button follows the selected row to the other group's node and asks that group's node.
TEST(MqttSparkplugLive, TwoGroupsInTheHeaderAndRebirthFollowsTheSelection) {
  SparkplugPage page;
  page.start();
  page.born();
  page.pub("spBv1.0/Plant/NBIRTH/edgeC", "bench_nbirth");
  page.hide_side_panel();
  page.settle();
  auto& app = page.app;
  EXPECT_TRUE(painted_with("Groups Bench, Plant   2 edge nodes \u00b7 1 device \u00b7 primary host scada"));
  EXPECT_TRUE(app.shown("Rebirth edge1\u2026")) << "the first edge node, selected by default";
  ASSERT_TRUE(app.click("edgeC"));
  page.settle();
  EXPECT_EQ(page.state().selected, "edgeC");
  EXPECT_FALSE(painted_with("Rebirth edge1")) << "the header follows the selection";
  ASSERT_TRUE(app.click("Rebirth edgeC\u2026"));
  ASSERT_TRUE(app.frames_until([&] { return app.mqtt->dialog().has_value(); }));
  const auto* rebirth = std::get_if<mqtt::ui::RebirthDialogState>(&*app.mqtt->dialog());
  ASSERT_NE(rebirth, nullptr);
  EXPECT_EQ(rebirth->group, "Plant");
  EXPECT_EQ(rebirth->node, "edgeC");
  app.exit();
}

TEST(MqttSparkplugLive, ReadOnlyOffersNoRebirthAndLiveWarns) {
  {
    SparkplugPage page;
    page.start(mqtt::ui::SafetyLevel::read_only);
    page.born();
    page.settle();
    EXPECT_TRUE(page.app.shown("Packets"));
    EXPECT_FALSE(painted_with("Rebirth edge1")) << "neither in the header nor in the inspector";
    page.app.exit();
  }
  SparkplugPage page;
  page.start(mqtt::ui::SafetyLevel::live);
  page.born();
  page.settle();
  EXPECT_EQ(fill_under("Rebirth edge1\u2026"), vantry::kit_theme()[vantry::Role::danger]);
  page.app.exit();
}

}  // namespace
