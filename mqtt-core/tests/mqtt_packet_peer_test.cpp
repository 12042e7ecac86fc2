// MQTT packets against npm mqtt-packet: its table decodes and re-encodes here, and packets
// encoded here parse there into the same fields.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hex.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "node_peer.hpp"

using namespace mqtt;
using nlohmann::json;

namespace {

json run_node(const std::vector<std::string>& args) { return run_node_peer("mqtt_packet_table.js", args); }

// The enum value is the index, so this list must stay in the order of PropertyKind, with one name
// per kind. A kind added in the middle without its name here would shift every later one.
std::string js_name(PropertyKind k) {
  static const char* names[] = {"payloadFormatIndicator", "messageExpiryInterval", "contentType", "responseTopic", "correlationData",
                                "subscriptionIdentifier", "sessionExpiryInterval", "assignedClientIdentifier", "serverKeepAlive",
                                "authenticationMethod", "authenticationData", "requestProblemInformation", "willDelayInterval",
                                "requestResponseInformation", "responseInformation", "serverReference", "reasonString",
                                "receiveMaximum", "topicAliasMaximum", "topicAlias", "maximumQoS", "retainAvailable", "userProperties",
                                "maximumPacketSize", "wildcardSubscriptionAvailable", "subscriptionIdentifiersAvailable",
                                "sharedSubscriptionAvailable"};
  return names[static_cast<int>(k)];
}

// Builds the object the peer is expected to give for a property list. A kind seen once is a plain
// value, a repeated one becomes an array, and User Properties are gathered under one key by name.
json props_json(const Properties& props) {
  json out = json::object();
  for (const MqttProperty& p : props) {
    const std::string name = js_name(p.kind);
    const auto& d = property_descriptor(p.kind);
    json v;
    if (const auto* u = p.pair()) {
      json& obj = out[name];
      // operator[] has just created a null for a first User Property, so it is turned into an
      // object before names are looked up in it.
      if (!obj.is_object()) obj = json::object();
      // The first value of a name is stored as a string and a second one turns it into an array:
      // k=v then k=w gives {"k": ["v", "w"]}. A third is appended.
      if (!obj.contains(u->name))
        obj[u->name] = u->value;
      else if (obj[u->name].is_array())
        obj[u->name].push_back(u->value);
      else
        obj[u->name] = json::array({obj[u->name], u->value});
      continue;
    }
    // Byte properties become booleans, except Maximum QoS, which is a number in a byte: its 1 must
    // stay 1 and not become true. Binary values are wrapped as {"hex": ...}, the same form used
    // for payloads.
    if (const auto* s = p.string_value()) v = *s;
    else if (const auto* b = p.bytes_value()) v = json{{"hex", to_hex(*b)}};
    else if (d.type == PropertyType::Byte && p.kind != PropertyKind::MaximumQos) v = p.number() != 0;
    else v = p.number();
    // Subscription Identifiers 3 and 4 end up as [3, 4]: the second one wraps the stored 3 in an
    // array and is then appended.
    if (out.contains(name)) {
      if (!out[name].is_array()) out[name] = json::array({out[name]});
      out[name].push_back(v);
    } else {
      out[name] = v;
    }
  }
  return out;
}

// Lists just the keys that have to match. A field that is not on the wire is left out rather than
// set to a default, because the test compares only the keys found here.
json expected_json(const MqttPacket& packet, MqttVersion v) {
  const bool v5 = v == MqttVersion::V5;
  json j;
  // Empty property lists add no key, and neither does any list in a 3.1.1 packet.
  auto add_props = [&](const Properties& p) {
    if (v5 && !p.empty()) j["properties"] = props_json(p);
  };
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // CONNECT goes by x.version, the level inside the packet, where the other types use v.
        // Level 4 is MQTT 3.1.1.
        if constexpr (std::is_same_v<T, Connect>) {
          j["cmd"] = "connect";
          j["protocolVersion"] = x.version == MqttVersion::V5 ? 5 : 4;
          j["clean"] = x.clean_start;
          j["keepalive"] = x.keep_alive;
          j["clientId"] = x.client_id;
          if (x.username) j["username"] = *x.username;
          if (x.password) j["password"] = json{{"hex", to_hex(*x.password)}};
          if (x.will) {
            j["will"] = {{"topic", x.will->topic}, {"payload", {{"hex", to_hex(x.will->payload)}}},
                         {"qos", static_cast<int>(x.will->qos)}, {"retain", x.will->retain}};
            if (x.version == MqttVersion::V5 && !x.will->props.empty()) j["will"]["properties"] = props_json(x.will->props);
          }
          if (x.version == MqttVersion::V5 && !x.props.empty()) j["properties"] = props_json(x.props);
        } else if constexpr (std::is_same_v<T, ConnAck>) {
          j["cmd"] = "connack";
          j["sessionPresent"] = x.session_present;
          // The same byte goes by a different key in each version: a return code in 3.1.1, a
          // reason code in 5.0.
          j[v5 ? "reasonCode" : "returnCode"] = x.code;
          add_props(x.props);
        } else if constexpr (std::is_same_v<T, Publish>) {
          j["cmd"] = "publish";
          j["topic"] = x.topic;
          j["payload"] = {{"hex", to_hex(x.payload)}};
          j["qos"] = static_cast<int>(x.qos);
          j["dup"] = x.dup;
          j["retain"] = x.retain;
          // A QoS 0 PUBLISH has no Packet Identifier on the wire, so there is nothing to expect.
          if (x.qos != QoS::AtMostOnce) j["messageId"] = x.pid;
          add_props(x.props);
        } else if constexpr (std::is_base_of_v<Ack, T>) {
          // The four acknowledgements share the base Ack and differ here only in their command
          // name.
          j["cmd"] = std::is_same_v<T, PubAck> ? "puback" : std::is_same_v<T, PubRec> ? "pubrec" : std::is_same_v<T, PubRel> ? "pubrel" : "pubcomp";
          j["messageId"] = x.pid;
          // Reason 0 may be left off the wire, so the key is expected only for another value.
          if (v5 && x.reason != 0) j["reasonCode"] = x.reason;
          add_props(x.props);
        } else if constexpr (std::is_same_v<T, Subscribe>) {
          j["cmd"] = "subscribe";
          j["messageId"] = x.pid;
          json subs = json::array();
          for (const auto& f : x.filters) {
            json s = {{"topic", f.filter}, {"qos", static_cast<int>(f.opts.qos)}};
            // In 3.1.1 the options byte holds nothing but the QoS, so these three exist in 5.0
            // alone.
            if (v5) {
              s["nl"] = f.opts.no_local;
              s["rap"] = f.opts.retain_as_published;
              s["rh"] = f.opts.retain_handling;
            }
            subs.push_back(s);
          }
          j["subscriptions"] = subs;
          add_props(x.props);
        } else if constexpr (std::is_same_v<T, SubAck> || std::is_same_v<T, UnsubAck>) {
          j["cmd"] = std::is_same_v<T, SubAck> ? "suback" : "unsuback";
          j["messageId"] = x.pid;
          // A 3.1.1 UNSUBACK is just its Packet Identifier and has no codes to compare; a SUBACK
          // has them in both versions.
          if (std::is_same_v<T, SubAck> || v5) j["granted"] = x.codes;
          add_props(x.props);
        } else if constexpr (std::is_same_v<T, Unsubscribe>) {
          j["cmd"] = "unsubscribe";
          j["messageId"] = x.pid;
          j["unsubscriptions"] = x.filters;
          add_props(x.props);
        } else if constexpr (std::is_same_v<T, PingReq>) {
          j["cmd"] = "pingreq";
        } else if constexpr (std::is_same_v<T, PingResp>) {
          j["cmd"] = "pingresp";
        } else {
          j["cmd"] = std::is_same_v<T, Auth> ? "auth" : "disconnect";
          // With reason 0 and no properties, AUTH and DISCONNECT can be sent with Remaining Length
          // 0, so no reason code is expected. Properties can only follow a reason code, so with
          // them it is expected even when it is 0.
          if (v5 && (x.reason != 0 || !x.props.empty())) j["reasonCode"] = x.reason;
          add_props(x.props);
        }
      },
      packet);
  return j;
}

}  // namespace

TEST(MqttPacketPeer, ItsTableDecodesAndReencodes) {
  const json table = run_node({"generate"});
  // An empty or cut-off table would run through the loop without checking anything.
  ASSERT_GE(table.size(), 30u);
  std::set<std::pair<int, int>> seen;
  for (const json& item : table) {
    const std::string name = item["name"];
    const MqttVersion v = item["version"] == 5 ? MqttVersion::V5 : MqttVersion::V311;
    SCOPED_TRACE(name + (v == MqttVersion::V5 ? " 5.0" : " 3.1.1"));
    const Bytes bytes = peer_bytes(item["hex"]);
    DecodeOptions o;
    o.version = v;
    o.record_fields = true;
    auto d = decode_packet(bytes, o);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->trailing, 0u);
    // Matters for CONNECT, whose own level overrides the version asked for: the two have to agree.
    EXPECT_EQ(d->version, v);
    seen.insert({packet_type(d->packet), static_cast<int>(v)});
    // The third argument asks the encoder for rows as well, which the equal case below compares
    // with the decoder's.
    auto e = encode_packet(d->packet, v, true);
    ASSERT_TRUE(e) << e.error().text();
    if (e->bytes != bytes) {
      // A 5.0 acknowledgement that spells out reason 0 without properties comes back short.
      EXPECT_TRUE(name.ends_with("-short")) << to_hex(e->bytes) << " vs " << to_hex(bytes);
      // The short form may differ in bytes but not in meaning: 40 03 00 05 00 and 40 02 00 05 are
      // both a PUBACK for identifier 5 with reason 0.
      auto again = decode_packet(e->bytes, o);
      ASSERT_TRUE(again);
      EXPECT_TRUE(again->packet == d->packet);
    } else {
      // When the bytes agree, encoder and decoder must also describe them with the same rows.
      EXPECT_EQ(e->fields, d->fields);
    }
    // Success is enough here. Without a version some packets read well at either level, so the
    // level found is not compared.
    auto any = decode_packet_any_level(bytes);
    ASSERT_TRUE(any) << any.error().text();
  }
  EXPECT_EQ(seen.size(), 14u + 15u);  // every type in 5.0, every type but AUTH in 3.1.1
}

TEST(MqttPacketPeer, OurPacketsParseThereIntoTheSameFields) {
  // One name given twice, so the array form in props_json is tried too.
  const Properties user = {MqttProperty::user("k", "v"), MqttProperty::user("k", "w")};
  Connect c5;
  c5.version = MqttVersion::V5;
  c5.clean_start = true;
  c5.keep_alive = 15;
  c5.client_id = "korvel";
  c5.props = {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 60), MqttProperty::integer(PropertyKind::ReceiveMaximum, 9),
              MqttProperty::integer(PropertyKind::MaximumPacketSize, 100000), MqttProperty::integer(PropertyKind::TopicAliasMaximum, 3),
              MqttProperty::integer(PropertyKind::RequestResponseInformation, 1), MqttProperty::user("a", "b")};
  c5.will = Will{{MqttProperty::integer(PropertyKind::WillDelayInterval, 4), MqttProperty::text(PropertyKind::ContentType, "t/p")},
                 "will/x", {'w'}, QoS::AtLeastOnce, true};
  c5.username = "name";
  c5.password = Bytes{'p', 'w'};
  // Shares all but the level and the properties with c5. Both property lists, the CONNECT's and
  // the will's, are cleared because 3.1.1 has no place for them.
  Connect c4 = c5;
  c4.version = MqttVersion::V311;
  c4.props.clear();
  c4.will->props.clear();
  // Each packet is paired with the version it is encoded and compared at. PUBLISH holds two
  // Subscription Identifiers and the SUBSCRIBE filters differ in every option, so swapped fields
  // would show.
  const std::vector<std::pair<MqttPacket, MqttVersion>> packets = {
      {c5, MqttVersion::V5},
      {c4, MqttVersion::V311},
      {ConnAck{true, 0, {MqttProperty::text(PropertyKind::AssignedClientIdentifier, "id"), MqttProperty::integer(PropertyKind::MaximumQos, 1),
                         MqttProperty::integer(PropertyKind::RetainAvailable, 0), MqttProperty::integer(PropertyKind::ServerKeepAlive, 20)}},
       MqttVersion::V5},
      {ConnAck{false, 4, {}}, MqttVersion::V311},
      {Publish{false, QoS::ExactlyOnce, true, "a/b", 77,
               {MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1), MqttProperty::integer(PropertyKind::MessageExpiryInterval, 5),
                MqttProperty::text(PropertyKind::ResponseTopic, "r"), MqttProperty::binary(PropertyKind::CorrelationData, {0xC0}),
                MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 3), MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 4),
                MqttProperty::user("k", "v")},
               {'p', 'a', 'y'}},
       MqttVersion::V5},
      {Publish{true, QoS::AtLeastOnce, false, "x", 1, {}, {}}, MqttVersion::V311},
      {PubAck{{1, 0, {}}}, MqttVersion::V5},
      {PubRec{{2, 0x10, user}}, MqttVersion::V5},
      {PubRel{{3, 0x92, {MqttProperty::text(PropertyKind::ReasonString, "gone")}}}, MqttVersion::V5},
      {PubComp{{4, 0, {}}}, MqttVersion::V311},
      {Subscribe{5, {MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 99)},
                 {{"a/#", {QoS::AtLeastOnce, true, true, 2}}, {"$share/g/b", {QoS::ExactlyOnce, false, false, 0}}}},
       MqttVersion::V5},
      {Subscribe{6, {}, {{"a/+", {QoS::ExactlyOnce, false, false, 0}}}}, MqttVersion::V311},
      {SubAck{5, {MqttProperty::text(PropertyKind::ReasonString, "r")}, {1, 0x80}}, MqttVersion::V5},
      {SubAck{6, {}, {2}}, MqttVersion::V311},
      {Unsubscribe{7, user, {"a/#", "b"}}, MqttVersion::V5},
      {Unsubscribe{8, {}, {"c"}}, MqttVersion::V311},
      {UnsubAck{7, {}, {0, 0x11}}, MqttVersion::V5},
      {UnsubAck{8, {}, {}}, MqttVersion::V311},
      {PingReq{}, MqttVersion::V5},
      {PingResp{}, MqttVersion::V311},
      {Disconnect{0x8B, {MqttProperty::text(PropertyKind::ServerReference, "s"), MqttProperty::integer(PropertyKind::SessionExpiryInterval, 1)}},
       MqttVersion::V5},
      {Disconnect{}, MqttVersion::V311},
      {Auth{{0x19, {MqttProperty::text(PropertyKind::AuthenticationMethod, "m"), MqttProperty::binary(PropertyKind::AuthenticationData, {1})}}},
       MqttVersion::V5},
  };
  json items = json::array();
  for (const auto& [p, v] : packets) {
    auto bytes = encode_packet_bytes(p, v);
    ASSERT_TRUE(bytes) << bytes.error().text();
    // The version goes over as the protocol level, 5 or 4, and the position in the array is the
    // only link between a packet and its answer.
    items.push_back({{"version", v == MqttVersion::V5 ? 5 : 4}, {"hex", to_hex(*bytes)}});
  }
  korv_test::TempDir dir;
  korv_test::write_file(dir / "ours.json", items.dump());
  const json parsed = run_node({"parse", (dir / "ours.json").string()});
  // The loop below pairs both lists by index, so they must be equally long.
  ASSERT_EQ(parsed.size(), packets.size());
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const json expected = expected_json(packets[i].first, packets[i].second);
    SCOPED_TRACE(expected.dump());
    ASSERT_FALSE(parsed[i].contains("error")) << parsed[i].dump();
    // Compares one way only: every expected key must match, while keys that the peer adds on its
    // own are ignored.
    for (const auto& [key, value] : expected.items()) {
      // These two are compared member by member, so a failure names the member and extra members
      // from the peer do not count. The will's own properties are still compared as a whole.
      if (key == "properties" || key == "will") {
        for (const auto& [k2, v2] : value.items()) EXPECT_EQ(parsed[i][key][k2], v2) << key << "." << k2 << " in " << parsed[i].dump();
      } else {
        EXPECT_EQ(parsed[i][key], value) << key << " in " << parsed[i].dump();
      }
    }
  }
}
