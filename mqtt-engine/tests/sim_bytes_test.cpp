// The bench broker's answers to crafted bytes, sent by a Python peer on a raw socket.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness/sim_serve.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;

// MQTT 5.0, Clean Start, Keep Alive 60, client id "b".
constexpr const char* connect_v5 = "100e00044d5154540502003c00000162";

struct Bytes : ::testing::Test {
  korv_test::SimServe broker;

  nlohmann::json send(std::vector<std::string> frames, double wait = 2.0) {
    std::vector<std::string> argv = {"/usr/bin/python3", KORVEL_SOURCE_DIR "/tests/peers/mqtt_broker_bytes.py",
                                     "--port", std::to_string(broker.port()), "--wait", std::to_string(wait)};
    for (auto& f : frames) {
      argv.push_back("--send");
      argv.push_back(f);
    }
    auto r = korv_test::run_capture(argv, {}, 30s);
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
    return j;
  }
};

TEST_F(Bytes, BeforeTheConnectIsAccepted) {
  ASSERT_TRUE(broker.ready());
  struct Case {
    const char* name;
    const char* frame;
    const char* answer;
  };
  const Case cases[] = {
      {"MQTT 3.1", "100e00064d51497364700302003c0000", "20020001"},
      {"level 6", "100c00044d5154540602003c0000", "20020001"},
      {"3.1.1, empty id, clean session 0", "100c00044d5154540400003c0000", "20020002"},
      {"another protocol name", "100c00044d5154580402003c0000", ""},
      // A 3.1.1 CONNECT that breaks a rule of its own is no matter of the protocol version.
      {"3.1.1, a password without a user name", "101100044d5154540442003c00016200027077", ""},
      {"a PUBLISH first", "3003000178", ""},
  };
  for (const auto& c : cases) {
    auto r = send({c.frame});
    EXPECT_EQ(r["hex"], c.answer) << c.name;
    EXPECT_TRUE(r["closed"].get<bool>()) << c.name;
    EXPECT_LT(r["seconds"].get<double>(), 1.5) << c.name;
  }
}

TEST_F(Bytes, SilenceIsClosedAfterTenSeconds) {
  ASSERT_TRUE(broker.ready());
  auto r = send({}, 13.0);
  EXPECT_EQ(r["hex"], "");
  EXPECT_TRUE(r["closed"].get<bool>());
  EXPECT_GT(r["seconds"].get<double>(), 9.5);
  EXPECT_LT(r["seconds"].get<double>(), 11.5);
}

TEST_F(Bytes, BadFramesAfterTheConnect) {
  ASSERT_TRUE(broker.ready());
  auto connack = send({connect_v5}, 0.5)["hex"].get<std::string>();
  ASSERT_EQ(connack.substr(0, 2), "20");
  ASSERT_EQ(connack.substr(4, 4), "0000");
  // A fifth length byte: closed as if by the peer, without a DISCONNECT.
  auto long_length = send({connect_v5, "30ffffffff01"});
  EXPECT_EQ(long_length["hex"], connack);
  EXPECT_TRUE(long_length["closed"].get<bool>());
  // A PUBLISH whose property length runs past its end: DISCONNECT 0x81.
  auto malformed = send({connect_v5, "30050001610900"});
  EXPECT_EQ(malformed["hex"].get<std::string>().substr(connack.size()), "e00181");
  EXPECT_TRUE(malformed["closed"].get<bool>());
  // A second CONNECT: closed without a DISCONNECT.
  auto second = send({connect_v5, connect_v5});
  EXPECT_EQ(second["hex"], connack);
  EXPECT_TRUE(second["closed"].get<bool>());
}

}  // namespace
