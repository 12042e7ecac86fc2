// Hosting the bench simulator: the listeners it binds, its url and status, the version
// message (the bench tool's too), the self-clearing restart fault, and what a client meets at
// its door.
#include <gtest/gtest.h>

#include <asio/ssl.hpp>
#include <fmt/format.h>

#include "harness/sim_serve.hpp"
#include "korv/version.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"
#include "sim/broker/state.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

std::optional<MqttSimStatus> status(EngineProbe& p) {
  return p.shared().read([](const MqttSharedModel& m) { return m.sim_status; });
}

bool started(EngineProbe& p) {
  return p.wait([](const MqttSharedModel& m) { return m.sim_status.has_value(); }, 5s);
}

int port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

}  // namespace

// The broker the engine hosts and the one the bench tool serves announce the same version
// text on $SYS/broker/version: the product's name and the build's version.
TEST(MqttSimHosting, TheHostedBrokerAndTheToolAnnounceOneVersion) {
  EngineProbe probe;
  MqttSimOptions quiet;
  quiet.clients = false;
  quiet.sys_interval_ms = 3'600'000;
  probe.send(cmd::StartSimulator{quiet});
  ASSERT_TRUE(started(probe));
  korv_test::SimServe tool({"--sys-interval-ms", "3600000"});
  ASSERT_TRUE(tool.ready());
  std::vector<std::string> announced;
  for (int port : {port_of(status(probe)->url), tool.port()}) {
    auto sub = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "5", "-t",
                                       "$SYS/broker/version", "-C", "1", "-W", "10"},
                                      {}, 20s);
    announced.push_back(sub.out);
  }
  const std::string build = fmt::format("korvel-sim {}\n", korv::version);
  EXPECT_EQ(announced, (std::vector<std::string>{build, build}));
}

TEST(MqttSimHosting, DefaultBindAndWhatAClientMeets) {
  EngineProbe probe;
  MqttSimOptions quiet;  // the simulated clients would route messages of their own
  quiet.clients = false;
  quiet.sys_interval_ms = 3'600'000;  // no statistics come during the test
  probe.send(cmd::StartSimulator{quiet});
  ASSERT_TRUE(started(probe));
  const MqttSimStatus s = *status(probe);
  ASSERT_TRUE(s.url.starts_with("mqtt://127.0.0.1:")) << s.url;
  const int port = port_of(s.url);
  EXPECT_GT(port, 0);
  EXPECT_TRUE(s.faults.empty());
  EXPECT_TRUE(s.clients.empty());
  EXPECT_EQ(s.routed, 1u);  // the version message

  auto sub = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "5", "-t",
                                     "$SYS/broker/version", "-C", "1", "-W", "10"},
                                    {}, 20s);
  EXPECT_EQ(sub.out, "korvel-sim 0.2.0\n") << sub.err;

  for (bool v5 : {true, false}) {
    const std::string conn = v5 ? "sim5" : "sim3";
    auto config = broker_config(port, conn, v5);
    config.host = "localhost";
    probe.send(cmd::Connect{conn, config});
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
    EXPECT_FALSE(probe.record(conn)->last_error);
  }
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sim_status && m.sim_status->clients.size() == 2; }, 2s));
  const auto clients = status(probe)->clients;
  EXPECT_EQ(clients[0].client_id, "sim3");
  EXPECT_EQ(clients[0].version, "3.1.1");
  EXPECT_EQ(clients[1].client_id, "sim5");
  EXPECT_EQ(clients[1].version, "5.0");
  // The statistics wait their period: nothing but the version message was routed.
  EXPECT_EQ(status(probe)->routed, 1u);

  probe.send(cmd::StopSimulator{});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.sim_status; }, 5s));
  auto again = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "5", "-t", "x"}, {}, 20s);
  EXPECT_NE(again.err.find("Connection refused"), std::string::npos) << again.err;
}

TEST(MqttSimHosting, APortInUseStartsNothing) {
  korv_test::TempDir dir{"mqtt-sim-hosting"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;
  MqttSimOptions o;
  o.bind.port = static_cast<std::uint16_t>(broker.port());
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) {
    for (const auto& l : m.log)
      if (l.text.starts_with("the simulator did not start: ")) return true;
    return false;
  }));
  EXPECT_FALSE(status(probe));
  EXPECT_TRUE(probe.log_has("the simulator did not start: Address already in use"));
  // A running simulator is stopped first, and a failed start leaves none.
  probe.send(cmd::StartSimulator{MqttSimOptions{}});
  ASSERT_TRUE(started(probe));
  probe.send(cmd::StartSimulator{o});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.sim_status; }, 5s));
  MqttSimOptions unresolvable;
  unresolvable.bind.host = "no-such-host.invalid";
  probe.send(cmd::StartSimulator{unresolvable});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) {
    for (const auto& l : m.log)
      if (l.text == "the simulator did not start: could not resolve to any address" && !l.connection) return true;
    return false;
  }));
}

TEST(MqttSimHosting, TlsUrlAndNoVersionMessage) {
  korv_test::TempDir dir{"mqtt-sim-tls"};
  const auto key = dir.path() / "key.pem", cert = dir.path() / "cert.pem";
  auto made = korv_test::run_capture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                                      key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=localhost"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  tls->use_certificate_chain_file(cert.string());
  tls->use_private_key_file(key.string(), asio::ssl::context::pem);
  EngineProbe probe;
  MqttSimOptions o;
  o.tls = tls;
  o.sys_interval_ms = 0;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  const MqttSimStatus s = *status(probe);
  EXPECT_TRUE(s.url.starts_with("mqtts://127.0.0.1:")) << s.url;
  EXPECT_EQ(s.routed, 0u);
  EXPECT_NE(s.plain_port, s.address_port);
  // The TLS listener serves a TLS client, the plain one beside it a plain client; without
  // statistics no $SYS message is retained.
  const std::vector<std::string> tls_args{"--cafile", cert.string(), "--insecure"};
  for (bool over_tls : {true, false}) {
    std::vector<std::string> args{"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(over_tls ? s.address_port : s.plain_port),
                                  "-V", "5", "-t", "$SYS/#", "-C", "1", "-W", "2"};
    if (over_tls) args.insert(args.end(), tls_args.begin(), tls_args.end());
    auto sub = korv_test::run_capture(args, {}, 20s);
    EXPECT_EQ(sub.status.code, 27) << over_tls << " " << sub.err;
    EXPECT_NE(sub.err.find("Timed out"), std::string::npos) << over_tls << " " << sub.err;
  }
}

TEST(MqttSimHosting, FaultsAndTheirEngineSide) {
  EngineProbe probe;
  probe.send(cmd::SetSimFault{4, true});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) {
    for (const auto& l : m.log)
      if (l.text == "the simulator is not running" && !l.connection) return true;
    return false;
  }));
  MqttSimOptions o;
  o.restart_delay_ms = 1800;
  o.clients = false;  // their status changes would write it again
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  const auto generation = probe.shared().generation();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(probe.shared().generation(), generation);  // an unchanged status is not written again
  probe.send(cmd::SetSimFault{0, true});
  probe.send(cmd::SetSimFault{4, true});
  const auto on = std::chrono::steady_clock::now();
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sim_status && m.sim_status->faults == std::vector<std::uint8_t>{0, 4}; }, 2s));
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sim_status && m.sim_status->faults == std::vector<std::uint8_t>{0}; }, 4s));
  const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - on).count();
  EXPECT_GE(lasted, 1500);
  EXPECT_LE(lasted, 2600);
  probe.send(cmd::SetSimFault{0, false});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sim_status && m.sim_status->faults.empty(); }, 2s));
  probe.send(cmd::StopSimulator{});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.sim_status; }, 2s));
  // Stopped while the restart fault runs: the clearing task ends by itself.
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  probe.send(cmd::SetSimFault{4, true});
  probe.send(cmd::StopSimulator{});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.sim_status; }, 2s));
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(status(probe));
}

namespace {

std::string last_payload(EngineProbe& p, const std::string& conn, const std::string& topic) {
  auto r = p.record(conn);
  if (!r) return {};
  auto it = r->topics.find(topic);
  if (it == r->topics.end() || !it->second.last) return {};
  return std::string(it->second.last->payload.begin(), it->second.last->payload.end());
}

}  // namespace

TEST(MqttSimHosting, TheStatisticsComeEveryPeriod) {
  EngineProbe probe;
  MqttSimOptions o;
  o.clients = false;
  o.sys_interval_ms = 200;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  auto config = broker_config(status(probe)->address_port, "sys", true);
  config.subscriptions.push_back(SubRequest{"$SYS/broker/#", SubOptions{}, std::nullopt});
  probe.send(cmd::Connect{"sys", config});
  // A cycle after this session connected counts it, the retained version and the messages so far.
  EXPECT_TRUE(probe.wait_record("sys", [&](auto&) { return last_payload(probe, "sys", "$SYS/broker/clients/connected") == "1"; }));
  EXPECT_TRUE(probe.wait_record("sys", [&](auto&) { return last_payload(probe, "sys", "$SYS/broker/retained messages/count") == "1"; }));
  EXPECT_TRUE(probe.wait_record("sys", [&](auto&) { return last_payload(probe, "sys", "$SYS/broker/messages/routed") != ""; }));
}

TEST(MqttSimHosting, AnEngineSessionGetsWhatIsPublished) {
  EngineProbe probe;
  probe.send(cmd::StartSimulator{MqttSimOptions{}});
  ASSERT_TRUE(started(probe));
  const int port = status(probe)->address_port;
  for (bool v5 : {true, false}) {
    const std::string conn = v5 ? "sub5" : "sub3";
    auto config = broker_config(port, conn, v5);
    for (std::string filter : {"bench/#", "$SYS/broker/version"}) {
      SubOptions o;
      o.qos = QoS::AtLeastOnce;
      config.subscriptions.push_back(SubRequest{filter, o, std::nullopt});
    }
    probe.send(cmd::Connect{conn, config});
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) {
      if (!phase_is(r, PhaseTag::Connected) || r.subscription_rows.size() != 2) return false;
      for (const auto& s : r.subscription_rows)
        if (s.state != SubscriptionState::Granted) return false;
      return true;
    })) << conn;
    // The hosting's retained version message comes with the subscription.
    EXPECT_TRUE(probe.wait_record(conn, [&](auto&) { return last_payload(probe, conn, "$SYS/broker/version") == "korvel-sim 0.2.0"; }));
  }
  // From an outside client, and from one engine session to the others.
  auto pub = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "mqttv311", "-q", "1", "-t",
                                     "bench/outside", "-m", "from mosquitto_pub"},
                                    {}, 20s);
  ASSERT_EQ(pub.status.code, 0) << pub.err;
  probe.send(cmd::Publish{"sub5", text_message("bench/inside", "from an engine session", 2), 7});
  for (std::string conn : {"sub5", "sub3"}) {
    EXPECT_TRUE(probe.wait_record(conn, [&](auto&) { return last_payload(probe, conn, "bench/outside") == "from mosquitto_pub"; })) << conn;
    EXPECT_TRUE(probe.wait_record(conn, [&](auto&) { return last_payload(probe, conn, "bench/inside") == "from an engine session"; })) << conn;
  }
  EXPECT_TRUE(probe.wait_record("sub5", [](auto& r) {
    const PublishRow* row = publish_row(r, 7);
    return row && row->outcome.kind == OutcomeKind::Acknowledged;
  }));
}

TEST(MqttSimHosting, SlowConsumerHoldsTheEngineSessionsAcks) {
  EngineProbe probe;
  MqttSimOptions o;
  o.sys_interval_ms = 0;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  const int port = status(probe)->address_port;
  auto config = broker_config(port, "slow", true);
  SubOptions so;
  so.qos = QoS::AtLeastOnce;
  config.subscriptions.push_back(SubRequest{"slow/#", so, std::nullopt});
  probe.send(cmd::Connect{"slow", config});
  ASSERT_TRUE(probe.wait_record("slow", [](auto& r) { return phase_is(r, PhaseTag::Connected) && r.subscription_rows.size() == 1; }));
  probe.send(cmd::SetSimFault{3, true});
  ASSERT_TRUE(probe.wait_record("slow", [](auto& r) { return r.acks_held; }));
  auto client_inflight = [&](std::uint64_t n) {
    return probe.wait([n](const MqttSharedModel& m) {
      if (!m.sim_status) return false;
      for (const auto& c : m.sim_status->clients)
        if (c.client_id == "slow") return c.inflight == n;
      return false;
    }, 5s);
  };
  for (int i = 0; i < 3; ++i) {
    auto pub = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-q", "1", "-t",
                                       "slow/t", "-m", std::to_string(i)},
                                      {}, 20s);
    ASSERT_EQ(pub.status.code, 0) << pub.err;
  }
  // Delivered but never acknowledged: the broker keeps them in flight.
  EXPECT_TRUE(probe.wait_record("slow", [&](auto&) { return last_payload(probe, "slow", "slow/t") == "2"; }));
  EXPECT_TRUE(client_inflight(3));
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sim_status && m.sim_status->faults == std::vector<std::uint8_t>{3}; }, 2s));
  probe.send(cmd::SetSimFault{3, false});
  EXPECT_TRUE(probe.wait_record("slow", [](auto& r) { return !r.acks_held; }));
  EXPECT_TRUE(client_inflight(0));
}

TEST(MqttSimHosting, TheSimulatedClientsComeAndTheKillSwitchReachesTheNode) {
  EngineProbe probe;
  MqttSimOptions o;
  o.interval_scale = 0.01;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  auto clients_are = [&](bool with_edge) {
    return probe.wait([with_edge](const MqttSharedModel& m) {
      if (!m.sim_status) return false;
      std::vector<std::string> rows;
      for (const auto& c : m.sim_status->clients) rows.push_back(c.client_id + " " + c.version + " " + c.role);
      std::vector<std::string> want{"json-pub-1 3.1.1 JSON publisher", "json-pub-2 5.0 JSON publisher"};
      if (with_edge) want.insert(want.begin(), "bench-edge 5.0 Sparkplug edge node");
      return rows == want && m.sim_status->edge_online == with_edge;
    }, 5s);
  };
  ASSERT_TRUE(clients_are(true));
  EXPECT_EQ(status(probe)->edge_bdseq, 0u);
  probe.send(cmd::SetSimFault{1, true});
  EXPECT_TRUE(clients_are(false));
  probe.send(cmd::SetSimFault{1, false});
  EXPECT_TRUE(clients_are(true));
  EXPECT_EQ(status(probe)->edge_bdseq, 1u);
  probe.send(cmd::StopSimulator{});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.sim_status; }, 5s));
}

// The simulator's edge node killed: a session that saw the births has its devices dead with the
// node, at the NDEATH's time and from it; one that came after the births knows the node died
// and the devices it never saw born stay unknown (the edge node sends no DDEATH).
TEST(MqttSimHosting, DevicesDieWithTheirNodeOnlyWhereTheirBirthWasSeen) {
  EngineProbe probe;
  MqttSimOptions o;
  o.interval_scale = 0.01;
  o.sys_interval_ms = 0;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  const int port = status(probe)->address_port;
  auto subscribed = [&](const std::string& id) {
    auto c = broker_config(port, id, true);
    SubOptions so;
    so.qos = QoS::AtMostOnce;
    c.subscriptions.push_back(SubRequest{"spBv1.0/#", so, std::nullopt});
    return c;
  };
  // The node dies and is born again while "seen" listens.
  probe.send(cmd::SetSimFault{1, true});
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sim_status && !m.sim_status->edge_online; }, 5s));
  probe.send(cmd::Connect{"seen", subscribed("seen")});
  ASSERT_TRUE(probe.wait_record("seen", [](auto& r) { return r.subscription_rows.size() == 1 &&
                                                           r.subscription_rows[0].state == SubscriptionState::Granted; }));
  probe.send(cmd::SetSimFault{1, false});
  auto devices_online = [](const MqttSessionRecord& r) {
    const auto* n = find_sparkplug_node(r.sparkplug, "Bench", "bench-edge");
    return n && n->online && n->devices.size() == 2 && n->devices.at("pump-sim").online && n->devices.at("tank-sim").online;
  };
  ASSERT_TRUE(probe.wait_record("seen", devices_online, 10s));
  // "late" comes after the births and hears of the devices through their data only.
  probe.send(cmd::Connect{"late", subscribed("late")});
  ASSERT_TRUE(probe.wait_record("late", [](const MqttSessionRecord& r) {
    const auto* n = find_sparkplug_node(r.sparkplug, "Bench", "bench-edge");
    return n && n->devices.size() == 2;
  }, 10s));

  probe.send(cmd::SetSimFault{1, true});
  auto node_dead = [](const MqttSessionRecord& r) {
    const auto* n = find_sparkplug_node(r.sparkplug, "Bench", "bench-edge");
    return n && sparkplug_life(*n) == SparkplugLife::Dead;
  };
  ASSERT_TRUE(probe.wait_record("seen", node_dead, 10s));
  ASSERT_TRUE(probe.wait_record("late", node_dead, 10s));
  const auto seen = *find_sparkplug_node(probe.record("seen")->sparkplug, "Bench", "bench-edge");
  const auto late = *find_sparkplug_node(probe.record("late")->sparkplug, "Bench", "bench-edge");
  for (const char* device : {"pump-sim", "tank-sim"}) {
    SCOPED_TRACE(device);
    const SparkplugDevice& d = seen.devices.at(device);
    EXPECT_EQ(sparkplug_life(d), SparkplugLife::Dead);
    EXPECT_TRUE(d.died_with_node);
    EXPECT_EQ(d.died_ms, seen.died_ms) << "the NDEATH's time";
    const SparkplugDevice& u = late.devices.at(device);
    EXPECT_EQ(sparkplug_life(u), SparkplugLife::Unknown) << "its birth was never seen";
    EXPECT_FALSE(u.died_ms);
  }
}

// The slow-consumer fault holds the acknowledgements of the sessions that name the simulator
// ("localhost" at its port), not of a session to another broker; a session to the simulator
// opened while the fault is on holds them from its first packet.
TEST(MqttSimHosting, SlowConsumerReachesOnlyTheSessionsOfTheSimulator) {
  korv_test::TempDir dir("mqtt-sim-hosting-slow");
  korv_test::Mosquitto other(dir.path());
  ASSERT_TRUE(other.ready());
  EngineProbe probe;
  MqttSimOptions o;
  o.sys_interval_ms = 0;
  o.clients = false;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  const int port = status(probe)->address_port;
  auto to_sim = broker_config(port, "by-name", true);
  to_sim.host = "localhost";
  probe.send(cmd::Connect{"sim", to_sim});
  probe.send(cmd::Connect{"other", broker_config(other.port(), "elsewhere", true)});
  for (const char* conn : {"sim", "other"})
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Connected); })) << conn;
  probe.send(cmd::SetSimFault{3, true});
  EXPECT_TRUE(probe.wait_record("sim", [](auto& r) { return r.acks_held; }));
  // A retained QoS 1 message waits for the later session's subscription: it arrives with the
  // SUBACK, before any command, and its PUBACK is held all the same.
  auto pub = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-q", "1", "-r", "-t",
                                     "slow/kept", "-m", "kept"},
                                    {}, 20s);
  ASSERT_EQ(pub.status.code, 0) << pub.err;
  auto later = to_sim;
  later.client_id = "later";
  SubOptions so;
  so.qos = QoS::AtLeastOnce;
  later.subscriptions.push_back(SubRequest{"slow/#", so, std::nullopt});
  probe.send(cmd::Connect{"later", later});
  EXPECT_TRUE(probe.wait_record("later", [](auto& r) { return phase_is(r, PhaseTag::Connected) && r.acks_held; }));
  // The simulator is named byte for byte: "127.1" reaches the same listener, resolved, and is
  // not taken for it.
  auto by_number = to_sim;
  by_number.host = "127.1";
  by_number.client_id = "by-number";
  probe.send(cmd::Connect{"number", by_number});
  ASSERT_TRUE(probe.wait_record("number", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  EXPECT_TRUE(probe.wait_record("later", [](auto& r) { return r.topics.count("slow/kept") == 1; }));
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) {
    if (!m.sim_status) return false;
    for (const auto& c : m.sim_status->clients)
      if (c.client_id == "later") return c.inflight == 1;
    return false;
  }, 5s));
  EXPECT_EQ(probe.record("later")->inbound_in_flight, 1u);
  // The engine takes its commands in order: once the later session runs, the other one has
  // long had any HoldAcks it was going to get.
  EXPECT_FALSE(probe.record("other")->acks_held);
  EXPECT_FALSE(probe.record("number")->acks_held);
  probe.send(cmd::SetSimFault{3, false});
  EXPECT_TRUE(probe.wait_record("sim", [](auto& r) { return !r.acks_held; }));
  EXPECT_TRUE(probe.wait_record("later", [](auto& r) { return !r.acks_held; }));
  EXPECT_FALSE(probe.record("other")->acks_held);
}

TEST(MqttSimHosting, QueueDropsOfAnAbsentSessionAreCountedAndLogged) {
  EngineProbe probe;
  MqttSimOptions o;
  o.clients = false;
  o.sys_interval_ms = 0;
  o.session_queue_bytes = 4096;
  probe.send(cmd::StartSimulator{o});
  ASSERT_TRUE(started(probe));
  const std::string port = std::to_string(port_of(status(probe)->url));
  // A session that subscribes at QoS 1, leaves and stays for five minutes.
  auto away = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-V", "5", "-i", "away", "-c", "-x", "300",
                                      "-q", "1", "-t", "q/t", "-E"},
                                     {}, 20s);
  ASSERT_EQ(away.status.code, 0) << away.err;
  // Ten messages of a 1,000-byte payload, each counted at what its entry takes, against 4,096:
  // the newest that fit stay, the rest go.
  sim::QueuedMessage entry;
  entry.publish.topic = "q/t";
  entry.payload = std::make_shared<const Bytes>(1000, 'a');
  const std::uint64_t cost = entry.bytes();
  ASSERT_GT(cost, 1003u);
  const std::uint64_t kept = 4096 / cost, dropped = 10 - kept;
  for (int i = 0; i < 10; ++i) {
    auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-V", "5", "-q", "1", "-t", "q/t", "-m", std::string(1000, 'a' + i)}, {}, 20s);
    ASSERT_EQ(r.status.code, 0) << r.err;
  }
  ASSERT_TRUE(probe.wait([&](const MqttSharedModel& m) { return m.sim_status && m.sim_status->queue_drops == dropped; }, 10s));
  EXPECT_EQ(status(probe)->queued_bytes, kept * cost);
  // One line per status cycle that saw drops; the last one has the totals.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& l : probe.log())
          if (l.text.starts_with("the simulator dropped ") &&
              l.text.ends_with(fmt::format(" queued messages, the oldest first, to keep its queue limits ({} bytes queued, "
                                           "{} dropped in all)",
                                           kept * cost, dropped)))
            return true;
        return false;
      },
      10s));
}
