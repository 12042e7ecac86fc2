/*
 * Checks the packet decoder on hand-written hex and on packets built by the encoder, along with
 * the texts and lookups that go with it. Hex strings run through decode, which yields either a
 * packet with its descriptive rows or an error with its message, kind, offset and the rows read so
 * far. The rows are then picked out by name or compared as a list of names. Further tests cover
 * reason codes, property texts, protocol levels and property lookups without any packet bytes. The
 * tests do not depend on each other's order; what they share is decode's static buffer, which each
 * call overwrites.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "hex.hpp"
#include "mqtt/connect.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/property_lookup.hpp"
#include "mqtt/reason.hpp"

using namespace mqtt;
using K = DecodeErrorKind;

namespace {

// Turns hex into bytes and decodes them at the given version. The bytes sit in a static buffer, so
// they outlive the call, but only until the next one replaces them.
std::expected<DecodedPacket, PacketDecodeError> decode(std::string_view h, MqttVersion v, bool rows = true) {
  static Bytes keep;
  keep = hex(h);
  DecodeOptions o;
  o.version = v;
  o.record_fields = rows;
  return decode_packet(keep, o);
}

std::vector<std::string> names(const Fields& f) {
  std::vector<std::string> out;
  for (const auto& x : f) out.push_back(x.name);
  return out;
}

// Returns the first row with exactly this name, or nullptr. Names can repeat: a CONNECT with a
// will has two "Property Length" rows, and this finds the earlier one. The pointer is into f and
// lasts no longer than f does.
const MqttPacketField* find(const Fields& f, std::string_view name) {
  for (const auto& x : f)
    if (x.name == name) return &x;
  return nullptr;
}

constexpr auto V5 = MqttVersion::V5;
constexpr auto V311 = MqttVersion::V311;

// One broken packet and everything its error must say. The hex also labels the case in failure
// output, and the offset counts from byte 0 of the packet, fixed header included.
struct ErrorCase {
  const char* bytes;
  MqttVersion version;
  const char* message;
  K kind;
  std::size_t offset;
  std::vector<std::string> rows;  // names of the rows kept
};

}  // namespace

TEST(MqttDecode, EveryBrokenRuleNamesItsRuleOffsetKindAndKeepsRows) {
  // The three rows that exist once the fixed header has been read. Cases that fail earlier spell
  // out their shorter list instead.
  const std::vector<std::string> fh = {"Fixed header", "Packet type and flags", "Remaining Length"};
  // Appends to a copy, so fh itself stays at three rows for the next case.
  auto with = [&](std::vector<std::string> more) {
    auto r = fh;
    r.insert(r.end(), more.begin(), more.end());
    return r;
  };
  // Incomplete means more bytes could still help, Malformed that they could not. 30 0A announces
  // 10 bytes where 6 follow, so its Topic Name of 9 bytes is Incomplete. 82 06 has its 6 bytes, so
  // the missing options byte is Malformed. The rows show how far reading got: Packet Identifier 0
  // is read and then refused, so its row stays, while a Topic Name with bad UTF-8 leaves none.
  // Order counts too: 3E has both DUP and QoS 3 set, and the QoS rule is the one reported.
  const ErrorCase cases[] = {
      {"", V5, "0 bytes: an MQTT packet has at least 2 (type and Remaining Length)", K::Incomplete, 0, {}},
      {"30", V5, "1 byte: an MQTT packet has at least 2 (type and Remaining Length)", K::Incomplete, 0, {}},
      {"00 00", V5, "type 0 in byte 0 (0x00) is reserved: not an MQTT control packet", K::Malformed, 0, {"Fixed header"}},
      {"30 80", V5, "Remaining Length: the Variable Byte Integer runs past the end", K::Incomplete, 1,
       {"Fixed header", "Packet type and flags"}},
      {"30 FF FF FF FF 7F", V5, "Remaining Length: a Variable Byte Integer has at most 4 bytes", K::Malformed, 1,
       {"Fixed header", "Packet type and flags"}},
      {"60 02 00 01", V5, "PUBREL must carry flags 0010, not 0000 (Malformed Packet)", K::Malformed, 0,
       {"Fixed header", "Packet type and flags"}},
      {"36 00", V5, "QoS bits are 11: QoS 3 does not exist (Malformed Packet)", K::Malformed, 0, {"Fixed header", "Packet type and flags"}},
      {"38 00", V5, "DUP is 1 on a QoS 0 PUBLISH (Malformed Packet)", K::Malformed, 0, {"Fixed header", "Packet type and flags"}},
      {"3E 00", V5, "QoS bits are 11: QoS 3 does not exist (Malformed Packet)", K::Malformed, 0, {"Fixed header", "Packet type and flags"}},
      {"40 03 00 05 00", V311, "1 byte after the last field of PUBACK (Remaining Length 3)", K::Malformed, 4,
       with({"Variable header", "Packet Identifier"})},
      {"40 02 00 00", V5, "Packet Identifier 0 is not allowed", K::ProtocolError, 2, with({"Variable header", "Packet Identifier"})},
      {"30 0A 00 03 61 2F 62 00", V5, "Remaining Length says 10 bytes, 6 follow the header", K::Incomplete, 8,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"30 0A 00 09 61 2F 62 78", V5, "Topic Name: needs 9 bytes at offset 4, the packet ends at 8", K::Incomplete, 4,
       with({"Variable header"})},
      {"30 06 00 03 61 2B 62 00", V311, "Topic Name \"a+b\" contains a wildcard: allowed only in filters", K::ProtocolError, 2,
       with({"Variable header", "Topic Name"})},
      {"30 02 00 00", V311, "an empty Topic Name is not allowed in MQTT 3.1.1", K::ProtocolError, 2, with({"Variable header", "Topic Name"})},
      {"30 03 00 00 00", V5, "an empty Topic Name needs a Topic Alias (Protocol Error)", K::ProtocolError, 2,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"30 07 00 01 61 03 23 00 00", V5, "Topic Alias 0 is not allowed (Protocol Error)", K::ProtocolError, 9,
       with({"Variable header", "Topic Name", "Properties", "Property Length", "Topic Alias"})},
      {"30 05 00 03 61 C3 28", V5, "Topic Name is not valid UTF-8", K::Malformed, 4, with({"Variable header"})},
      {"30 05 00 03 61 00 62", V5, "Topic Name contains U+0000", K::Malformed, 4, with({"Variable header"})},
      {"82 03 00 01 00", V5, "SUBSCRIBE without a topic filter (Protocol Error)", K::ProtocolError, 5,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length", "Payload"})},
      {"A2 02 00 01", V311, "UNSUBSCRIBE without a topic filter (Protocol Error)", K::ProtocolError, 4,
       with({"Variable header", "Packet Identifier", "Payload"})},
      {"82 07 00 01 00 00 01 61 03", V5, "QoS 3 in Subscription Options (Malformed Packet)", K::Malformed, 9,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length", "Payload", "Topic Filter", "Subscription Options"})},
      {"82 07 00 01 00 00 01 61 46", V5, "reserved bits set in Subscription Options (Malformed Packet)", K::Malformed, 9,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length", "Payload", "Topic Filter", "Subscription Options"})},
      {"82 07 00 01 00 00 01 61 32", V5, "Retain Handling 3 is not allowed (Protocol Error)", K::ProtocolError, 9,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length", "Payload", "Topic Filter", "Subscription Options"})},
      {"82 06 00 01 00 01 61 04", V311, "reserved bits set in Subscription Options (Malformed Packet)", K::Malformed, 8,
       with({"Variable header", "Packet Identifier", "Payload", "Topic Filter", "Requested QoS"})},
      {"82 06 00 01 00 00 01 61", V5, "Subscription Options: needs 1 byte at offset 8, the packet ends at 8", K::Malformed, 8,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length", "Payload", "Topic Filter"})},
      {"C0 01 00", V5, "PINGREQ has Remaining Length 0, not 1", K::Malformed, 2, fh},
      {"E0 01 00", V311, "MQTT 3.1.1 DISCONNECT has Remaining Length 0", K::Malformed, 2, fh},
      {"F0 01 00", V311, "MQTT 3.1.1 AUTH has Remaining Length 0", K::Malformed, 2, fh},
      {"F0 00", V311, "AUTH does not exist in MQTT 3.1.1", K::Malformed, 2, fh},
      {"20 02 02 00", V311, "reserved bits set in Acknowledge Flags (Malformed Packet)", K::Malformed, 3,
       with({"Variable header", "Acknowledge Flags"})},
      // CONNECT
      {"10 0C 00 06 4D 51 49 73 64 70 03 02 00 3C", V311, "MQTT 3.1 (\"MQIsdp\", level 3) is not supported", K::ProtocolError, 2,
       with({"Variable header", "Protocol Name"})},
      {"10 0A 00 04 4D 51 54 55 04 02 00 3C", V311, "Protocol Name \"MQTU\" is not \"MQTT\"", K::ProtocolError, 2,
       with({"Variable header", "Protocol Name"})},
      {"10 0A 00 04 4D 51 54 54 06 02 00 3C", V5, "Protocol Level 6: Unsupported Protocol Version (0x84)", K::ProtocolError, 8,
       with({"Variable header", "Protocol Name", "Protocol Level"})},
      {"10 0A 00 04 4D 51 54 54 04 01 00 3C", V311, "the reserved bit of Connect Flags is set (Malformed Packet)", K::Malformed, 10,
       with({"Variable header", "Protocol Name", "Protocol Level", "Connect Flags"})},
      {"10 0A 00 04 4D 51 54 54 04 18 00 3C", V311, "Will QoS and Will Retain must agree with the Will Flag (Malformed Packet)",
       K::Malformed, 10, with({"Variable header", "Protocol Name", "Protocol Level", "Connect Flags"})},
      {"10 0A 00 04 4D 51 54 54 04 20 00 3C", V311, "Will QoS and Will Retain must agree with the Will Flag (Malformed Packet)",
       K::Malformed, 10, with({"Variable header", "Protocol Name", "Protocol Level", "Connect Flags"})},
      {"10 0A 00 04 4D 51 54 54 04 40 00 3C", V311, "MQTT 3.1.1: a password needs a user name (Malformed Packet)", K::Malformed, 10,
       with({"Variable header", "Protocol Name", "Protocol Level", "Connect Flags"})},
      // Properties
      {"10 0E 00 04 4D 51 54 54 05 02 00 3C 03 23 00 01 00 00", V5, "Topic Alias (0x23) is not allowed in CONNECT", K::ProtocolError, 13,
       with({"Variable header", "Protocol Name", "Protocol Level", "Connect Flags", "Keep Alive", "Properties", "Property Length"})},
      {"30 0B 00 01 61 06 18 00 00 00 01 00 00", V5, "Will Delay Interval (0x18) is not allowed in PUBLISH", K::ProtocolError, 6,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"30 05 00 01 61 01 00", V5, "0x00 at offset 6 is not a v5 property identifier", K::Malformed, 6,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"30 05 00 01 61 01 2B", V5, "0x2B at offset 6 is not a v5 property identifier", K::Malformed, 6,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"20 0D 00 00 0A 11 00 00 00 01 11 00 00 00 02", V5, "Session Expiry Interval appears twice (Protocol Error)", K::ProtocolError, 10,
       with({"Variable header", "Acknowledge Flags", "Reason Code", "Properties", "Property Length", "Session Expiry Interval"})},
      {"82 0B 00 01 04 0B 01 0B 02 00 01 61 00", V5, "Subscription Identifier appears twice (Protocol Error)", K::ProtocolError, 7,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length", "Subscription Identifier"})},
      {"82 09 00 01 02 0B 00 00 01 61 00", V5, "Subscription Identifier 0 is not allowed", K::ProtocolError, 5,
       with({"Variable header", "Packet Identifier", "Properties", "Property Length"})},
      {"30 08 00 01 61 02 23 00 07 78", V5, "Topic Alias runs past the Property Length", K::Malformed, 7,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"30 0A 00 01 61 04 26 00 01 6B 00 05", V5, "User Property runs past the Property Length", K::Malformed, 10,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
      {"30 05 00 01 61 05 01", V5, "Properties: needs 5 bytes at offset 6, the packet ends at 7", K::Malformed, 6,
       with({"Variable header", "Topic Name", "Properties", "Property Length"})},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto r = decode(c.bytes, c.version);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().offset, c.offset);
    // Names and order must both match, so an extra row fails as much as a missing one.
    EXPECT_EQ(names(r.error().fields), c.rows);
    EXPECT_EQ(r.error().text(), fmt::format("{} (at byte {})", c.message, c.offset));
    // Decoded again without rows: recording them must not change which rule is reported, and none
    // may be left in the error.
    auto plain = decode(c.bytes, c.version, false);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().message, c.message);
    EXPECT_TRUE(plain.error().fields.empty());
  }
}

TEST(MqttDecode, GoodPacketsGiveRecordsAndRows) {
  {
    auto r = decode("40 02 00 05", V311);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<PubAck>(r->packet).pid, 5);
    // In 5.0 a PUBACK of just two bytes stands for reason 0 without properties, so the same hex is
    // good in both versions.
    EXPECT_TRUE(decode("40 02 00 05", V5)->packet == (MqttPacket{PubAck{{5, 0, {}}}}));
  }
  {  // QoS 0 PUBLISH: no Packet Identifier, row offsets from 0
    // The 5 bytes are the topic length 00 01, 'a', a Property Length of 0 and the payload 'h'. In
    // 3.1.1 that zero would belong to the payload.
    auto r = decode("30 05 00 01 61 00 68", V5);
    ASSERT_TRUE(r);
    const auto& p = std::get<Publish>(r->packet);
    // 0 stands for no identifier here, since a real one can never be 0.
    EXPECT_EQ(p.pid, 0);
    EXPECT_EQ(p.payload, Bytes{'h'});
    EXPECT_EQ(find(r->fields, "Packet Identifier"), nullptr);
    // Row 0 is the group heading and row 1 its first member, so both start at byte 0. Remaining
    // Length follows at byte 1.
    EXPECT_EQ(r->fields[0].start, 0u);
    EXPECT_EQ(r->fields[1].start, 0u);
    EXPECT_EQ(r->fields[2].start, 1u);
    EXPECT_EQ(r->fields[0].value, "PUBLISH · DUP 0 · QoS 0 · RETAIN 0");
    EXPECT_EQ(r->fields[1].value, "0x30 = PUBLISH (3) · DUP 0 · QoS 0 · RETAIN 0");
    EXPECT_EQ(r->fields[2].value, "5 bytes");
    EXPECT_EQ(find(r->fields, "Properties")->value, "none");
    EXPECT_EQ(find(r->fields, "Payload")->value, "h");
  }
  {  // empty topic with alias
    // An empty topic is accepted because the alias is there: 23 is the property and 00 07 its
    // value. The 3 bytes in the Properties text are the Property Length, without the length byte
    // itself.
    auto r = decode("30 06 00 00 03 23 00 07", V5);
    ASSERT_TRUE(r);
    EXPECT_EQ(find(r->fields, "Topic Name")->value, "\"\" · the Topic Alias names it");
    EXPECT_EQ(find(r->fields, "Topic Alias")->value, "7");
    EXPECT_EQ(find(r->fields, "Topic Alias")->data_type, "0x23 Two Byte Integer");
    EXPECT_EQ(find(r->fields, "Properties")->value, "1 · 3 bytes");
  }
  {  // CONNECT asked as 3.1.1 but level 5
    // The level byte 05 wins over the version asked for, and it has to: read as 3.1.1, the
    // Property Length would be taken for the start of the Client Identifier.
    auto r = decode("10 0D 00 04 4D 51 54 54 05 02 00 3C 00 00 00", V311);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->version, V5);
    EXPECT_EQ(std::get<Connect>(r->packet).version, V5);
    EXPECT_EQ(find(r->fields, "Client Identifier")->value, "\"\" (the server assigns one)");
    EXPECT_EQ(find(r->fields, "Protocol Level")->value, "5 (MQTT 5.0)");
  }
  {  // 3.1.1 UNSUBACK, 5.0 DISCONNECTs, empty SUBACK
    auto r = decode("B0 02 00 07", V311);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::get<UnsubAck>(r->packet).codes.empty());
    // With Remaining Length 0 there is no reason byte, so no rows follow the fixed header.
    auto d0 = decode("E0 00", V5);
    EXPECT_EQ(names(d0->fields), (std::vector<std::string>{"Fixed header", "Packet type and flags", "Remaining Length"}));
    // One byte after the header is the reason alone; the Property Length may be missing as well.
    EXPECT_EQ(std::get<Disconnect>(decode("E0 01 8E", V5)->packet).reason, 0x8E);
    // Identifier 1, Property Length 0 and then nothing. A SUBACK without codes is accepted, unlike
    // a SUBSCRIBE without filters, which is an error.
    auto s = decode("90 03 00 01 00", V5);
    ASSERT_TRUE(s);
    EXPECT_TRUE(std::get<SubAck>(s->packet).codes.empty());
    EXPECT_EQ(s->fields.back().value, "0 reason codes");
  }
  {  // SUBSCRIBE options 0x2E accepted; rows and texts
    // 0x2E is 0010 1110: retain handling 10 is 2, retain as published 1, no local 1, QoS 10 is 2.
    // The highest two bits are reserved and must be 0.
    auto r = decode("82 08 00 01 00 00 02 61 2F 2E", V5);
    ASSERT_TRUE(r);
    const auto& f = std::get<Subscribe>(r->packet).filters.at(0);
    EXPECT_EQ(f.filter, "a/");
    EXPECT_EQ(f.opts, (SubOptions{QoS::ExactlyOnce, true, true, 2}));
    EXPECT_EQ(find(r->fields, "Subscription Options")->value,
              "0x2E · QoS 2 · no local 1 · retain as published 1 · retain handling 2");
    EXPECT_EQ(find(r->fields, "Payload")->value, "1 topic filter");
    EXPECT_EQ(r->fields[1].value, "0x82 = SUBSCRIBE (8) · flags 0010");
  }
  {  // Remaining Length texts
    // C8 01 is a two-byte Remaining Length: 0x48 is 72, plus 1 times 128 gives 200. The packet is
    // therefore filled up to 3 header bytes and 200 more.
    Bytes big = {0x30, 0xC8, 0x01, 0x00, 0x01, 'a', 0x00};
    big.resize(3 + 200, 'x');
    DecodeOptions o;
    o.record_fields = true;
    auto r = decode_packet(big, o);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->fields[2].value, "200 bytes · 2-byte encoding");
  }
}

TEST(MqttDecode, ConnectWithWillUserAndPasswordHidesThePassword) {
  // After the keep-alive 00 3C come the CONNECT properties (05, Session Expiry 60), client id "c",
  // the Will Properties (02, Payload Format 1), will topic "a/b", will payload "hi", the user name
  // and the password. The flags EE are 1110 1110: user, password, will retain, QoS 01, will and
  // clean start, with the reserved bit 0.
  const Bytes pkt = hex(
      "10 2B 00 04 4D 51 54 54 05 EE 00 3C 05 11 00 00 00 3C 00 01 63 02 01 01 00 03 61 2F 62 00 02 68 69 00 04 75 73 65 72 00 04 7A 71 39 78");
  DecodeOptions o;
  o.record_fields = true;
  auto r = decode_packet(pkt, o);
  ASSERT_TRUE(r) << r.error().text();
  const auto& c = std::get<Connect>(r->packet);
  EXPECT_EQ(c.client_id, "c");
  ASSERT_TRUE(c.will);
  EXPECT_EQ(c.will->topic, "a/b");
  EXPECT_EQ(c.will->qos, QoS::AtLeastOnce);
  EXPECT_TRUE(c.will->retain);
  EXPECT_EQ(c.username, "user");
  EXPECT_EQ(c.password, (Bytes{'z', 'q', '9', 'x'}));
  const std::vector<std::string> tail = {"Payload", "Client Identifier", "Will Properties", "Property Length", "Payload Format Indicator",
                                         "Will Topic", "Will Payload", "User Name", "Password"};
  auto all = names(r->fields);
  // Compares the last nine rows, which are the payload in wire order. The Will Properties come
  // before the will's topic, and the password is last.
  EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<long>(tail.size()), all.end()), tail);
  EXPECT_EQ(find(r->fields, "Password")->value, "(hidden)");
  EXPECT_EQ(find(r->fields, "Will Payload")->value, "2 bytes · hi");
  EXPECT_EQ(find(r->fields, "Connect Flags")->value,
            "0xEE · user 1 · password 1 · will retain 1 · will QoS 1 · will 1 · clean start 1");
  // Looks through every row and not just the password's, since a summary or a neighbouring field
  // could repeat the text. Nothing else in the packet contains "zq9x", so a hit can only come from
  // the password.
  for (const auto& f : r->fields) EXPECT_EQ(f.value.find("zq9x"), std::string::npos) << f.name;
  EXPECT_EQ(protocol_level_text(6), "6 (unknown)");
  // 0x03 sets the reserved bit and the clean bit. The text names the fault instead of refusing it,
  // and for 3.1.1 it says "clean session" where 5.0 says "clean start".
  EXPECT_EQ(connect_flags_text(0x03, V311),
            "0x03 · user 0 · password 0 · will retain 0 · will QoS 0 · will 0 · clean session 1 · reserved bit set (Malformed)");
}

TEST(MqttDecode, ThePasswordRowSaysNothingOfThePasswordButMarksItsBytes) {
  // At 0 the password is present but empty and still gets its row. 300 needs both bytes of the
  // length prefix, 01 2C. The text is the same for each length, so it does not give the length
  // away.
  for (std::size_t length : {0u, 1u, 4u, 17u, 300u}) {
    SCOPED_TRACE(length);
    Connect c;
    c.version = MqttVersion::V5;
    c.client_id = "c";
    c.username = "user";
    c.password = Bytes(length, 'k');
    auto encoded = encode_packet(MqttPacket(c), MqttVersion::V5, true);
    ASSERT_TRUE(encoded) << encoded.error().text();
    DecodeOptions o;
    o.record_fields = true;
    auto decoded = decode_packet(encoded->bytes, o);
    ASSERT_TRUE(decoded) << decoded.error().text();
    // Encoder and decoder each make their own rows, so both have to hide the value.
    for (const auto* fields : {&encoded->fields, &decoded->fields}) {
      const auto* row = find(*fields, "Password");
      ASSERT_TRUE(row);
      EXPECT_EQ(row->value, "(hidden)");
      // Its two length bytes and the password, at the end of the packet.
      EXPECT_EQ(row->end, encoded->bytes.size());
      EXPECT_EQ(row->end - row->start, 2 + length);
    }
  }
}

TEST(MqttDecode, AnyLevelPrefersACleanFiveReading) {
  // Read as 5.0, the first 01 is a Property Length, and the single byte 02 it covers is no
  // complete property. That reading fails, so the 3.1.1 one is taken, with 1 and 2 as codes.
  auto a = decode_packet_any_level(hex("90 04 00 01 01 02"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->version, V311);
  EXPECT_EQ(std::get<SubAck>(a->packet).codes, (std::vector<std::uint8_t>{1, 2}));
  // Good at both levels: an empty property list in 5.0, or a single code 0 in 3.1.1. The 5.0
  // reading is preferred.
  auto b = decode_packet_any_level(hex("90 03 00 01 00"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->version, V5);
  // A PINGREQ with a PINGRESP behind it. Only the first is decoded; size is its 2 bytes and
  // trailing counts the 2 after it.
  auto c = decode_packet_any_level(hex("C0 00 D0 00"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->version, V5);
  EXPECT_EQ(c->trailing, 2u);
  EXPECT_EQ(c->size, 2u);
}

TEST(MqttVersion, ProtocolLevelThereAndBack) {
  for (auto [version, level] : {std::pair{V311, 4}, std::pair{V5, 5}}) {
    EXPECT_EQ(protocol_level(version), level);
    EXPECT_EQ(version_of_protocol_level(static_cast<std::uint8_t>(level)), version) << level;
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int level = 0; level <= 255; ++level) {
    if (level == 4 || level == 5) continue;
    EXPECT_EQ(version_of_protocol_level(static_cast<std::uint8_t>(level)), std::nullopt) << level;
  }
}

TEST(MqttReason, NamesDependOnPacketAndVersion) {
  struct Case {
    // The type is the control packet type from the high four bits of byte 0: 2 is CONNACK, 4
    // PUBACK, 9 SUBACK, 14 DISCONNECT.
    std::uint8_t code, type;
    MqttVersion v;
    const char* name;
  };
  // One code can have several names: 0 is a granted QoS in a SUBACK, a normal end in a DISCONNECT
  // and plain success in a PUBACK. In 3.1.1, CONNACK and SUBACK have lists of their own, and codes
  // outside them read "reserved", such as 6 in a CONNACK. A PUBACK takes the 5.0 name even when
  // asked as 3.1.1. A name does not mean the packet may carry the code: 1 in a 5.0 CONNACK still
  // reads "Granted QoS 1".
  const Case cases[] = {
      {0, 9, V5, "Granted QoS 0"},       {0, 14, V5, "Normal disconnection"},  {0, 4, V5, "Success"},
      {0x80, 9, V311, "Failure"},        {0x80, 9, V5, "Unspecified error"},   {1, 2, V311, "unacceptable protocol version"},
      {1, 2, V5, "Granted QoS 1"},       {6, 2, V311, "reserved"},             {3, 9, V311, "reserved"},
      {0x10, 4, V311, "No matching subscribers"}, {0x03, 4, V5, "reserved"}, {0x05, 4, V5, "reserved"},
      {0xA3, 4, V5, "reserved"},         {0xFF, 4, V5, "reserved"},            {0xA2, 14, V5, "Wildcard Subscriptions not supported"},
      {0, 2, V311, "Connection Accepted"}, {2, 9, V311, "Success, maximum QoS 2"},
  };
  // The casts to int make a failure print numbers, since a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(reason_code_name(c.code, c.type, c.v), c.name) << int(c.code) << " " << int(c.type);
  EXPECT_EQ(reason_code_text(0x87, 2, V5), "0x87 Not authorized");
}

TEST(MqttProperties, ValueTextsAndTable) {
  struct Case {
    MqttProperty p;
    const char* text;
  };
  // The largest 32-bit value means "never" only for Session Expiry; for Message Expiry it is an
  // ordinary number of seconds. Sizes get a comma every three digits, so 999 has none and 1048576
  // has two. Quotes inside a text are not escaped, and empty binary data gives an empty text.
  const Case cases[] = {
      {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 4294967295u), "4294967295 (never expires)"},
      {MqttProperty::integer(PropertyKind::MessageExpiryInterval, 4294967295u), "4294967295 s"},
      {MqttProperty::integer(PropertyKind::MaximumPacketSize, 268435455), "268,435,455 bytes"},
      {MqttProperty::integer(PropertyKind::MaximumPacketSize, 999), "999 bytes"},
      {MqttProperty::integer(PropertyKind::MaximumPacketSize, 1048576), "1,048,576 bytes"},
      {MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 0), "0 unspecified bytes"},
      {MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1), "1 UTF-8 text"},
      {MqttProperty::integer(PropertyKind::RetainAvailable, 0), "0 no"},
      {MqttProperty::integer(PropertyKind::SharedSubscriptionAvailable, 1), "1 yes"},
      {MqttProperty::binary(PropertyKind::CorrelationData, {0x0A, 0xFF, 0x10}), "0A FF 10"},
      {MqttProperty::binary(PropertyKind::AuthenticationData, {}), ""},
      {MqttProperty::text(PropertyKind::ContentType, "a\"b"), "\"a\"b\""},
      {MqttProperty::user("k", "v"), "\"k\" = \"v\""},
  };
  for (const Case& c : cases) EXPECT_EQ(property_value_text(c.p), c.text);
  EXPECT_EQ(property_table.size(), 27u);
  // The table must be in the order of PropertyKind, because position i is taken for the kind with
  // value i. Looking up each id also shows that no two entries share one, since the second would
  // come back with the wrong index.
  for (std::size_t i = 0; i < property_table.size(); ++i)
    EXPECT_EQ(property_kind_of_id(property_table[i].id), static_cast<PropertyKind>(i));
  // 0x2A is the highest identifier that 5.0 defines, so 0x2B has to come back empty.
  EXPECT_FALSE(property_kind_of_id(0x2B));
}

TEST(MqttProperties, RepeatsAllowedWhereTheRulesSay) {
  // two User Properties in a CONNECT; two Subscription Identifiers in a PUBLISH
  auto c = decode("10 19 00 04 4D 51 54 54 05 02 00 3C 0C 26 00 01 61 00 00 26 00 01 62 00 00 00 00", V5);
  // The Property Length 0C is 12, two User Properties of 6 bytes each: 26, a one-letter name and
  // an empty value.
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(std::get<Connect>(c->packet).props.size(), 2u);
  auto p = decode("30 09 00 01 61 04 0B 05 0B 09 78", V5);
  ASSERT_TRUE(p) << p.error().text();
  // The same repeat in a SUBSCRIBE is a Protocol Error. A PUBLISH may carry one identifier for
  // each subscription it matched.
  EXPECT_EQ(subscription_identifiers(std::get<Publish>(p->packet).props), (std::vector<std::uint32_t>{5, 9}));
  // Will Delay Interval decodes in the Will Properties
  auto w = decode("10 18 00 04 4D 51 54 54 05 06 00 3C 00 00 00 05 18 00 00 00 0A 00 01 74 00 00", V5);
  ASSERT_TRUE(w) << w.error().text();
  // Where the property stands decides: 0x18 is refused in a PUBLISH but belongs in the Will
  // Properties. Its value 00 00 00 0A is 10.
  ASSERT_EQ(std::get<Connect>(w->packet).will->props.size(), 1u);
  EXPECT_EQ(std::get<Connect>(w->packet).will->props[0].number(), 10u);
  // Property Length 0
  auto e = decode("30 04 00 01 61 00", V5);
  ASSERT_TRUE(e);
  const auto* g = find(e->fields, "Properties");
  EXPECT_EQ(g->value, "none");
  // Even an empty list has a row, and it covers the Property Length byte: byte 5, with the end at
  // 6 not included.
  EXPECT_EQ(g->start, 5u);
  EXPECT_EQ(g->end, 6u);
}

TEST(MqttPropertyLookup, FirstTextAndAllIdentifiers) {
  Properties props = {MqttProperty::text(PropertyKind::ReasonString, ""), MqttProperty::text(PropertyKind::ReasonString, "second"),
                      MqttProperty::text(PropertyKind::AssignedClientIdentifier, "cid")};
  // The first Reason String wins even though it is empty. Present but empty is not the same as
  // absent, which gives nullopt as two lines below.
  EXPECT_EQ(reason_string_property(props), std::optional<std::string>(""));
  EXPECT_EQ(assigned_client_id_property(props), std::optional<std::string>("cid"));
  EXPECT_FALSE(reason_string_property({}));
  EXPECT_TRUE(subscription_identifiers({}).empty());
  // Every identifier in list order, repeats kept; other kinds passed over.
  const Properties publish = {MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 5),
                              MqttProperty::integer(PropertyKind::TopicAlias, 2),
                              MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 9),
                              MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 5)};
  EXPECT_EQ(subscription_identifiers(publish), (std::vector<std::uint32_t>{5, 9, 5}));
  EXPECT_FALSE(assigned_client_id_property(publish));
}

// More properties than the list keeps inside itself: they move to the heap and all come back.
TEST(MqttDecode, ManyPropertiesRoundTrip) {
  Publish p;
  p.topic = "a/b";
  p.qos = QoS::AtLeastOnce;
  p.pid = 3;
  p.props.push_back(MqttProperty::integer(PropertyKind::MessageExpiryInterval, 60));
  // Seven of these and the expiry above make the eight properties counted below. They share
  // neither name nor kind with each other's neighbours by accident: the number in each name lets
  // the final comparison notice a changed order.
  for (int i = 0; i < 7; ++i) p.props.push_back(MqttProperty::user(fmt::format("name {} of a longer user property", i), "v"));
  p.payload = Bytes{1, 2, 3};
  // value() throws if the encoder refuses the packet, which ends the test here instead of decoding
  // nothing.
  const Bytes bytes = encode_packet_bytes(p, V5).value();
  // No version is set, so the default has to read the packet as 5.0. Read as 3.1.1, the properties
  // would become part of the payload.
  auto d = decode_packet(bytes, DecodeOptions{});
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(std::get<Publish>(d->packet).props.size(), 8u);
  // Compares the whole packet, so order, long names and payload all have to survive, not just the
  // count.
  EXPECT_TRUE(d->packet == MqttPacket(p));
}
