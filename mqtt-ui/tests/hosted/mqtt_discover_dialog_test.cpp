// The Discover MQTT brokers dialog in the headless shell, each case inside a network
// namespace of its own (tests/peers/netns_case.py): mosquitto on 127.0.0.1:1883 announced over
// mDNS as "Line B broker", a saved connection to localhost:1883, and nothing at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include "mqtt_dialogs_app.hpp"
#include "korv_test/keyring_session.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"

namespace {

using namespace mqtt_app_test;
using mqtt_ui_test::click_last;
using mqtt_ui_test::painted_holding;

constexpr const char* netns_variable = "KORVEL_DISCOVER_DIALOG_NETNS_CHILD";
constexpr const char* announced = "Line B broker|_mqtt._tcp.local.|1883|lineb.local.|127.0.0.1|version=3.1.1";

// The outer half: this test again inside a fresh network namespace set up with `setup`; false
// in the child, which runs the body. Skipped, with the system's words, where no namespace can
// be made.
bool in_namespace(std::vector<std::string> setup) {
  if (std::getenv(netns_variable) != nullptr) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv = {"unshare", "--net"};
  if (::geteuid() != 0) argv.push_back("--map-root-user");
  argv.insert(argv.end(), {"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/netns_case.py"});
  argv.insert(argv.end(), setup.begin(), setup.end());
  argv.insert(argv.end(), {"--", korv_test::self_path(),
                           "--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name()});
  korv_test::SpawnOptions options;
  options.env = {{netns_variable, "1"}};
  const auto r = korv_test::run_capture(argv, options, std::chrono::seconds(120));
  if (r.status.code != 0 && r.err.starts_with("unshare:")) {
    [&] { GTEST_SKIP() << "no network namespace here: " << r.err; }();
    return true;
  }
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  return true;
}

// Starts the host, runs the discovery action and draws until both parts of the search ended.
bool searched(MqttApp& app) {
  app.start();
  app.frame();
  app.run_action("discover");
  const bool ended = app.frames_until([&] {
    const auto* d = app.mqtt->dialog() ? std::get_if<mqtt::ui::DiscoverDialogState>(&*app.mqtt->dialog()) : nullptr;
    return d && d->mdns_done && d->probe_done;
  }, 15s);
  app.frame();
  return ended;
}

TEST(MqttDiscoverDialog, TheAnnouncedBrokerIsOneRowAndStartsANewConnection) {
  if (in_namespace({"--mosquitto", "1883", "--announce", announced})) return;
  MqttApp app;
  ASSERT_TRUE(searched(app));
  const auto& d = std::get<mqtt::ui::DiscoverDialogState>(*app.mqtt->dialog());
  std::size_t on_1883 = 0;
  for (const auto& b : d.discovery.brokers) on_1883 += b.port == 1883;
  EXPECT_EQ(on_1883, 1u) << "the mDNS answer and the probe merged";
  EXPECT_TRUE(app.shown("Line B broker"));
  EXPECT_TRUE(painted_holding(" \u00b7 mDNS"));
  EXPECT_TRUE(painted_holding(":1883"));
  EXPECT_TRUE(painted_holding("version=3.1.1"));
  // The namespace has no mDNS resolver: the announced name does not resolve, its address does.
  EXPECT_TRUE(painted_holding("lineb.local does not resolve on this computer: the address mDNS gave is used"));
  EXPECT_TRUE(painted_holding("mqtt://127.0.0.1:1883"));
  ASSERT_TRUE(click_last(app, "New connection\u2026"));
  ASSERT_TRUE(app.mqtt->dialog());
  const auto* form = std::get_if<mqtt::ui::MqttConnectionForm>(&*app.mqtt->dialog());
  ASSERT_NE(form, nullptr) << "the form replaces the dialog";
  EXPECT_EQ(form->texts.name, "Line B broker");
  EXPECT_EQ(form->texts.url, "mqtt://127.0.0.1:1883") << "the address discovery resolved";
  EXPECT_EQ(form->version, mqtt::MqttVersion::V311);
  app.frame();
  EXPECT_TRUE(painted_holding("Broker URL")) << "on its Broker section";
  app.exit();
}

TEST(MqttDiscoverDialog, ASavedBrokerOffersOpen) {
  if (in_namespace({"--no-multicast", "--mosquitto", "1883"})) return;
  MqttApp app;
  auto local = broker_profile("local", "Local broker", 1883, "korvel-local");
  local.url = "mqtt://localhost:1883";
  app.save({local});
  ASSERT_TRUE(searched(app));
  EXPECT_TRUE(painted_holding("saved as Local broker"));
  ASSERT_TRUE(click_last(app, "Open"));
  EXPECT_FALSE(app.mqtt->dialog());
  const auto session_tab = mqtt::ui::mqtt_page_key(mqtt::ui::PageKind::session, "local");
  EXPECT_TRUE(app.frames_until([&] {
    const auto& shell = *app.h.app;
    return shell.active_tab && *shell.active_tab < shell.tabs.size() && shell.tabs[*shell.active_tab].tab == session_tab;
  }, 5s)) << "its Session page opens";
  app.exit();
}

TEST(MqttDiscoverDialog, NothingAnswers) {
  if (in_namespace({"--no-multicast"})) return;
  MqttApp app;
  ASSERT_TRUE(searched(app));
  EXPECT_TRUE(painted_holding("No MQTT broker answered"));
  EXPECT_TRUE(painted_holding("Searched _mqtt._tcp, _secure-mqtt._tcp and ports 1883, 8883 on this computer."));
  app.exit();
}

}  // namespace
