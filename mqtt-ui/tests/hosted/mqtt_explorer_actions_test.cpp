// The explorer's actions on an MQTT connection in the headless shell: "disconnect"
// against mosquitto (its log and a will watcher as the judges), "delete" with the test's own
// gnome-keyring (connections.json read by Python's json, the secrets by secret-tool) including
// a save that fails, and "discover" inside a network namespace of its own, where brokers listen
// on the standard ports beside the simulator.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "korv_test/program.hpp"
#include "korv_test/keyring_session.hpp"
#include "korv/read_file.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
namespace fs = std::filesystem;

// The profile's will and the watcher's subscription both take the topic from here. If they
// differed, the watcher would hear nothing even when the broker did publish the will.
constexpr const char* will_topic = "bench/will/e2e";

TEST(MqttExplorerActions, DisconnectIsNormalAndTheWillIsNotPublished) {
  MqttApp app;
  // The broker's directory lies under app.dir, so app is declared first, and the broker object is
  // destroyed before it.
  korv_test::Mosquitto broker(app.dir / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto profile = broker_profile("e2e", "e2e", broker.port(), "korvel-e2e");
  mqtt::ui::Will will;
  will.topic = will_topic;
  will.payload = "gone";
  profile.will = will;
  app.save({profile});
  app.start();
  app.frame();
  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  // Proves that the broker holds a will for this session. Without it, the silence checked at the
  // end would show nothing about the disconnect.
  ASSERT_TRUE(broker.wait_log("Will message specified")) << broker.log();

  korv_test::SpawnOptions quiet;
  quiet.stdout_file = app.dir / "will.out";
  // A second, independent client subscribes to the will topic. -v prints the topic with the
  // payload, and -W 2 ends the process after two seconds, so its output file is finished without a
  // kill.
  korv_test::Process watcher({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-i",
                              "korvel-will-watch", "-t", will_topic, "-v", "-W", "2"},
                             quiet);
  // The subscription must be in force before the disconnect starts. A will published earlier than
  // that would go unseen, and the empty output would pass for the wrong reason.
  ASSERT_TRUE(broker.wait_log("Sending SUBACK to korvel-will-watch")) << broker.log();

  // Actions are strings of a verb, a colon and the connection's id, here the profile saved as
  // "e2e".
  app.run_action("disconnect:e2e");
  EXPECT_TRUE(broker.wait_log("Received DISCONNECT from korvel-e2e")) << broker.log();
  ASSERT_TRUE(app.frames_until([&] { return app.toast_title() == "e2e disconnected"; }));
  // Reason code 0x00 is what makes an MQTT 5 broker discard the will; code 0x04 would ask it to
  // publish the will even on a clean disconnect. The bytes C2 B7 are the middle dot in UTF-8.
  EXPECT_EQ(app.h.app->toast_slot->detail,
            "DISCONNECT 0x00 Normal disconnection \xC2\xB7 the will is not published");
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::offline; }));

  // The file is read only after the watcher has ended, so nothing it heard can still be on its
  // way. Ten seconds leave ample room over the two of -W.
  const auto ended = watcher.wait_for(std::chrono::seconds(10));
  ASSERT_TRUE(ended) << "mosquitto_sub -W 2 ends by itself";
  std::string heard;
  if (auto text = korv::read_whole_file(app.dir / "will.out")) heard = *text;
  EXPECT_EQ(heard, "") << "the broker published the will";
  // A second witness from the broker's side: `heard` also stays empty when the output file cannot
  // be read, while this line looks at what the broker sent.
  EXPECT_EQ(broker.log().find("Sending PUBLISH to korvel-will-watch"), std::string::npos) << broker.log();
  app.exit();
}

// Whether connections.json, read by Python's json, lists `id`.
bool listed_in_file(const fs::path& file, const std::string& id) {
  // The path and the id travel as arguments rather than inside the script, so they need no
  // quoting. A missing file or broken JSON makes Python exit with an error, which the check on the
  // exit code reports.
  const auto r = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import json, sys\nprint(any(c.get('id') == sys.argv[2] for c in json.load(open(sys.argv[1]))['connections']))",
       file.string(), id});
  EXPECT_EQ(r.status.code, 0) << r.err;
  return r.out == "True\n";
}

// Looks up the same service and username pair that the test stores under, for example
// mqtt/e2e/password. secret-tool prints nothing for a secret that does not exist, so an empty
// result means it is gone.
std::string saved_password(const std::string& id) {
  return korv_test::secret_tool({"lookup", "service", "com.hollowmere.korvel", "username", "mqtt/" + id + "/password"}).out;
}

// The same connection is deleted twice: first while the save is blocked, which must leave
// everything as it was, then with the way free. The order matters, since the second delete uses up
// the connection.
TEST(MqttExplorerActions, DeleteRemovesTheConnectionAndItsSecretsOnlyOnceSaved) {
  if (korv_test::checked_in_child(true)) return;
  korv_test::Keyring keyring;
  ASSERT_TRUE(korv_test::keyring_on_bus(keyring));
  MqttApp app;
  const auto passwords = app.dir / "passwd";
  // -c creates the password file and -b takes the password from the command line, so no prompt
  // waits for input.
  const auto made = korv_test::run_capture({"mosquitto_passwd", "-c", "-b", passwords.string(), "korv-ops", "s3cret"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  // Anonymous clients are refused, so reaching "connected" later proves that the program fetched
  // the password from the keyring and sent it.
  korv_test::Mosquitto broker(app.dir / "broker", "allow_anonymous false\npassword_file " + passwords.string() + "\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto profile = broker_profile("e2e", "e2e", broker.port(), "korvel-e2e");
  profile.identity = mqtt::ui::Username{"korv-ops"};
  // The second connection is never opened. It is there to show that the delete takes one entry out
  // of the file and not the whole list.
  app.save({profile, broker_profile("other", "other", broker.port(), "korvel-other")});
  // printf adds no newline, so the stored secret is exactly s3cret; a trailing newline would be
  // part of the password and the broker would refuse it.
  const auto stored = korv_test::run_capture({"sh", "-c",
                                              "printf s3cret | secret-tool store --label=x service com.hollowmere.korvel "
                                              "username mqtt/e2e/password"});
  ASSERT_EQ(stored.status.code, 0) << stored.err;
  app.start([]() -> korv::SecretBackend& { return korv_test::program_secrets(); });
  app.frame();
  ASSERT_TRUE(app.mqtt->connect_profile("e2e"));
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; }, 20s)) << broker.log();

  // The save cannot replace the file: nothing else changes.
  fs::create_directories(app.dir / "korvel" / "mqtt" / "connections.json.tmp" / "held");
  // With a non-empty directory at connections.json.tmp, no file can be written under that name or
  // renamed over it, so the save fails at its temporary file.
  app.run_action("delete:e2e");
  ASSERT_TRUE(app.frames_until([&] { return app.toast_title() == "Not deleted"; }));
  EXPECT_FALSE(app.h.app->toast_slot->detail.empty());
  // Nothing can be waited for when nothing should happen, so a few more frames give a late removal
  // or disconnect time to show before the checks.
  app.frames_for(300ms);
  EXPECT_TRUE(app.mqtt->find_profile("e2e"));
  EXPECT_TRUE(listed_in_file(app.connections_file(), "e2e"));
  EXPECT_EQ(app.status("e2e"), korv::ConnStatus::connected);
  EXPECT_EQ(saved_password("e2e"), "s3cret") << "the secret stays with a connection that stays";

  // Clearing the obstacle is the one change between the two attempts, so the different outcome
  // comes from the save alone.
  fs::remove_all(app.dir / "korvel" / "mqtt" / "connections.json.tmp");
  app.run_action("delete:e2e");
  ASSERT_TRUE(app.frames_until([&] { return app.toast_title() == "e2e deleted"; }));
  EXPECT_FALSE(app.mqtt->find_profile("e2e"));
  EXPECT_FALSE(listed_in_file(app.connections_file(), "e2e"));
  EXPECT_TRUE(listed_in_file(app.connections_file(), "other"));
  // The secret is polled for, not checked once, because it may go after the toast shows. Each poll
  // runs secret-tool again.
  ASSERT_TRUE(app.frames_until([&] { return saved_password("e2e").empty(); }, 20s)) << saved_password("e2e");
  EXPECT_TRUE(broker.wait_log("Received DISCONNECT from korvel-e2e")) << broker.log();
  app.exit();
}

constexpr const char* netns_variable = "KORVEL_DISCOVER_NETNS_CHILD";

// The outer half: this test again inside a fresh network namespace where mosquitto listens on
// 127.0.0.1:1883 and 127.0.0.1:8883; false in the child, which runs the body.
bool checked_in_network_namespace() {
  // The outer run sets this variable for its child, so the child runs the body instead of opening
  // namespaces without end.
  if (std::getenv(netns_variable) != nullptr) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  std::vector<std::string> argv = {"unshare", "--net"};
  // An ordinary user may not create a network namespace directly. This option adds a user
  // namespace in which the caller counts as root.
  if (::geteuid() != 0) argv.push_back("--map-root-user");
  argv.insert(argv.end(), {"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/netns_case.py",
                           "--no-multicast", "--mosquitto", "1883", "--mosquitto", "8883", "--",
                           korv_test::self_path(), "--gtest_filter=" + test});
  korv_test::SpawnOptions options;
  options.env = {{netns_variable, "1"}};
  const auto r = korv_test::run_capture(argv, options, std::chrono::seconds(120));
  // Only a failure reported by unshare itself counts as a missing namespace. A test failing inside
  // falls through to the checks below with its output.
  if (r.status.code != 0 && r.err.starts_with("unshare:")) {
    ADD_FAILURE() << "no network namespace here: " << r.err;
    return true;
  }
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.out << r.err;
  // An exit code of 0 is not enough: gtest also exits with 0 when the filter matches no test or
  // the test was skipped, and then it reports 0 tests passed.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  return true;
}

TEST(MqttExplorerActions, DiscoverProbesThisComputerAndTheSimulator) {
  if (checked_in_network_namespace()) return;
  MqttApp app;
  app.start();
  app.frame();
  // The simulator must be up before the search starts, since the expected list holds its address.
  // Its port is known only at run time, and 0 stands for not running yet.
  app.run_action("sim");
  std::uint16_t sim_port = 0;
  ASSERT_TRUE(app.frames_until([&] {
    sim_port = app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::uint16_t {
      return m.sim_status ? m.sim_status->address_port : 0;
    });
    return sim_port != 0;
  }));

  app.run_action("discover");
  ASSERT_TRUE(app.mqtt->dialog());
  // Stops the test here if another dialog is open, because std::get on the wrong alternative would
  // throw.
  ASSERT_EQ(app.mqtt->dialog()->index(), 4u) << "the discover dialog";
  // What the probes found, read from the dialog's discovery as the dialog reads it.
  auto& d = std::get<mqtt::ui::DiscoverDialogState>(*app.mqtt->dialog());
  std::vector<mqtt::engine::DiscoveredBroker> brokers;
  bool probes_done = false;
  // No frame is drawn during this wait, so the dialog does not take events from the channel while
  // the test is collecting them.
  ASSERT_TRUE(korv_test::wait_until([&] {
    while (auto event = d.discovery.events->try_receive()) {
      if (auto* f = std::get_if<mqtt::engine::discovery::Found>(&*event)) brokers.push_back(f->broker);
      if (std::holds_alternative<mqtt::engine::discovery::ProbesDone>(*event)) probes_done = true;
    }
    return probes_done;
  }, std::chrono::seconds(10)));
  using enum mqtt::engine::BrokerSource;
  // The probes may finish in any order, so both lists are sorted before they are compared. Full
  // equality also rejects extras: the simulator listed a second time as ThisComputer would make
  // four entries instead of three.
  std::vector<std::pair<std::string, mqtt::engine::BrokerSource>> seen;
  for (const auto& b : brokers) seen.emplace_back(mqtt::engine::discovered_broker_url(b), b.source);
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<std::string, mqtt::engine::BrokerSource>> want{
      {"mqtt://127.0.0.1:1883", ThisComputer}, {"mqtts://127.0.0.1:8883", ThisComputer},
      {fmt::format("mqtt://127.0.0.1:{}", sim_port), Simulator}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);
  ASSERT_TRUE(d.simulator_address);
  EXPECT_TRUE(d.simulator_address->ends_with(fmt::format(":{}", sim_port))) << *d.simulator_address;
  app.exit();
}

}  // namespace
