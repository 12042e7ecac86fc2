// The bench broker with TLS: mosquitto clients and openssl s_client against a test CA, the
// plain listener beside it, and what a plain or silent client on the TLS port gets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "harness/sim_serve.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

struct Tls : ::testing::Test {
  static inline std::unique_ptr<korv_test::TempDir> dir;
  static inline std::unique_ptr<korv_test::SimServe> broker;

  static void openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    auto r = korv_test::run_capture(args, {}, 30s);
    ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  }

  static void SetUpTestSuite() {
    dir = std::make_unique<korv_test::TempDir>("korvel-sim-tls");
    const auto p = [](const char* f) { return (*dir / f).string(); };
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Korvel test CA"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", p("server.key"),
             "-out", p("server.csr"), "-subj", "/CN=localhost"});
    korv_test::write_file(*dir / "san.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    openssl({"x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
             "-out", p("server.pem"), "-days", "2", "-extfile", p("san.ext")});
    korv_test::write_file(*dir / "tls12.cnf",
                          "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\nsystem_default = sys\n"
                          "[sys]\nMaxProtocol = TLSv1.2\n");
    broker = std::make_unique<korv_test::SimServe>(
        std::vector<std::string>{"--tls-cert", p("server.pem"), "--tls-key", p("server.key")});
  }
  static void TearDownTestSuite() {
    broker.reset();
    dir.reset();
  }
  std::string ca() const { return (*dir / "ca.pem").string(); }
};

TEST_F(Tls, MosquittoClientsAtTls13AndTls12) {
  ASSERT_TRUE(broker->ready());
  EXPECT_EQ(broker->url().rfind("mqtts://", 0), 0u) << broker->url();
  const std::string port = std::to_string(broker->port());
  for (auto [version, conf] : {std::pair{"tlsv1.3", std::string()}, std::pair{"tlsv1.2", (*dir / "tls12.cnf").string()}}) {
    korv_test::SpawnOptions env;
    if (!conf.empty()) env.env["OPENSSL_CONF"] = conf;
    const auto out = *dir / (std::string("sub-") + version);
    env.stdout_file = out;
    korv_test::Process sub({"mosquitto_sub", "--cafile", ca(), "-h", "localhost", "-p", port, "-V", "mqttv5",
                            "--tls-version", version, "-t", "tls", "-C", "1"},
                           env);
    std::this_thread::sleep_for(600ms);
    env.stdout_file.reset();
    auto pub = korv_test::run_capture({"mosquitto_pub", "--cafile", ca(), "-h", "localhost", "-p", port, "-V",
                                       "mqttv5", "--tls-version", version, "-t", "tls", "-m", version},
                                      env, 20s);
    EXPECT_EQ(pub.status.code, 0) << pub.err;
    sub.wait_for(10s);
    EXPECT_EQ(korv_test::read_file(out), std::string(version) + "\n");
  }
}

TEST_F(Tls, OpensslSeesTheVersionAndAVerifiedChain) {
  ASSERT_TRUE(broker->ready());
  for (auto [flag, text] : {std::pair{"-tls1_2", "TLSv1.2"}, std::pair{"-tls1_3", "TLSv1.3"}}) {
    auto r = korv_test::run_capture({"openssl", "s_client", "-brief", "-CAfile", ca(), flag, "-connect",
                                     "127.0.0.1:" + std::to_string(broker->port())},
                                    {}, 20s);
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(std::string("Protocol version: ") + text), std::string::npos) << all;
    EXPECT_NE(all.find("Verification: OK"), std::string::npos) << all;
  }
}

TEST_F(Tls, PlainAndSilentClientsOnTheTlsPort) {
  ASSERT_TRUE(broker->ready());
  auto bytes = [&](std::vector<std::string> send, double wait) {
    std::vector<std::string> argv = {"/usr/bin/python3", KORVEL_SOURCE_DIR "/tests/peers/mqtt_broker_bytes.py",
                                     "--port", std::to_string(broker->port()), "--wait", std::to_string(wait)};
    for (auto& s : send) {
      argv.push_back("--send");
      argv.push_back(s);
    }
    return nlohmann::json::parse(korv_test::run_capture(argv, {}, 30s).out);
  };
  auto plain = bytes({"100e00044d5154540502003c00000162"}, 3.0);
  EXPECT_EQ(plain["hex"].get<std::string>().find("20"), std::string::npos) << plain;
  EXPECT_TRUE(plain["closed"].get<bool>());
  auto silent = bytes({}, 13.0);
  EXPECT_EQ(silent["hex"], "");
  EXPECT_TRUE(silent["closed"].get<bool>());
  EXPECT_GT(silent["seconds"].get<double>(), 9.5);
}

TEST_F(Tls, ThePlainListenerServesPlainClients) {
  ASSERT_TRUE(broker->ready());
  ASSERT_NE(broker->plain_port(), broker->port());
  const std::string port = std::to_string(broker->plain_port());
  auto r = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-t", "plain", "-m", "x", "-q", "1"},
                                  {}, 20s);
  EXPECT_EQ(r.status.code, 0) << r.err;
}

}  // namespace
