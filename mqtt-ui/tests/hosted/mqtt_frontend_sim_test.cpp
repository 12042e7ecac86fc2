// Starting the bench broker through the front end's request: once the engine reports the
// bound port, the simulator's connection is saved aimed at it, revealed, its simulator page
// opened, and the engine holds its session.
#include <gtest/gtest.h>

#include "mqtt_app.hpp"
#include "store/samples.hpp"

namespace {

using namespace mqtt_app_test;

TEST(MqttFrontendSim, TheSimulatorsConnectionIsSavedAndOpenedAtTheBoundPort) {
  MqttApp app;
  app.start();
  app.frame();
  // The request is handed to the front end directly, in place of a click on a page, together with
  // the shell's own request queue.
  std::vector<mqtt::ui::MqttUiRequest> list{mqtt::ui::ui_request::StartSimulator{}};
  app.mqtt->handle_ui_requests(app.h.app->requests, list);
  std::uint16_t port = 0;
  // Both conditions are needed: the port is known only once the broker is bound, and the profile
  // aimed at it is saved after that. Each pass reads the port again, so the last value read is the
  // one compared below.
  ASSERT_TRUE(app.frames_until([&] {
    port = app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::uint16_t {
      return m.sim_status ? m.sim_status->address_port : 0;
    });
    return port != 0 && app.mqtt->find_profile("mqsim") != nullptr;
  })) << "the simulator reports its address";
  EXPECT_FALSE(app.mqtt->sim_connect_pending());

  // Read back from disk and not from the model, which shows that the connection was really saved.
  // The app started with no connections, so the file holds exactly this one.
  auto saved = mqtt::ui::read_connections_json(app.connections_file());
  ASSERT_FALSE(saved.error) << *saved.error;
  ASSERT_EQ(saved.profiles.size(), 1u);
  EXPECT_EQ(saved.profiles[0].id, "mqsim");
  EXPECT_EQ(saved.profiles[0].url, "mqtt://localhost:" + std::to_string(port));
  EXPECT_TRUE(saved.profiles[0].sim);

  ASSERT_TRUE(app.frames_until([&] {
    return app.h.app->active_tab && app.h.app->tabs.at(*app.h.app->active_tab).tab.view == "sim";
  }));
  EXPECT_EQ(app.h.app->tabs.at(*app.h.app->active_tab).tab, korv::TabRef::with_connection("sim", "mqsim"));
  std::string url;
  // The page can open before the engine has its session, so an empty url means not yet.
  ASSERT_TRUE(app.frames_until([&] {
    url = app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "mqsim");
      return s ? s->url : std::string();
    });
    return !url.empty();
  })) << "the engine holds a session for mqsim";
  EXPECT_TRUE(url.ends_with(":" + std::to_string(port))) << url;
  app.exit();
}

TEST(MqttFrontendSim, ConnectingTheSavedSimulatorConnectionStartsTheBrokerAndDialsThisRunsPort) {
  MqttApp app;
  // Saved by an earlier run, whose broker had another port.
  mqtt::ui::MqttProfile previous;
  // Starts from the sample profile marked as the simulator, so that just its address has to be
  // made stale.
  for (auto& p : mqtt::ui::sample_mqtt_profiles())
    if (p.sim) previous = p;
  ASSERT_TRUE(previous.sim);
  previous.url = "mqtt://localhost:1";
  mqtt::ui::SocketAddress old_address;
  // The override names the old port too. If either the url or the override were left as saved, the
  // connect would dial port 1 and not this run's broker.
  old_address.ip = std::array<std::uint8_t, 4>{127, 0, 0, 1};
  old_address.port = 1;
  previous.broker_address_override = old_address;
  app.save({previous});
  app.start();
  app.frame();
  app.run_action("connect:" + previous.id);
  std::uint16_t port = 0;
  std::string url;
  ASSERT_TRUE(app.frames_until([&] {
    port = app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::uint16_t {
      return m.sim_status ? m.sim_status->address_port : 0;
    });
    url = app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, previous.id);
      return s ? s->url : std::string();
    });
    // A connected simulator session reports its own status, simulator, and not connected as an
    // ordinary broker's does.
    return port != 0 && app.status(previous.id) == korv::ConnStatus::simulator;
  })) << "connecting it started the bench broker and connected to it: " << url;
  EXPECT_NE(port, 1);
  EXPECT_TRUE(url.ends_with(":" + std::to_string(port))) << url;
  auto saved = mqtt::ui::read_connections_json(app.connections_file());
  ASSERT_EQ(saved.profiles.size(), 1u);
  EXPECT_EQ(saved.profiles[0].url, "mqtt://localhost:" + std::to_string(port)) << "the new port is kept";

  // Connected again while the broker runs: the same port, nothing restarted.
  app.run_action("disconnect:" + previous.id);
  // Waiting for offline first matters: the old status would otherwise satisfy the next wait before
  // the second connect had done anything.
  ASSERT_TRUE(app.frames_until([&] { return app.status(previous.id) == korv::ConnStatus::offline; }));
  app.run_action("connect:" + previous.id);
  ASSERT_TRUE(app.frames_until([&] { return app.status(previous.id) == korv::ConnStatus::simulator; }));
  // The port variable still holds the first broker's port, so an equal value here means the second
  // connect used the broker already running.
  EXPECT_EQ(app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::uint16_t {
    return m.sim_status ? m.sim_status->address_port : 0;
  }), port);
  app.exit();
}

}  // namespace
