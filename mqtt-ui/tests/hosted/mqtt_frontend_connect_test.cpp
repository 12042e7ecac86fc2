// The MQTT front end in the headless shell against mosquitto: opening a saved
// connection's page connects it once with its saved settings, the registry reports it
// connected, and the connections file is only read.
#include <gtest/gtest.h>

#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;

TEST(MqttFrontendConnect, PagesConnectOnceAsSavedAndTheFileIsOnlyRead) {
  MqttApp app;
  // The broker gets its own folder inside the app's test folder, and the port it reports goes into
  // both profiles below, so they can only be saved once it is ready.
  korv_test::Mosquitto broker(app.dir / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto v311 = broker_profile("v311", "Old broker", broker.port(), "korvel-v311");
  v311.version = mqtt::MqttVersion::V311;
  // Session expiry is an MQTT 5 property with no place in a 3.1.1 CONNECT, so this profile leaves
  // it unset.
  v311.session_expiry_s.reset();
  app.save({broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e"), v311});
  // Taken after save and before start, so a write by the running app shows up as another sum when
  // the file is hashed again after exit.
  const std::string file_sum = app.sha256(app.connections_file());
  app.start();
  app.frame();
  EXPECT_EQ(app.front->default_view("e2e"), korv::TabRef::with_connection("session", "e2e"));
  EXPECT_EQ(app.status("e2e"), korv::ConnStatus::offline);
  // Only the id is filled in. The same entry is asked about three times: before connecting
  // (false), while connected (true) and after the disconnect, when the topics it received still
  // make it browsable.
  korv::ConnectionEntry entry;
  entry.id = "e2e";
  EXPECT_FALSE(app.front->can_browse(entry));

  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  // In mosquitto's log p5 is MQTT 5, c1 a clean start and k60 a keep-alive of 60 seconds; p2
  // further down is MQTT 3.1.1.
  EXPECT_TRUE(broker.wait_log("as korvel-e2e (p5, c1, k60)")) << broker.log();
  EXPECT_TRUE(app.frames_until([&] { return app.shown("CONNECT \xE2\x86\x92 CONNACK"); }, 5s)) << "the session page";
  const auto& tab = app.h.app->tabs.at(*app.h.app->active_tab).tab;
  EXPECT_EQ(tab, korv::TabRef::with_connection("session", "e2e"));
  EXPECT_TRUE(app.front->can_browse(entry)) << "connected";
  EXPECT_TRUE(app.frames_until([&] {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      return s && !s->topics.empty();
    });
  })) << "the $SYS topics arrive";

  app.h.app->queue(action::OpenConnection{"v311"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("v311") == korv::ConnStatus::connected; })) << broker.log();
  EXPECT_TRUE(broker.wait_log("as korvel-v311 (p2,")) << broker.log();

  // A disconnect with the page still open does not connect again.
  app.h.app->queue(action::OpenConnection{"e2e"});
  // Runs the queued open first, so the session's page is the active one when the disconnect is
  // sent.
  app.frame();
  app.mqtt->send(mqtt::engine::cmd::Disconnect{"e2e", false});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::offline; })) << broker.log();
  app.frames_for(1500ms);
  EXPECT_EQ(app.status("e2e"), korv::ConnStatus::offline);
  // The log covers the whole run, so one match rules out a reconnect after the disconnect as well
  // as a second connect when the page was opened again.
  EXPECT_EQ(count_of(broker.log(), "as korvel-e2e (p5"), 1u) << broker.log();
  EXPECT_TRUE(app.front->can_browse(entry)) << "a closed session that holds topics";

  app.exit();
  EXPECT_EQ(app.sha256(app.connections_file()), file_sum);
}

}  // namespace
