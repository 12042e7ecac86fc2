// The rebirth dialog and a Sparkplug metric command against the bench simulator the front
// end starts, in the headless shell: what mosquitto_sub receives, read by
// sparkplug-payload, and the lines that follow the NCMD, the NBIRTH and the DBIRTHs.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv_test/mosquitto.hpp"
#include "mqtt_dialogs_app.hpp"
#include "actions/open_publish.hpp"
#include "actions/ui_request.hpp"

namespace {

using namespace mqtt_app_test;
using mqtt_ui_test::click_last;
using nlohmann::json;
namespace fs = std::filesystem;

// The app with its simulator running and the session "mqsim" connected to it. Tests talk to the
// simulator's port directly with mosquitto_sub, so they need no broker of their own.
struct Bench {
  MqttApp app;
  std::uint16_t port = 0;

  Bench() {
    app.start();
    app.frame();
    std::vector<mqtt::ui::MqttUiRequest> list{mqtt::ui::ui_request::StartSimulator{}};
    app.mqtt->handle_ui_requests(app.h.app->requests, list);
    // Each pass stores the port anew, so describe and the tests see the last one read. The wait
    // ends only when the port is known, the session is connected and the edge node with both
    // devices has been seen. A timeout here does not stop a test, which is why each one checks the
    // port again.
    EXPECT_TRUE(app.frames_until([&] {
      port = app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::uint16_t {
        return m.sim_status ? m.sim_status->address_port : 0;
      });
      return port != 0 && korv::is_connected(app.status("mqsim")) && node_known();
    }, std::chrono::seconds(20)))
        << "the simulator runs and its edge node is born: " << describe();
  }
  // Text for failure messages: how far the start got, with each node, its device count and the
  // subscriptions of the session.
  std::string describe() const {
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      std::string out = fmt::format("port {} status {}", port, static_cast<int>(app.status("mqsim")));
      if (const auto* s = mqtt::engine::find_session_by_id(m.sessions, "mqsim")) {
        for (const auto& [key, node] : s->sparkplug.nodes)
          out += fmt::format("; {}/{} online {} devices {}", key.first, key.second, node.online, node.devices.size());
        for (const auto& r : s->subscription_rows) out += "; sub " + r.filter;
      }
      return out;
    });
  }
  // The session knows the edge node and its two devices (and, with `dead`, saw it die).
  bool node_known(bool dead = false) const {
    // False also while the session or the node does not exist yet, so it can be polled from the
    // start. For a dead node, being offline is not enough: a time of death must have been recorded
    // too.
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "mqsim");
      if (!s) return false;
      const auto* node = mqtt::engine::find_sparkplug_node(s->sparkplug, "Bench", "bench-edge");
      return node && node->devices.size() == 2 && (!dead || (!node->online && node->died_ms));
    });
  }
  // mosquitto_sub on the simulator for one message of `topic`, printing QoS, RETAIN and hex.
  korv_test::Process take_one(const std::string& topic, const fs::path& out) {
    korv_test::SpawnOptions to_file;
    to_file.stdout_file = out;
    korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", topic, "-C", "1", "-F",
                            "%q %r %x"},
                           to_file);
    // Drawing frames instead of sleeping keeps the app working while the subscriber connects.
    app.frames_for(std::chrono::milliseconds(800));  // it subscribes
    return sub;
  }
  // Takes one payload as hex and gives it back as JSON. The script reads a list, so the payload
  // goes in as a list of one and the first result is taken. The file is overwritten by each call.
  json decoded(const std::string& hex) {
    const fs::path file = app.dir / "payloads.json";
    std::ofstream(file) << json::array({hex}).dump();
    const auto r = korv_test::run_capture(
        {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_table.js", "decode", file.string()});
    EXPECT_EQ(r.status.code, 0) << r.err;
    return json::parse(r.out).at(0);
  }
  void open_rebirth() {
    std::vector<mqtt::ui::MqttUiRequest> list{mqtt::ui::ui_request::OpenRebirthDialog{"mqsim", "bench-edge", std::nullopt}};
    app.mqtt->handle_ui_requests(app.h.app->requests, list);
    ASSERT_TRUE(app.mqtt->dialog() && std::holds_alternative<mqtt::ui::RebirthDialogState>(*app.mqtt->dialog()));
  }
  // Returns as soon as the text shows, so a long limit costs time only when the text is missing. A
  // check that a text does not appear takes the whole limit.
  bool painted(std::string_view part, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return app.frames_until([&] { return mqtt_ui_test::painted_holding(part); }, limit);
  }
};

// "{q} {r} {hex}" of the line mosquitto_sub printed.
std::vector<std::string> fields_of(const std::string& line) {
  // "0 0 0a1b\n" is cut at the blanks after the first and second 0, and what remains, without its
  // newline, is the third field "0a1b". An empty file still gives one empty field, so callers
  // check for three before they index.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t sp = line.find(' '); sp != std::string::npos; sp = line.find(' ', start)) {
    out.push_back(line.substr(start, sp - start));
    start = sp + 1;
  }
  std::string last = line.substr(start);
  std::erase(last, '\n');
  out.push_back(last);
  return out;
}

TEST(MqttDialogsSparkplug, RebirthOfTheBenchEdgeNode) {
  Bench bench;
  ASSERT_NE(bench.port, 0);
  const fs::path out = bench.app.dir / "ncmd.out";
  // Subscribed before the dialog is even opened, so that the NCMD cannot go out unseen.
  korv_test::Process sub = bench.take_one("spBv1.0/Bench/NCMD/bench-edge", out);
  bench.open_rebirth();
  ASSERT_TRUE(click_last(bench.app, "Send NCMD"));
  ASSERT_TRUE(sub.wait_for(std::chrono::seconds(10))) << "mosquitto_sub took the NCMD";
  const auto f = fields_of(korv_test::read_file(out));
  ASSERT_EQ(f.size(), 3u) << korv_test::read_file(out);
  EXPECT_EQ(f[0], "0");
  EXPECT_EQ(f[1], "0");
  const json payload = bench.decoded(f[2]);
  ASSERT_EQ(payload.at("metrics").size(), 1u) << payload.dump();
  const json& metric = payload.at("metrics").at(0);
  EXPECT_EQ(metric.at("name"), "Node Control/Rebirth");
  EXPECT_EQ(metric.at("type"), "Boolean");
  EXPECT_EQ(metric.at("value"), true);
  // The metric and the payload around it carry one and the same time.
  EXPECT_EQ(metric.at("timestamp"), payload.at("timestamp"));

  EXPECT_TRUE(bench.painted("NCMD sent \u00b7 QoS 0, so MQTT acknowledges nothing"));
  // The text is cut before the bdSeq number, and the checks below leave out the milliseconds,
  // because both can differ between runs.
  EXPECT_TRUE(bench.painted("NBIRTH seq 0 \u00b7 bdSeq "));
  EXPECT_TRUE(mqtt_ui_test::painted_holding(" \u00b7 3 metrics, "));
  EXPECT_TRUE(mqtt_ui_test::painted_holding(" ms after the command"));
  EXPECT_TRUE(bench.painted("DBIRTH \u00d7 2 (pump-sim, tank-sim) \u00b7 names and aliases again"));
  // Settled by the births, not by the wait for an answer that never came.
  EXPECT_TRUE(bench.painted("Done"));
  EXPECT_FALSE(mqtt_ui_test::painted_holding("No NBIRTH"));
  bench.app.exit();
}

TEST(MqttDialogsSparkplug, ADeadNodeDoesNotAnswer) {
  Bench bench;
  ASSERT_NE(bench.port, 0);
  bench.app.mqtt->send(mqtt::engine::cmd::SetSimFault{1, true});
  // The fault is only sent off above; the session learns of the death later. The dialog must be
  // opened after that, or it would show a living node.
  ASSERT_TRUE(bench.app.frames_until([&] { return bench.node_known(true); })) << "the edge node's death is seen: " << bench.describe();
  bench.open_rebirth();
  EXPECT_TRUE(bench.painted("bench-edge is dead:"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("nobody will answer the NCMD."));
  ASSERT_TRUE(click_last(bench.app, "Send NCMD"));
  // This draws frames for the full three seconds without finding the text. The next check allows
  // four more, so the line has to appear between about 3 s and 7 s after the click, around the
  // dialog's limit of 4 s.
  EXPECT_FALSE(bench.painted("No NBIRTH: the edge node did not answer", std::chrono::milliseconds(3000)))
      << "not before 4 s";
  EXPECT_TRUE(bench.painted("No NBIRTH: the edge node did not answer", std::chrono::seconds(4)));
  EXPECT_TRUE(bench.painted("Done", std::chrono::seconds(2)));
  bench.app.exit();
}

TEST(MqttDialogsSparkplug, AMetricCommandToADevice) {
  Bench bench;
  ASSERT_NE(bench.port, 0);
  const std::string topic = "spBv1.0/Bench/DCMD/bench-edge/pump-sim";
  const fs::path out = bench.app.dir / "dcmd.out";
  // The device's birth seen, after a rebirth the session asks for.
  bench.open_rebirth();
  ASSERT_TRUE(click_last(bench.app, "Send NCMD"));
  // The publish form is expected to open on a metric from the device's birth, so the test waits
  // until pump-sim is known with at least one metric.
  ASSERT_TRUE(bench.app.frames_until([&] {
    return bench.app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "mqsim");
      const auto* node = s ? mqtt::engine::find_sparkplug_node(s->sparkplug, "Bench", "bench-edge") : nullptr;
      if (!node) return false;
      const auto pump = node->devices.find("pump-sim");
      return pump != node->devices.end() && !pump->second.metrics.empty();
    });
  })) << bench.describe();
  // The rebirth has to be over before the subscriber starts and the publish dialog takes the place
  // of this one.
  ASSERT_TRUE(bench.painted("Done"));
  korv_test::Process sub = bench.take_one(topic, out);
  std::vector<mqtt::ui::MqttUiRequest> list{mqtt::ui::ui_request::OpenPublishDialog{mqtt::ui::OpenPublish{"mqsim", topic, std::nullopt}}};
  bench.app.mqtt->handle_ui_requests(bench.app.h.app->requests, list);
  ASSERT_TRUE(bench.app.mqtt->dialog() && std::holds_alternative<mqtt::ui::PublishDialogState>(*bench.app.mqtt->dialog()));
  auto& state = std::get<mqtt::ui::PublishDialogState>(*bench.app.mqtt->dialog());
  // The DCMD topic is what makes the dialog offer a metric; without one the lines below would read
  // an empty optional.
  ASSERT_TRUE(state.metric);
  // The form opens on the device's first birth metric, its datatype and its latest value.
  EXPECT_EQ(state.metric->name, "speed");
  // 9 is the Sparkplug datatype Float, the name the decoded payload shows further down.
  EXPECT_EQ(state.metric->datatype, 9u);
  const double opened = std::strtod(state.metric->value.c_str(), nullptr);
  // The simulated speed moves, so a range is checked. Text that is not a number becomes 0 in
  // strtod and falls outside it.
  EXPECT_TRUE(opened > 1400 && opened < 1560) << state.metric->value;
  // Written again although just checked: the checks above let the test go on when they fail, and
  // the command should be the same either way.
  state.metric->name = "speed";
  state.metric->datatype = 9;
  state.metric->value = "1500";
  ASSERT_TRUE(click_last(bench.app, "Publish"));
  ASSERT_TRUE(sub.wait_for(std::chrono::seconds(10))) << "mosquitto_sub took the DCMD";
  const auto f = fields_of(korv_test::read_file(out));
  ASSERT_EQ(f.size(), 3u) << korv_test::read_file(out);
  EXPECT_EQ(f[1], "0") << "not retained";
  const json payload = bench.decoded(f[2]);
  ASSERT_EQ(payload.at("metrics").size(), 1u) << payload.dump();
  const json& metric = payload.at("metrics").at(0);
  EXPECT_EQ(metric.at("name"), "speed");
  EXPECT_EQ(metric.at("type"), "Float");
  EXPECT_EQ(metric.at("value"), 1500);
  // The decoder may leave a missing field out or give it as null, and both count as absent, here
  // for the alias and below for the sequence number.
  EXPECT_FALSE(metric.contains("alias") && !metric.at("alias").is_null()) << payload.dump();
  EXPECT_FALSE(payload.contains("seq") && !payload.at("seq").is_null()) << payload.dump();
  bench.app.exit();
}

// A device whose birth declares a Double and a UInt64, against mosquitto: the command form
// offers the metric's own datatype by name beside its four, and what it sends carries it.
TEST(MqttDialogsSparkplug, TheCommandFormOffersTheMetricsBirthType) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  const fs::path files = app.dir / "payloads";
  // The script writes the birth payloads into the folder as files, which mosquitto_pub then sends
  // byte for byte.
  const auto made = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_payloads.js", files.string(), "commands"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  app.save({broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e")});
  app.start();
  ASSERT_TRUE(app.mqtt->connect_profile("e2e"));
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  // With QoS 1 mosquitto_pub waits for the broker's acknowledgement before it exits, so the births
  // reach the broker in the order of the calls.
  const auto pub = [&](const std::string& topic, const fs::path& file) {
    const auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1", "-t", topic, "-f", file.string()});
    EXPECT_EQ(r.status.code, 0) << r.err;
  };
  // The node's birth goes first, because a device belongs to a node that has been born.
  pub("spBv1.0/Plant/NBIRTH/edge2", files / "cmd_nbirth.bin");
  pub("spBv1.0/Plant/DBIRTH/edge2/meter", files / "cmd_dbirth.bin");
  ASSERT_TRUE(app.frames_until([&] {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      const auto* node = s ? mqtt::engine::find_sparkplug_node(s->sparkplug, "Plant", "edge2") : nullptr;
      // Without a node the iterator is an empty one that may not be compared with anything. The
      // return tests node first, so in that case it is never touched.
      const auto meter = node ? node->devices.find("meter") : decltype(node->devices.end()){};
      return node && meter != node->devices.end() && meter->second.metrics.size() == 2;
    });
  })) << broker.log();

  const std::string topic = "spBv1.0/Plant/DCMD/edge2/meter";
  const fs::path out = app.dir / "dcmd.out";
  korv_test::SpawnOptions to_file;
  to_file.stdout_file = out;
  korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic, "-C", "1",
                          "-F", "%x", "-i", "watcher"},
                         to_file);
  // The fixed client id makes the subscription recognisable in the broker's log, so the test waits
  // for the real event and not for a set time.
  ASSERT_TRUE(broker.wait_log("watcher 0 " + topic)) << broker.log();
  std::vector<mqtt::ui::MqttUiRequest> list{mqtt::ui::ui_request::OpenPublishDialog{mqtt::ui::OpenPublish{"e2e", topic, std::nullopt}}};
  app.mqtt->handle_ui_requests(app.h.app->requests, list);
  ASSERT_TRUE(app.mqtt->dialog() && std::holds_alternative<mqtt::ui::PublishDialogState>(*app.mqtt->dialog()));
  // Looks the metric up at each call, because the clicks in between draw frames in which the
  // dialog can change its state. It relies on the check below that a metric is there.
  const auto metric = [&]() -> mqtt::ui::PublishMetric& { return *std::get<mqtt::ui::PublishDialogState>(*app.mqtt->dialog()).metric; };
  ASSERT_TRUE(std::get<mqtt::ui::PublishDialogState>(*app.mqtt->dialog()).metric);
  EXPECT_EQ(metric().name, "flow");
  EXPECT_EQ(metric().datatype, 10u) << "Double, as born";
  // The segment names it; Float and back to Double by a click, as a user does.
  ASSERT_TRUE(click_last(app, "Float"));
  EXPECT_EQ(metric().datatype, 9u);
  // After the change to Float the birth type must still be on offer; a click on a label that is
  // not painted returns false. 10 is the Sparkplug datatype Double.
  ASSERT_TRUE(click_last(app, "Double")) << "offered by name";
  EXPECT_EQ(metric().datatype, 10u);
  // 13.25 has an exact binary form, so the decoded value can be compared without a tolerance.
  metric().value = "13.25";
  ASSERT_TRUE(click_last(app, "Publish"));
  ASSERT_TRUE(sub.wait_for(std::chrono::seconds(10))) << "mosquitto_sub took the DCMD";
  // Only the hex was asked for in the format, so removing the newline leaves the payload ready for
  // the decoder.
  std::string hex = korv_test::read_file(out);
  std::erase(hex, '\n');
  const fs::path decoded_file = app.dir / "payloads.json";
  std::ofstream(decoded_file) << json::array({hex}).dump();
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_table.js", "decode", decoded_file.string()});
  ASSERT_EQ(r.status.code, 0) << r.err;
  const json payload = json::parse(r.out).at(0);
  ASSERT_EQ(payload.at("metrics").size(), 1u) << payload.dump();
  EXPECT_EQ(payload.at("metrics").at(0).at("name"), "flow");
  EXPECT_EQ(payload.at("metrics").at(0).at("type"), "Double");
  EXPECT_EQ(payload.at("metrics").at(0).at("value"), 13.25);
  app.exit();
}

}  // namespace
