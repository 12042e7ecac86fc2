// The topics page's inspector on Sparkplug B topics in the headless shell, with payload
// files written by node's sparkplug-payload and published through mosquitto: the metric table
// resolved through the birth with a topic map's unit, the gateway lag and chart bar, the dead
// device's notice and a retained command's notice.
#include <gtest/gtest.h>

#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "views/page_state.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
using mqtt::ui::PageKind;
using mqtt::ui::TopicsPageState;

// The same text is published to, selected on the page and named in the topic map's entry, so the
// unit is found only while all three agree.
constexpr const char* ddata = "spBv1.0/plant/DDATA/gw1/pump-1";
constexpr const char* dcmd = "spBv1.0/plant/DCMD/gw1/pump-1";

TEST(MqttTopicsSparkplug, MetricTableLagNoticesAndTheRetainedCommand) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  const auto files = app.dir / "payloads";
  write_sparkplug_payloads(files, "topics");
  if (HasFatalFailure()) return;
  const auto pub = [&](const std::string& topic, const char* file, bool retain = false) {
    publish_file(broker.port(), topic, files / file, retain);
  };
  // False both while the session is not in the model yet and while the topic has not arrived, so
  // it can be polled from the first frame on.
  const auto seen = [&](const std::string& topic) {
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      return s && s->topics.contains(topic);
    });
  };

  auto profile = broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e");
  // The retained command below is published while the subscription already stands. An MQTT 5
  // broker clears the retain flag on such a delivery unless the subscription asks to keep it, and
  // the notice depends on the flag.
  profile.subs[0].rap = true;
  app.save({profile});
  app.start();
  mqtt::ui::MqttTopicMap map;
  map.name = "pumps";
  map.title = "pumps";
  map.current.entries.push_back({ddata, "temp_room", std::nullopt, "pump_temp", "\u00b0C"});
  map.saved = map.current;
  app.mqtt->topic_maps().push_back(map);
  app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::topics, "e2e")});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  // Births go out before the data, because the data's metric is shown under the name that the
  // birth gave its alias.
  pub("spBv1.0/plant/NBIRTH/gw1", "pump_nbirth.bin");
  pub("spBv1.0/plant/DBIRTH/gw1/pump-1", "pump_dbirth.bin");
  pub(ddata, "pump_ddata.bin");
  ASSERT_TRUE(app.frames_until([&] { return seen(ddata); })) << broker.log();

  // A reference to the live page state: assigning selected later moves the selection without a
  // click.
  auto& state = std::get<TopicsPageState>(app.mqtt->page_state("e2e", PageKind::topics));
  state.selected = ddata;
  // Moves the shell's clock to real time, so that the chart's last two minutes cover payloads that
  // have just arrived.
  app.h.wall = real_now_ms();
  app.frames_for(200ms);
  EXPECT_TRUE(app.shown("temp_room"));
  EXPECT_TRUE(app.shown("Float"));
  EXPECT_TRUE(app.shown("22.25 \u00b0C")) << "the value with the topic map's unit";
  EXPECT_TRUE(app.shown("1")) << "the alias";
  EXPECT_TRUE(painted_holding("35 ms \u00b7 payload timestamp \u2212 metric timestamp (the source read)"));
  EXPECT_TRUE(app.shown("last 2 min \u00b7 temp_room as published"));

  pub("spBv1.0/plant/DDEATH/gw1/pump-1", "pump_ddeath.bin");
  // The DDATA topic is still selected here, so the death has to show on a topic that did not
  // itself receive it.
  ASSERT_TRUE(app.frames_until([&] { return painted_holding("pump-1 is dead."); })) << "the notice on the DDATA topic";

  // The one publish with retain set; the retained notice and its clear button rest on it.
  pub(dcmd, "pump_dcmd.bin", true);
  ASSERT_TRUE(app.frames_until([&] { return seen(dcmd); }));
  state.selected = dcmd;
  app.frames_for(200ms);
  EXPECT_TRUE(painted_holding("Retained command."));
  EXPECT_TRUE(app.shown("Clear retained\u2026"));
  EXPECT_TRUE(painted_holding("setpoint = -18.0 for pump-1"));
  app.exit();
}

}  // namespace
