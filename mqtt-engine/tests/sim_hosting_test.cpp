// Hosting the bench simulator: the listeners it binds, its url and status, the version
// message, the self-clearing restart fault, and what a client meets at its door.
#include <gtest/gtest.h>

#include <asio/ssl.hpp>

#include "harness/engine_probe.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/temp_dir.hpp"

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

TEST(MqttSimHosting, DefaultBindAndWhatAClientMeets) {
  EngineProbe probe;
  probe.send(cmd::StartSimulator{MqttSimOptions{}});
  ASSERT_TRUE(started(probe));
  const MqttSimStatus s = *status(probe);
  ASSERT_TRUE(s.url.starts_with("mqtt://127.0.0.1:")) << s.url;
  const int port = port_of(s.url);
  EXPECT_GT(port, 0);
  EXPECT_TRUE(s.faults.empty());
  EXPECT_TRUE(s.clients.empty());
  EXPECT_EQ(s.routed, 1u);  // the version message

  auto sub = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "5", "-t", "x"}, {}, 20s);
  EXPECT_NE(sub.err.find("Connection error: Server unavailable"), std::string::npos) << sub.err;

  for (bool v5 : {true, false}) {
    const std::string conn = v5 ? "sim5" : "sim3";
    auto config = broker_config(port, conn, v5);
    config.host = "localhost";
    probe.send(cmd::Connect{conn, config});
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    EXPECT_EQ(probe.record(conn)->last_error->text, v5 ? "CONNACK 0x88 Server unavailable" : "CONNACK 0x03 Server unavailable");
  }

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
  // The TLS listener answers a TLS client with its refusal too.
  auto sub = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port_of(s.url)), "-V", "5", "-t", "x",
                                     "--cafile", cert.string(), "--insecure"},
                                    {}, 20s);
  EXPECT_NE(sub.err.find("Server unavailable"), std::string::npos) << sub.err;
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
