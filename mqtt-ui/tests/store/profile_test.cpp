// Profiles read from parsed values: defaults, refusals, the array form, unknown keys and the
// version's protocol level; the copies; and the three samples.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/profile_json.hpp"
#include "store/profile_reader.hpp"
#include "store/samples.hpp"
#include "store/session_config.hpp"

namespace {

using namespace mqtt::ui;
using nlohmann::json;

// Nested pairs that each begin with a string make nlohmann::json build an object and not an array
// of arrays.
json minimal() { return {{"id", "a"}, {"name", "A"}, {"color", "#112233"}, {"site", "s"}, {"url", "mqtt://h"}}; }

MqttProfile read_ok(const json& value) {
  auto p = parse_connection_profile(value);
  // An ASSERT cannot be used in a function that returns a value, so a refusal is recorded and the
  // test goes on with a default profile. The streamed error is evaluated only on failure, when
  // there is one to read.
  EXPECT_TRUE(p) << value.dump() << ": " << p.error();
  return p.value_or(MqttProfile{});
}

TEST(MqttProfileRead, TheFiveRequiredKeysAloneGiveTheDefaults) {
  const MqttProfile p = read_ok(minimal());
  MqttProfile expected;
  expected.id = "a";
  expected.name = "A";
  expected.color = "#112233";
  expected.site = "s";
  expected.url = "mqtt://h";
  // Both sides take their defaults from MqttProfile, so this comparison alone would still pass if
  // a default changed. The literal values below are what hold the defaults in place.
  EXPECT_EQ(p, expected);
  EXPECT_EQ(p.initials, "");
  EXPECT_EQ(p.safety, SafetyLevel::bench);
  EXPECT_EQ(p.version, mqtt::MqttVersion::V5);
  EXPECT_TRUE(p.clean);
  EXPECT_EQ(p.keep_alive_s, 60);
  EXPECT_FALSE(p.session_expiry_s || p.receive_maximum || p.maximum_packet_size || p.topic_alias_maximum);
  EXPECT_FALSE(p.request_problem_info);
  EXPECT_TRUE(p.send_topic_aliases);
  EXPECT_TRUE(std::holds_alternative<Anonymous>(p.identity));
  EXPECT_FALSE(p.tls || p.will);
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(p.sparkplug, (Sparkplug{true, std::nullopt}));
  EXPECT_TRUE(p.subs.empty());
  EXPECT_FALSE(p.sim);
  EXPECT_FALSE(p.broker_address_override || p.tls_material_override);
}

TEST(MqttProfileRead, Refusals) {
  // Each case sets the members of patch first and then erases the keys in remove, so a key named
  // in both would end up missing.
  struct Case {
    const char* what;
    json patch;                       // members set in the minimal profile
    const char* start;                // the start of the message
    std::vector<std::string> remove{};  // keys taken out
  };
  // With both url and id taken out, the id is reported: missing fields are named in the profile's
  // key order. Numbers are checked by kind before range, so 60.0 is refused as floating point
  // although it is whole. 4294967296 is one more than the largest 32-bit value.
  const std::vector<Case> cases = {
      {"no site", json::object(), "missing field `site`", {"site"}},
      {"no id and no url", json::object(), "missing field `id`", {"url", "id"}},
      {"no url", json::object(), "missing field `url`", {"url"}},
      {"initials null", {{"initials", json(nullptr)}}, "invalid type: null, expected a string"},
      {"keep alive 70000", {{"keep_alive_s", 70000}}, "invalid value: integer `70000`, expected u16"},
      {"keep alive 60.5", {{"keep_alive_s", 60.5}}, "invalid type: floating point `60.5`, expected u16"},
      {"keep alive 60.0", {{"keep_alive_s", 60.0}}, "invalid type: floating point `60.0`, expected u16"},
      {"version 256", {{"version", 256}}, "invalid value: integer `256`, expected u8"},
      {"will qos -1", {{"will", {{"topic", "t"}, {"payload", ""}, {"qos", -1}, {"retain", false}}}},
       "invalid value: integer `-1`, expected u8"},
      {"will without retain", {{"will", {{"topic", "t"}, {"payload", ""}, {"qos", 1}}}}, "missing field `retain`"},
      {"empty tls", {{"tls", json::object()}}, "missing field `verify`"},
      {"empty sparkplug", {{"sparkplug", json::object()}}, "missing field `on`"},
      {"sparkplug null", {{"sparkplug", json(nullptr)}}, "invalid type: null, expected struct Sparkplug"},
      {"subs null", {{"subs", json(nullptr)}}, "invalid type: null"},
      {"sub without qos", {{"subs", {{{"id", 1}, {"filter", "#"}}}}}, "missing field `qos`"},
      {"safety Live", {{"safety", "Live"}}, "unknown variant `Live`, expected one of `bench`, `live`, `read-only`"},
      {"safety readonly", {{"safety", "readonly"}}, "unknown variant `readonly`, expected one of"},
      {"kind Username", {{"identity", {{"kind", "Username"}, {"user", "u"}}}},
       "unknown variant `Username`, expected one of `anonymous`, `username`, `certificate`"},
      {"no kind", {{"identity", {{"user", "u"}}}}, "missing field `kind`"},
      {"username without user", {{"identity", {{"kind", "username"}}}}, "missing field `user`"},
      {"certificate without key", {{"identity", {{"kind", "certificate"}, {"cert", "c"}}}}, "missing field `key`"},
      {"clean as text", {{"clean", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {"expiry past 32 bits", {{"session_expiry_s", 4294967296}}, "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& c : cases) {
    json value = minimal();
    for (const auto& [key, v] : c.patch.items()) value[key] = v;
    for (const auto& key : c.remove) value.erase(key);
    auto p = parse_connection_profile(value);
    ASSERT_FALSE(p) << c.what;
    // Only the start is compared, so a case may give a shortened message, as "safety readonly"
    // does.
    EXPECT_TRUE(p.error().starts_with(c.start)) << c.what << ": " << p.error();
  }
  EXPECT_FALSE(parse_connection_profile(json("a string")));
  EXPECT_FALSE(parse_connection_profile(json(nullptr)));
}

TEST(MqttProfileRead, AcceptedForms) {
  json value = minimal();
  // A required key must be present, but its text may be empty; whether a URL is usable is not
  // decided here.
  value["site"] = "";
  value["url"] = "";
  value["session_expiry_s"] = nullptr;
  value["tls"] = {{"verify", false}};
  value["identity"] = {{"user", "ops"}, {"kind", "username"}, {"extra", 1}};
  value["sparkplug"] = {{"on", false}, {"primary_host", nullptr}, {"newer_setting", {1, 2}}};
  // QoS 9 and retain handling 7 are accepted because they fit in eight bits; the reader does not
  // apply MQTT's own limits. The missing nl, rap and note take their defaults.
  value["subs"] = {{{"id", 1}, {"filter", "#"}, {"qos", 9}, {"rh", 7}, {"later", true}}};
  value["a_newer_programs_key"] = {{"x", 1}};
  value["will"] = nullptr;
  const MqttProfile p = read_ok(value);
  EXPECT_EQ(p.site, "");
  EXPECT_EQ(p.url, "");
  EXPECT_FALSE(p.session_expiry_s);
  EXPECT_EQ(p.tls, (Tls{false, "", "", "1.2"}));
  EXPECT_EQ(p.identity, Identity{Username{"ops"}});
  EXPECT_EQ(p.sparkplug, (Sparkplug{false, std::nullopt}));
  ASSERT_EQ(p.subs.size(), 1u);
  EXPECT_EQ(p.subs[0], (Sub{1, "#", 9, false, false, 7, ""}));

  // The array form: the values in key order, trailing defaults left out.
  const MqttProfile short_form = read_ok(json::array({"a", "A", "AB", "#112233", "s", "live", "mqtt://h"}));
  EXPECT_EQ(short_form.initials, "AB");
  EXPECT_EQ(short_form.safety, SafetyLevel::live);
  EXPECT_EQ(short_form.keep_alive_s, 60);
  // Four values end before the site, which is required, so the form is refused with the length
  // found and the full 23.
  auto too_short = parse_connection_profile(json::array({"a", "A", "AB", "#112233"}));
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error(), "invalid length 4, expected struct MqttProfile with 23 elements");
  json too_long = json::array();
  // The ordered type is essential: its members are walked in the order they were written, which is
  // the order the array form expects. Plain nlohmann::json would sort them and put clean first.
  const nlohmann::ordered_json written = profile_json(short_form);
  for (const auto& member : written) too_long.push_back(json(member));
  EXPECT_EQ(read_ok(too_long), short_form);
  // A 24th value goes past the last field; the array form has no counterpart to the unknown keys
  // that an object may hold.
  too_long.push_back(false);
  EXPECT_FALSE(parse_connection_profile(too_long));
  // A nested record in its array form, a tagged identity with its tag first.
  value = minimal();
  // In an array the kind must come first, since nothing else says what the following values mean,
  // whereas an object may give it after the user.
  value["identity"] = json::array({"certificate", "c.pem", "c.key"});
  // Two of the four TLS values are given; the server name falls back to empty text and the minimum
  // version to "1.2".
  value["tls"] = json::array({true, "ca.pem"});
  const MqttProfile nested = read_ok(value);
  EXPECT_EQ(nested.identity, Identity{(Certificate{"c.pem", "c.key"})});
  EXPECT_EQ(nested.tls, (Tls{true, "ca.pem", "", "1.2"}));
}

TEST(MqttProfileRead, WhatIsWrittenReadsBackAndCopiesKeepTheOverrides) {
  for (const MqttProfile& sample : sample_mqtt_profiles()) {
    // Converting to plain json sorts the keys, so this also shows that reading does not depend on
    // their order.
    EXPECT_EQ(read_ok(json(profile_json(sample))), sample) << sample.id;
  }
  MqttProfile p = sample_mqtt_profiles()[1];
  p.broker_address_override = SocketAddress{std::array<std::uint8_t, 4>{127, 0, 0, 1}, 40000};
  // The middle member is left unset so that the copy must keep "no value" apart from empty text.
  p.tls_material_override = TlsMaterial{"CA", std::nullopt, "KEY"};
  // The clone has to carry both overrides because they are not in the JSON: a copy made by writing
  // and reading back would lose them, as the last lines of this test show.
  MqttProfile copy = clone_connection_profile(p);
  copy.name = "edited";
  EXPECT_EQ(copy.broker_address_override, p.broker_address_override);
  EXPECT_EQ(copy.tls_material_override, p.tls_material_override);
  EXPECT_EQ(clone_subscription_list(p.subs), p.subs);
  // Read from JSON, a profile has neither.
  const MqttProfile read = read_ok(json(profile_json(p)));
  EXPECT_FALSE(read.broker_address_override || read.tls_material_override);
}

// The file keeps the protocol level: 4 is MQTT 3.1.1, 5 and every other level MQTT 5.0, which
// the next save writes as 5 and the session asks for.
TEST(MqttProfileRead, TheVersionIsTheProtocolLevelThereAndBack) {
  // Stored is what the file holds and written is what the next save gives. For 3 they are 3 and 5,
  // so an unusual level does not survive a read and a save.
  struct Case {
    std::optional<int> stored;  // none: the key left out
    mqtt::MqttVersion read;
    int written;
  } cases[] = {
      {4, mqtt::MqttVersion::V311, 4}, {5, mqtt::MqttVersion::V5, 5}, {std::nullopt, mqtt::MqttVersion::V5, 5},
      {0, mqtt::MqttVersion::V5, 5},   {3, mqtt::MqttVersion::V5, 5}, {6, mqtt::MqttVersion::V5, 5},
      {255, mqtt::MqttVersion::V5, 5},
  };
  for (const Case& c : cases) {
    const std::string what = c.stored ? std::to_string(*c.stored) : "missing";
    json value = minimal();
    // The key is left out entirely for the empty case; setting it to null would test something
    // else.
    if (c.stored) value["version"] = *c.stored;
    const MqttProfile p = read_ok(value);
    EXPECT_EQ(p.version, c.read) << what;
    EXPECT_EQ(profile_json(p)["version"], c.written) << what;
    const auto config = session_config_from_profile(p, std::nullopt);
    ASSERT_TRUE(config) << what;
    // The session setting has to follow the version that was read, so 4 is the one level in the
    // table that turns MQTT 5 off.
    EXPECT_EQ(config->mqtt5, c.read == mqtt::MqttVersion::V5) << what;
  }
}

TEST(MqttSamples, ThreeFreshProfiles) {
  std::vector<MqttProfile> first = sample_mqtt_profiles();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].id, "broker");
  EXPECT_EQ(first[1].id, "mqsim");
  EXPECT_EQ(first[2].id, "tele");
  // The edits go to the first list only. The calls below must return the old name and both
  // subscriptions, which would fail if the function handed out shared data.
  first[0].name = "changed";
  first[1].subs.clear();
  EXPECT_EQ(sample_mqtt_profiles()[0].name, "Plant broker");
  EXPECT_EQ(sample_mqtt_profiles()[1].subs.size(), 2u);
  EXPECT_EQ(sample_mqtt_profiles(), sample_mqtt_profiles());

  const auto samples = sample_mqtt_profiles();
  // These values hold for all three samples; the checks after the loop cover what sets each one
  // apart.
  for (const MqttProfile& p : samples) {
    EXPECT_EQ(p.version, mqtt::MqttVersion::V5);
    EXPECT_EQ(p.keep_alive_s, 60);
    EXPECT_TRUE(p.request_problem_info && p.send_topic_aliases);
    EXPECT_EQ(p.topic_alias_maximum, 10);
    EXPECT_EQ(p.maximum_packet_size, 1048576u);
    EXPECT_FALSE(p.sparkplug.primary_host);
    // Exactly one sample is the simulator, and the export test counts on that when it expects two
    // records from three profiles.
    EXPECT_EQ(p.sim, p.id == "mqsim");
  }
  const MqttProfile& broker = samples[0];
  EXPECT_EQ(broker.url, "mqtts://broker.cold-storage.example.net:8883");
  // The server name repeats the host of the URL, so the two have to be changed together.
  EXPECT_EQ(broker.tls->sni, "broker.cold-storage.example.net");
  EXPECT_EQ(broker.identity, Identity{Username{"korv-ops"}});
  EXPECT_EQ(broker.will->payload, "{\"online\":false,\"client\":\"korvel-ops07\"}");
  ASSERT_EQ(broker.subs.size(), 6u);
  EXPECT_EQ(broker.subs[3], (Sub{4, "$SYS/broker/#", 0, false, false, 1, "broker statistics"}));
  EXPECT_TRUE(broker.subs[5].rap);
  const MqttProfile& sim = samples[1];
  EXPECT_FALSE(sim.tls);
  EXPECT_TRUE(std::holds_alternative<Anonymous>(sim.identity));
  EXPECT_TRUE(sim.subs[1].nl);
  const MqttProfile& tele = samples[2];
  EXPECT_EQ(tele.safety, SafetyLevel::read_only);
  EXPECT_EQ(tele.identity, Identity{(Certificate{"~/certs/ops07-wtp.pem", "~/certs/ops07-wtp.key"})});
  EXPECT_FALSE(tele.sparkplug.on);
  // The expiry of 86400 seconds is one day; together with clean being off, it lets the broker
  // resume the session after a disconnect within that time.
  EXPECT_FALSE(tele.clean);
  EXPECT_EQ(tele.session_expiry_s, 86400u);
}

}  // namespace
