/*
 * Pins the MQTT encoder down from four sides: exact bytes for small packets, errors just past the
 * size limits, the wording of recorded field rows, and round trips through the decoder. The first
 * test compares hex strings, so its expectations do not depend on the decoder. The last one needs
 * encoder and decoder to agree on every row as well as on the bytes.
 */
#include <gtest/gtest.h>

#include "hex.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"

using namespace mqtt;

namespace {
constexpr auto V5 = MqttVersion::V5;
constexpr auto V311 = MqttVersion::V311;

// An encoding error becomes part of the compared string, so a failing case prints the reason.
std::string enc(const MqttPacket& p, MqttVersion v) {
  auto e = encode_packet_bytes(p, v);
  return e ? to_hex(*e) : "error: " + e.error().text();
}
}  // namespace

TEST(MqttEncode, ByteExamples) {
  struct Case {
    MqttPacket packet;
    MqttVersion v;
    const char* hex;
  };
  Connect will_connect;
  // The packet's own version differs on purpose from the one passed to the encoder, here and in
  // v5_connect. The expected level bytes, 04 and 05, show that a Connect follows its own field.
  will_connect.version = V311;
  will_connect.clean_start = true;
  will_connect.keep_alive = 60;
  will_connect.client_id = "c";
  will_connect.will = Will{{}, "t", {}, QoS::AtLeastOnce, true};
  will_connect.username = "u";
  Connect v5_connect;
  v5_connect.version = V5;
  v5_connect.will = Will{{}, "t", {'x'}, QoS::AtMostOnce, false};
  // Trailing parts are left out where v5 permits: a PubAck with reason 0 and no properties is just
  // its packet id, reason 0x10 adds one byte, and a property forces both the reason and the
  // property length. Under v3.1.1 reasons disappear altogether. The QoS 0 Publish does not write
  // its packet id 9. Connect flags ae are user name 80, will retain 20, will QoS 1 08, will 04 and
  // clean start 02.
  const Case cases[] = {
      {PingReq{}, V311, "c000"},
      {PingResp{}, V311, "d000"},
      {Disconnect{}, V5, "e000"},
      {Disconnect{0x8B, {}}, V5, "e0018b"},
      {Disconnect{0x8B, {}}, V311, "e000"},
      {PubAck{{7, 0, {}}}, V5, "40020007"},
      {PubAck{{7, 0x10, {}}}, V5, "4003000710"},
      {PubAck{{7, 0, {MqttProperty::text(PropertyKind::ReasonString, "r")}}}, V5, "4008000700041f000172"},
      {PubRel{{1, 0, {}}}, V5, "62020001"},
      {Publish{false, QoS::AtMostOnce, false, "a", 9, {}, {'h'}}, V311, "300400016168"},
      {Subscribe{1, {}, {}}, V311, "82020001"},
      {Unsubscribe{1, {}, {"a"}}, V5, "a206000100000161"},
      {UnsubAck{3, {}, {0x11}}, V311, "b0020003"},
      {UnsubAck{3, {}, {0x11}}, V5, "b00400030011"},
      {will_connect, V5, "10150004" "4d515454" "04" "ae" "003c" "000163" "000174" "0000" "000175"},
      {v5_connect, V311, "10140004" "4d515454" "05" "04" "0000" "00" "0000" "00" "000174" "000178"},
  };
  for (const Case& c : cases) EXPECT_EQ(enc(c.packet, c.v), c.hex) << c.hex;
}

TEST(MqttEncode, LimitsAreEncodeErrors) {
  Publish p;
  // 65,535 bytes is the most a 16-bit length prefix can state, so this topic must pass and one
  // more byte must fail.
  p.topic = std::string(65535, 'a');
  EXPECT_TRUE(encode_packet_bytes(p, V5));
  p.topic.push_back('a');
  auto e = encode_packet_bytes(p, V5);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text(), "Topic Name is 65536 bytes: a UTF-8 String or Binary Data holds at most 65,535");
  // One above the largest value four length bytes of 7 bits each can carry, 2^28 - 1.
  Subscribe s{1, {MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 268435456)}, {}};
  auto se = encode_packet_bytes(s, V5);
  ASSERT_FALSE(se);
  EXPECT_EQ(se.error().text(), "Subscription Identifier is above 268,435,455, the largest Variable Byte Integer");
  Publish big;
  big.topic = "a";
  // The topic takes 3 bytes, a 2-byte length and "a", so the body comes to 268435456, one over the
  // limit. V311 is used because v5 would add a property length byte.
  big.payload = Bytes(268435456 - 3);
  auto be = encode_packet_bytes(big, V311);
  ASSERT_FALSE(be);
  EXPECT_EQ(be.error().text(),
            "the packet would be 268435456 bytes after the fixed header: Remaining Length holds at most 268,435,455");
  EXPECT_EQ((EncodeError{EncodeError::Kind::StringTooLong, "a User Property value", 70000}).text(),
            "a User Property value is 70000 bytes: a UTF-8 String or Binary Data holds at most 65,535");
}

TEST(MqttEncode, RemainingLengthSizesAndRows) {
  struct Case {
    std::size_t body;
    std::size_t header;
    const char* text;
  };
  // 127 is the last size that fits one length byte, and 16384 the first that needs three. The
  // header column adds the packet type byte, hence 2, 3 and 4.
  const Case cases[] = {{127, 2, "127 bytes"}, {128, 3, "128 bytes · 2-byte encoding"}, {16384, 4, "16384 bytes · 3-byte encoding"}};
  for (const Case& c : cases) {
    Publish p;
    p.topic = "a";
    p.payload = Bytes(c.body - 3, 'x');
    auto e = encode_packet(p, V311, true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bytes.size(), c.header + c.body);
    EXPECT_EQ(e->fields[2].value, c.text);
  }
  Subscribe none{1, {}, {}};
  EXPECT_EQ(encode_packet(none, V5, true)->fields.back().value, "0 topic filters");
  Subscribe one{1, {}, {{"a", {}}}};
  auto rows = encode_packet(one, V5, true)->fields;
  // With one filter, two more rows follow the count, so it stands third from the end; with none,
  // as above, it is the last row.
  EXPECT_EQ(rows[rows.size() - 3].value, "1 topic filter");
}

TEST(MqttEncode, RowsMatchTheDecoderAndBytesRoundTrip) {
  Connect c;
  c.version = V5;
  c.clean_start = true;
  c.keep_alive = 30;
  c.props = {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 60), MqttProperty::user("k", "v")};
  c.client_id = "client";
  c.will = Will{{MqttProperty::integer(PropertyKind::WillDelayInterval, 5)}, "will/t", {'b', 'y', 'e'}, QoS::ExactlyOnce, true};
  c.username = "user";
  c.password = Bytes{'s', 'e', 'c'};
  const MqttPacket packets[] = {
      c,
      ConnAck{true, 0x87, {MqttProperty::text(PropertyKind::ReasonString, "no")}},
      Publish{true, QoS::AtLeastOnce, true, "a/b", 10,
              {MqttProperty::integer(PropertyKind::MessageExpiryInterval, 9), MqttProperty::binary(PropertyKind::CorrelationData, {1, 2})},
              {'{', '}'}},
      PubRec{{3, 0x10, {MqttProperty::user("a", "b")}}},
      Subscribe{4, {MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 300)}, {{"a/+", {QoS::AtLeastOnce, true, false, 1}}, {"#", {}}}},
      SubAck{4, {}, {0, 1, 0x80}},
      Unsubscribe{5, {}, {"a/+", "b"}},
      UnsubAck{5, {}, {0, 0x11}},
      PingReq{},
      Disconnect{0x04, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 0)}},
      Auth{{0x18, {MqttProperty::text(PropertyKind::AuthenticationMethod, "m")}}},
  };
  for (const MqttPacket& p : packets) {
    for (auto v : {V5, V311}) {
      // Type 15 is Auth, which exists only in MQTT 5.
      if (v == V311 && packet_type(p) == 15) continue;
      SCOPED_TRACE(testing::Message() << int(packet_type(p)) << (v == V5 ? " v5" : " v311"));
      auto e = encode_packet(p, v, true);
      ASSERT_TRUE(e) << e.error().text();
      // Recording rows must not alter the bytes.
      EXPECT_EQ(encode_packet_bytes(p, v).value(), e->bytes);
      DecodeOptions o;
      o.version = v;
      o.record_fields = true;
      auto d = decode_packet(e->bytes, o);
      ASSERT_TRUE(d) << d.error().text();
      EXPECT_EQ(d->trailing, 0u);
      EXPECT_EQ(d->fields, e->fields);
      // v3.1.1 drops properties and most reason codes, so only a v5 round trip can give back an
      // equal packet.
      if (v == V5) {
        EXPECT_TRUE(d->packet == p);
      }
    }
  }
  // Byte 9 holds the Connect flags: one type byte, one length byte, six for the protocol name and
  // one for the level come first. F6 is user name 80, password 40, will retain 20, will QoS 2 10,
  // will 04 and clean start 02.
  EXPECT_EQ(encode_packet(c, V5, true)->bytes[9], 0xF6);
}
