// A profile and its password become the engine's session configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env_guard.hpp"
#include "store/samples.hpp"
#include "store/session_config.hpp"

namespace {

using namespace mqtt::ui;
namespace engine = mqtt::engine;

// Checks session_config_from_profile, which turns an MqttProfile and an optional password into the
// engine's MqttSessionConfig. The tests start from plain_profile, change the fields under test and
// pass the profile through build, which reports a refused conversion with its URL and error text.
// bytes turns literals into the engine's byte type, for comparing will payloads, ALPN names and
// inline PEM text. The TLS test also pins HOME, because a leading ~ in a certificate path is
// expanded from it.
mqtt::Bytes bytes(std::string_view s) { return mqtt::Bytes(s.begin(), s.end()); }

MqttProfile plain_profile() {
  MqttProfile p;
  p.id = "p";
  p.name = "Plain";
  p.url = "mqtt://host:1884";
  return p;
}

// Conversion for profiles that must be accepted. A refusal fails the test but does not stop it:
// the caller gets a default configuration and its own checks go on.
engine::MqttSessionConfig build(const MqttProfile& p, std::optional<engine::SecretBytes> password = std::nullopt) {
  auto config = session_config_from_profile(p, std::move(password));
  // The streamed part is evaluated only when the check fails, so error() is not called on a good
  // result.
  EXPECT_TRUE(config) << p.url << ": " << config.error();
  return config.value_or(engine::MqttSessionConfig{});
}

// The reconnect and connect timeouts are expected although the test sets no profile field for
// them. Whoever changes those defaults has to change the numbers here.
TEST(MqttSessionConfig, CopiesTheSessionAndFixesTheTimings) {
  MqttProfile p = plain_profile();
  // An empty client id must reach the engine as empty, not be replaced by a generated one.
  p.client_id = "";
  p.clean = false;
  p.keep_alive_s = 15;
  p.session_expiry_s = 60;
  p.maximum_packet_size = 4096;
  p.receive_maximum = 8;
  p.topic_alias_maximum = 4;
  p.send_topic_aliases = false;
  p.request_problem_info = true;
  const auto c = build(p);
  EXPECT_EQ(c.name, "Plain");
  EXPECT_EQ(c.host, "host");
  EXPECT_EQ(c.port, 1884);
  EXPECT_TRUE(c.mqtt5);
  EXPECT_EQ(c.client_id, "");
  EXPECT_FALSE(c.clean);
  EXPECT_EQ(c.keep_alive_s, 15);
  EXPECT_EQ(c.session_expiry_s, 60u);
  EXPECT_EQ(c.maximum_packet_size, 4096u);
  EXPECT_EQ(c.receive_maximum, 8);
  EXPECT_EQ(c.topic_alias_maximum, 4);
  EXPECT_FALSE(c.send_topic_aliases);
  EXPECT_EQ(c.request_problem_info, 1);
  EXPECT_TRUE(c.user_properties.empty());
  // One check for five fields: a single one that is set makes the whole condition true and fails
  // the test.
  EXPECT_FALSE(c.tls || c.username || c.password || c.will || c.sparkplug_host_id);
  EXPECT_EQ(c.reconnect_initial_ms, 1000u);
  EXPECT_EQ(c.reconnect_max_ms, 30000u);
  EXPECT_TRUE(c.reconnect);
  EXPECT_EQ(c.connect_timeout_ms, 10000u);

  p.request_problem_info = false;
  EXPECT_FALSE(build(p).request_problem_info);

  // MQTT 3.1.1 leaves out every 5.0 field, the subscription identifiers included; the client's
  // own Maximum Packet Size still holds.
  p.version = mqtt::MqttVersion::V311;
  // Set back to true so that its absence below is due to the version and not to the flag.
  p.request_problem_info = true;
  // The subscription carries id 7, so the missing id in the result shows that the version dropped
  // it.
  p.subs = {Sub{7, "a/#", 1, false, false, 0, ""}};
  const auto v311 = build(p);
  EXPECT_FALSE(v311.mqtt5);
  // The profile still holds 60, 8 and 4 for these fields; they are left out, not merely unset.
  EXPECT_FALSE(v311.session_expiry_s || v311.receive_maximum || v311.topic_alias_maximum);
  EXPECT_EQ(v311.maximum_packet_size, 4096u);
  // The profile still says false here, yet a 3.1.1 configuration carries true.
  EXPECT_TRUE(v311.send_topic_aliases);
  EXPECT_FALSE(v311.request_problem_info);
  ASSERT_EQ(v311.subscriptions.size(), 1u);
  EXPECT_FALSE(v311.subscriptions[0].id);
  p.version = mqtt::MqttVersion::V5;
  EXPECT_TRUE(build(p).mqtt5);
}

TEST(MqttSessionConfig, UrlFailuresBuildNothing) {
  MqttProfile p = plain_profile();
  p.url = "ws://host";
  // Called directly, because build would count the refusal wanted here as a test failure.
  auto c = session_config_from_profile(p, std::nullopt);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "WebSocket brokers (ws://, wss://) are not supported yet");
}

// A password counts only beside a Username identity, and an empty password is not the same as
// none.
TEST(MqttSessionConfig, IdentityAndPassword) {
  MqttProfile p = plain_profile();
  p.identity = Username{"ops"};
  const auto with = build(p, engine::SecretBytes(std::string("s3cret")));
  EXPECT_EQ(with.username, "ops");
  ASSERT_TRUE(with.password);
  EXPECT_EQ(with.password->reveal(), "s3cret");
  // An empty password stays present with size 0; with no password passed, the field itself is
  // unset.
  const auto empty = build(p, engine::SecretBytes(std::string()));
  ASSERT_TRUE(empty.password);
  EXPECT_EQ(empty.password->size(), 0u);
  EXPECT_FALSE(build(p).password);
  p.identity = Certificate{"c", "k"};
  // With a certificate identity the password handed in is dropped, and no user name is set either.
  const auto cert = build(p, engine::SecretBytes(std::string("ignored")));
  EXPECT_FALSE(cert.username || cert.password);
}

TEST(MqttSessionConfig, WillAndSubscriptionMaps) {
  MqttProfile p = plain_profile();
  struct WillCase {
    std::string payload;
    std::uint8_t qos;
    std::optional<std::string> content_type;
    // The QoS expected in the configuration, as opposed to the one stored in the profile.
    std::uint8_t mapped;
  };
  // A JSON object or array gets the JSON content type, even after leading white space; plain or
  // empty text gets none. QoS 0, 1 and 2 pass unchanged, while 3 and 7 are out of range and become
  // 1.
  for (const WillCase& c : std::vector<WillCase>{{"{\"a\":1}", 0, "application/json", 0},
                                                 {" \n[1]", 2, "application/json", 2},
                                                 {"plain words", 1, std::nullopt, 1},
                                                 {"", 3, std::nullopt, 1},
                                                 {"x", 7, std::nullopt, 1}}) {
    p.will = Will{"w/t", c.payload, c.qos, true, 5, 60};
    const auto will = build(p).will;
    ASSERT_TRUE(will);
    EXPECT_EQ(will->topic, "w/t");
    EXPECT_EQ(will->payload, bytes(c.payload));
    EXPECT_EQ(will->content_type, c.content_type) << c.payload;
    EXPECT_EQ(will->qos, c.mapped) << int(c.qos);
    EXPECT_TRUE(will->payload_is_utf8);
    EXPECT_TRUE(will->retain);
    EXPECT_EQ(will->delay_s, 5u);
    EXPECT_EQ(will->expiry_s, 60u);
  }
  // Unlike the will, a subscription with an unknown QoS falls to 0: both 3 and 200 become
  // AtMostOnce. The last number before the note is capped, so 9 becomes 2. The note "n" has no
  // counterpart in the engine's request.
  p.subs = {Sub{1, "a", 0, true, false, 0, "n"}, Sub{2, "b", 2, false, true, 1, ""}, Sub{3, "c", 3, false, false, 2, ""},
            Sub{4, "d", 200, false, false, 9, ""}};
  const auto subs = build(p).subscriptions;
  ASSERT_EQ(subs.size(), 4u);
  const std::vector<engine::SubRequest> expected = {
      {"a", {mqtt::QoS::AtMostOnce, true, false, 0}, 1},
      {"b", {mqtt::QoS::ExactlyOnce, false, true, 1}, 2},
      {"c", {mqtt::QoS::AtMostOnce, false, false, 2}, 3},
      {"d", {mqtt::QoS::AtMostOnce, false, false, 2}, 4},
  };
  EXPECT_EQ(subs, expected);
}

// The host id is passed on when the flag is on and the id is not empty; either condition missing
// leaves it unset.
TEST(MqttSessionConfig, SparkplugPrimaryHost) {
  MqttProfile p = plain_profile();
  p.sparkplug = Sparkplug{true, "scada-1"};
  EXPECT_EQ(build(p).sparkplug_host_id, "scada-1");
  p.sparkplug = Sparkplug{false, "scada-1"};
  EXPECT_FALSE(build(p).sparkplug_host_id);
  p.sparkplug = Sparkplug{true, ""};
  EXPECT_FALSE(build(p).sparkplug_host_id);
}

TEST(MqttSessionConfig, TlsFromTheProfileOrTheOverride) {
  // Must be in place before the builds below, since ~ is resolved while the configuration is made.
  mqtt_ui_test::EnvGuard home("HOME", "/home/ops");
  MqttProfile p = plain_profile();
  p.url = "mqtts://broker.example.net";
  auto tls = build(p).tls;
  ASSERT_TRUE(tls);
  EXPECT_TRUE(tls->verify);
  EXPECT_FALSE(tls->ca || tls->client_cert || tls->client_key);
  // Without a profile TLS record, the server name is the host of the URL.
  EXPECT_EQ(tls->server_name, "broker.example.net");
  EXPECT_EQ(tls->alpn, std::vector<mqtt::Bytes>{bytes("mqtt")});
  EXPECT_EQ(tls->min_version, "1.2");

  // Blanks around the path and the server name are trimmed before ~ is expanded: "  ~/pki/ca.pem "
  // becomes /home/ops/pki/ca.pem.
  p.tls = Tls{false, "  ~/pki/ca.pem ", "  sni.example.net ", "1.3"};
  p.identity = Certificate{"~/c.pem", " "};
  tls = build(p).tls;
  ASSERT_TRUE(tls);
  EXPECT_FALSE(tls->verify);
  EXPECT_EQ(tls->server_name, "sni.example.net");
  EXPECT_EQ(tls->ca, engine::PemSource(engine::PemFile{"/home/ops/pki/ca.pem"}));
  EXPECT_EQ(tls->client_cert, engine::PemSource(engine::PemFile{"/home/ops/c.pem"}));
  EXPECT_EQ(tls->client_key, engine::PemSource(engine::PemFile{""}));  // not checked for blankness
  // The profile's lowest version reaches the engine, which enforces it.
  EXPECT_EQ(tls->min_version, "1.3");
  // Just the exact text "1.3" raises the minimum. Older, empty or differently spelled values give
  // "1.2".
  for (const char* other : {"1.2", "1.1", "", "TLS1.3"}) {
    p.tls->min = other;
    EXPECT_EQ(build(p).tls->min_version, "1.2") << other;
  }

  // A CA or server name made of blanks counts as not given: no CA is set and the name comes from
  // the URL again.
  p.tls = Tls{true, "   ", "  ", "1.2"};
  p.identity = Username{"u"};
  tls = build(p).tls;
  EXPECT_FALSE(tls->ca || tls->client_cert || tls->client_key);
  EXPECT_EQ(tls->server_name, "broker.example.net");

  // The override supplies PEM text instead of file paths. Its client certificate is used although
  // the identity is a Username at this point, and its missing key stays unset.
  p.tls_material_override = TlsMaterial{"CA PEM", "CERT PEM", std::nullopt};
  tls = build(p).tls;
  EXPECT_EQ(tls->ca, engine::PemSource(engine::PemInline{bytes("CA PEM")}));
  EXPECT_EQ(tls->client_cert, engine::PemSource(engine::PemInline{bytes("CERT PEM")}));
  EXPECT_FALSE(tls->client_key);

  // A plain URL gives no TLS, whatever the profile's record says.
  p.url = "mqtt://broker.example.net";
  EXPECT_FALSE(build(p).tls);
}

TEST(MqttSessionConfig, TheOverrideAddressReplacesHostAndPortButNotTheServerName) {
  MqttProfile p = plain_profile();
  p.url = "mqtts://broker.example.net:8883";
  std::array<std::uint8_t, 16> v6{};
  // Fifteen zero bytes and a final 1 are the IPv6 loopback address, expected in its short form
  // without brackets.
  v6[15] = 1;
  p.broker_address_override = SocketAddress{v6, 40001};
  auto c = build(p);
  EXPECT_EQ(c.host, "::1");
  EXPECT_EQ(c.port, 40001);
  ASSERT_TRUE(c.tls);
  // The certificate is checked against this name, so it must stay the broker's own even when the
  // connection goes to another address.
  EXPECT_EQ(c.tls->server_name, "broker.example.net");
  p.broker_address_override = SocketAddress{std::array<std::uint8_t, 4>{127, 0, 0, 1}, 1883};
  EXPECT_EQ(build(p).host, "127.0.0.1");
}

// The checks go by position in the sample list, so reordering the samples breaks them.
TEST(MqttSessionConfig, TheSamples) {
  const auto samples = sample_mqtt_profiles();
  const auto broker = build(samples[0], engine::SecretBytes(std::string("pw")));
  ASSERT_TRUE(broker.will);
  EXPECT_EQ(broker.will->content_type, "application/json");
  EXPECT_EQ(broker.username, "korv-ops");
  ASSERT_TRUE(broker.tls);
  EXPECT_EQ(broker.tls->server_name, "broker.cold-storage.example.net");
  const auto sim = build(samples[1]);
  EXPECT_FALSE(sim.tls || sim.username);
  EXPECT_EQ(sim.host, "localhost");
  const auto tele = build(samples[2]);
  EXPECT_FALSE(tele.sparkplug_host_id);
  ASSERT_TRUE(tele.tls);
  EXPECT_TRUE(tele.tls->client_cert && tele.tls->client_key);
}

}  // namespace
