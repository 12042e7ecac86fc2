// The bench broker against mosquitto_pub and mosquitto_sub, both protocol versions.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "harness/sim_serve.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::SimServe;

struct Clients : ::testing::Test {
  std::unique_ptr<SimServe> broker;
  korv_test::TempDir dir{"korvel-sim-clients"};
  int next_out = 0;

  void start(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) {
    broker = std::make_unique<SimServe>(std::move(args), std::move(env));
    ASSERT_TRUE(broker->ready());
  }
  std::vector<std::string> with_port(std::string tool, std::vector<std::string> args) {
    std::vector<std::string> argv = {std::move(tool), "-h", "127.0.0.1", "-p", std::to_string(broker->port())};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  korv_test::RunResult pub(std::vector<std::string> args) {
    return korv_test::run_capture(with_port("mosquitto_pub", std::move(args)), {}, 20s);
  }
  korv_test::RunResult sub(std::vector<std::string> args, std::chrono::milliseconds timeout = 20s) {
    return korv_test::run_capture(with_port("mosquitto_sub", std::move(args)), {}, timeout);
  }
  // A subscriber in the background; its output is read after it ends.
  struct Background {
    korv_test::Process process;
    std::filesystem::path out;
    std::string wait(std::chrono::milliseconds timeout = 20s) {
      process.wait_for(timeout);
      process.stop();
      return korv_test::read_file(out);
    }
  };
  Background sub_bg(std::vector<std::string> args) {
    Background b;
    b.out = dir / ("sub" + std::to_string(next_out++) + ".out");
    korv_test::SpawnOptions o;
    o.stdout_file = b.out;
    b.process = korv_test::Process(with_port("mosquitto_sub", std::move(args)), o);
    // Until its SUBSCRIBE has been taken.
    std::this_thread::sleep_for(400ms);
    return b;
  }
};

TEST_F(Clients, QosFlowsAtBothVersions) {
  start();
  for (std::string v : {"mqttv311", "mqttv5"}) {
    auto q1 = pub({"-V", v, "-t", "f/1", "-m", "x", "-q", "1", "-d"});
    EXPECT_EQ(q1.status.code, 0);
    EXPECT_NE(q1.out.find("received PUBACK"), std::string::npos) << q1.out;
    auto q2 = pub({"-V", v, "-t", "f/2", "-m", "x", "-q", "2", "-d"});
    EXPECT_NE(q2.out.find("received PUBREC"), std::string::npos) << q2.out;
    EXPECT_NE(q2.out.find("sending PUBREL"), std::string::npos);
    EXPECT_NE(q2.out.find("received PUBCOMP"), std::string::npos);
  }
  EXPECT_NE(pub({"-V", "mqttv5", "-t", "none", "-m", "x", "-q", "1", "-d"}).out.find("received PUBACK (Mid: 1, RC:16)"),
            std::string::npos);
  auto waiting = sub_bg({"-V", "mqttv5", "-t", "some/#", "-C", "3", "-q", "2", "-F", "%q %p"});
  EXPECT_NE(pub({"-V", "mqttv5", "-t", "some/x", "-m", "a", "-q", "1", "-d"}).out.find("received PUBACK (Mid: 1, RC:0)"),
            std::string::npos);
  pub({"-V", "mqttv311", "-t", "some/x", "-m", "b", "-q", "2"});
  pub({"-V", "mqttv5", "-t", "some/x", "-m", "c", "-q", "0"});
  EXPECT_EQ(waiting.wait(), "1 a\n2 b\n0 c\n");
}

TEST_F(Clients, RetainedMessagesAndTheirClearing) {
  start();
  ASSERT_EQ(pub({"-t", "r/1", "-m", "keep", "-r", "-q", "1"}).status.code, 0);
  EXPECT_EQ(sub({"-t", "r/1", "-q", "1", "-C", "1", "-F", "%r %q %p"}).out, "1 1 keep\n");
  EXPECT_EQ(sub({"-t", "r/1", "-q", "0", "-C", "1", "-F", "%r %q %p"}).out, "1 0 keep\n");
  pub({"-t", "r/1", "-r", "-n"});
  EXPECT_EQ(sub({"-t", "r/#", "--retained-only", "-W", "2", "-F", "%t"}).out, "");
}

TEST_F(Clients, RetainAsPublished) {
  start();
  auto kept = sub_bg({"-V", "mqttv5", "-t", "rap", "--retain-as-published", "-C", "1", "-F", "%r"});
  auto cleared = sub_bg({"-V", "mqttv5", "-t", "rap", "-C", "1", "-F", "%r"});
  pub({"-V", "mqttv5", "-t", "rap", "-m", "x", "-r"});
  EXPECT_EQ(kept.wait(), "1\n");
  EXPECT_EQ(cleared.wait(), "0\n");
}

TEST_F(Clients, MessageExpiryCountsDown) {
  start();
  pub({"-V", "mqttv5", "-t", "exp", "-m", "x", "-r", "-D", "publish", "message-expiry-interval", "10"});
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(sub({"-V", "mqttv5", "-t", "exp", "-C", "1", "-F", "%E"}).out, "6\n");
}

TEST_F(Clients, ForwardedPropertiesAndOutboundAliases) {
  start();
  auto props = sub_bg({"-V", "mqttv5", "-t", "p", "-C", "1", "-F", "%P %C %F %R"});
  pub({"-V", "mqttv5", "-t", "p", "-m", "{}", "-D", "publish", "user-property", "src", "plc", "-D", "publish",
       "content-type", "application/json", "-D", "publish", "payload-format-indicator", "1", "-D", "publish",
       "response-topic", "f/r"});
  EXPECT_EQ(props.wait(), "src:plc application/json 1 f/r\n");
  auto alias = sub_bg({"-V", "mqttv5", "-t", "a/1", "-D", "connect", "topic-alias-maximum", "10", "-C", "1", "-F", "%A %t"});
  pub({"-V", "mqttv5", "-t", "a/1", "-m", "x"});
  EXPECT_EQ(alias.wait(), "1 a/1\n");
}

TEST_F(Clients, PersistentSessionsReceiveWhatCameWhileAway) {
  start();
  struct Case {
    std::vector<std::string> session;
    std::string version;
  };
  for (const auto& k : {Case{{"-c", "-i", "keep1"}, "mqttv311"}, Case{{"-c", "-x", "60", "-i", "keep5"}, "mqttv5"}}) {
    std::vector<std::string> first = {"-V", k.version, "-t", "away", "-q", "1", "-W", "1"};
    first.insert(first.end(), k.session.begin(), k.session.end());
    sub(first);
    pub({"-V", k.version, "-t", "away", "-m", "while-away-" + k.version, "-q", "1"});
    std::vector<std::string> again = {"-V", k.version, "-t", "away", "-q", "1", "-C", "1"};
    again.insert(again.end(), k.session.begin(), k.session.end());
    EXPECT_EQ(sub(again).out, "while-away-" + k.version + "\n");
  }
}

TEST_F(Clients, AWillArrivesAfterTheKeepAliveLimit) {
  // libmosquitto takes no Keep Alive under 5 s: the broker's Server Keep Alive sets 2 s, so the
  // broker gives up on a client 3 s after the last packet it had from it.
  start({"--server-keep-alive", "2"});
  auto will = sub_bg({"-V", "mqttv5", "-t", "wills/#", "-C", "1", "-F", "%t %p"});
  const auto spawned = std::chrono::steady_clock::now();
  auto silent = sub_bg({"-V", "mqttv5", "-t", "x", "-k", "5", "--will-topic", "wills/a", "--will-payload", "lost"});
  // Connected and subscribed once a message on its topic has reached it.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        pub({"-t", "x", "-m", "here"});
        return korv_test::read_file(silent.out).find("here") != std::string::npos;
      },
      20s));
  const auto stopped = std::chrono::steady_clock::now();
  kill(silent.process.pid(), SIGSTOP);
  EXPECT_EQ(will.wait(10s), "wills/a lost\n");
  const auto arrived = std::chrono::steady_clock::now();
  // Its last packet came after its start and at most one keep-alive before it was stopped (a
  // PINGREQ), so the will comes 3 s after its start at the earliest, and between 1 s and 3 s
  // after the stop, with room for a loaded machine.
  EXPECT_GT(arrived - spawned, 2900ms);
  EXPECT_GT(arrived - stopped, 900ms);
  EXPECT_LT(arrived - stopped, 5000ms);
  kill(silent.process.pid(), SIGCONT);
}

TEST_F(Clients, SysTopicsAndVersion) {
  start({"--sys-interval-ms", "1000"});
  auto all = sub_bg({"-t", "#", "-W", "3", "-F", "%t"});
  auto got = sub({"-t", "$SYS/#", "-C", "4", "-F", "%t %p"}).out;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < got.size();) {
    const auto nl = got.find('\n', at);
    lines.push_back(got.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << got;
  EXPECT_EQ(lines[0], "$SYS/broker/version korvel-sim 0.2.0");
  EXPECT_EQ(lines[1].rfind("$SYS/broker/clients/connected ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("$SYS/broker/retained messages/count 1", 0), 0u);
  EXPECT_EQ(lines[3].rfind("$SYS/broker/messages/routed ", 0), 0u);
  EXPECT_EQ(all.wait(), "");
}

TEST_F(Clients, Credentials) {
  start({"--user", "bench", "--password-env", "KORVEL_SIM_PW"}, {{"KORVEL_SIM_PW", "s3cret"}});
  EXPECT_EQ(pub({"-V", "mqttv5", "-t", "c", "-m", "x", "-u", "bench", "-P", "wrong"}).status.code, 134);
  EXPECT_EQ(pub({"-V", "mqttv311", "-t", "c", "-m", "x", "-u", "bench", "-P", "wrong"}).status.code, 4);
  EXPECT_EQ(pub({"-V", "mqttv5", "-t", "c", "-m", "x", "-u", "bench", "-P", "s3cret"}).status.code, 0);
  EXPECT_EQ(pub({"-V", "mqttv311", "-t", "c", "-m", "x", "-u", "bench", "-P", "s3cret"}).status.code, 0);
}

TEST_F(Clients, TheRetainedStormAndItsClearing) {
  start();
  EXPECT_EQ(broker->command("fault 2 on"), "ok");
  const std::string out = sub({"-t", "bench/storm/#", "-C", "200", "-F", "%t %r %p"}).out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 200);
  EXPECT_EQ(out.substr(0, out.find('\n')), "bench/storm/sensor-000 1 {\"v\":0}");
  EXPECT_NE(out.find("bench/storm/sensor-028 1 {\"v\":3.6}\n"), std::string::npos);
  // With the retained $SYS/broker/version.
  EXPECT_EQ(broker->status()["retained_topics"].size(), 201u);
  EXPECT_EQ(broker->command("fault 2 off"), "ok");
  EXPECT_EQ(sub({"-t", "bench/storm/#", "--retained-only", "-W", "2", "-F", "%t"}).out, "");
}

TEST_F(Clients, TheRestartRefusesConnectionsForItsPause) {
  start();
  pub({"-t", "kept", "-m", "x", "-r"});
  EXPECT_EQ(broker->command("fault 4 on"), "ok");
  EXPECT_TRUE(broker->status()["restarting"].get<bool>());
  EXPECT_NE(pub({"-t", "t", "-m", "x"}).status.code, 0);
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(pub({"-t", "t", "-m", "x"}).status.code, 0);
  EXPECT_EQ(sub({"-t", "kept", "-C", "1", "-F", "%r %p"}).out, "1 x\n");
  EXPECT_FALSE(broker->status()["restarting"].get<bool>());
}

TEST_F(Clients, A311PublishAboveTheLimitsIsAnsweredAndDropped) {
  // 3.1.1 CONNACKs carry no limits, so the client cannot know them: its QoS 2 and retained
  // messages are acknowledged, its flows complete, and nothing is routed or kept.
  start({"--maximum-qos", "1", "--no-retain"});
  const auto routed = broker->status()["routed"].get<std::uint64_t>();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-q", "2", "-t", "limits/qos2", "-m", "x"},
                                               std::vector<std::string>{"-q", "1", "-r", "-t", "limits/kept", "-m", "y"}}) {
    std::vector<std::string> argv = {"-V", "mqttv311"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = pub(argv);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
  const auto status = broker->status();
  EXPECT_EQ(status["routed"].get<std::uint64_t>(), routed);
  for (const auto& topic : status["retained_topics"]) EXPECT_NE(topic.get<std::string>(), "limits/kept");
}

}  // namespace
