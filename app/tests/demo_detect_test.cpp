// The demo's decoder slots: formats, samples, detection and the decode view's verdict rule.
#include <gtest/gtest.h>

#include "demo/decode_view.hpp"
#include "demo_support.hpp"
#include "fmt/value_text.hpp"
#include "korv/crc16.hpp"

#include <map>

namespace {

using namespace korvel;

// Reduces a detection to its format id, so one EXPECT_EQ covers both outcomes: the id, or nullopt
// when the front end takes nothing.
std::optional<std::string> detected(const DemoFrontEnd& fe, std::span<const std::uint8_t> bytes) {
  auto d = fe.detect_frame(bytes);
  if (!d) return std::nullopt;
  return d->format;
}

// Appends the CRC low byte first, the order in which Modbus RTU sends it. The CRC is computed
// before the first push_back, since it must not cover its own bytes.
std::vector<std::uint8_t> with_crc(std::vector<std::uint8_t> b) {
  const std::uint16_t crc = korv::crc16_modbus(b);
  b.push_back(static_cast<std::uint8_t>(crc));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  return b;
}

TEST(DemoDetect, EverySampleAsItsOwnFormat) {
  // A nullopt entry is an expectation too: mq-ddata is offered as a sample, yet detection has to
  // leave it alone.
  const std::map<std::string, std::optional<std::string>> expected = {
      {"mb-rtu-resp", "mb-rtu"}, {"mb-tcp-resp", "mb-tcp"}, {"mb-rtu-exc", "mb-rtu"}, {"mb-rtu-req", "mb-rtu"},
      {"ua-publish", "ua"},      {"ua-read", "ua"},         {"ua-hello", "ua"},      {"ua-err", "ua"},
      {"ua-broken", "ua"},       {"mq-pub", "mqtt5"},       {"mq-connack", "mqtt5"}, {"mq-sub", "mqtt5"},
      {"mq-ddata", std::nullopt}};
  std::size_t seen = 0;
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt}) {
    DemoFrontEnd fe(k, 0);
    for (const auto& s : fe.decoder_samples()) {
      ++seen;
      // This has to be an ASSERT: at() on the next line throws for a name the map lacks.
      ASSERT_TRUE(expected.contains(s.name)) << s.name;
      EXPECT_EQ(detected(fe, s.bytes), expected.at(s.name)) << s.name;
      if (s.name == "ua-broken") { EXPECT_EQ(s.bytes.size(), 70u); }
      if (s.name == "mb-tcp-resp") { EXPECT_EQ(s.bytes.size(), 23u); }
    }
  }
  // The loop checks just the samples it meets. The count, equal to the 13 entries of the map,
  // catches one that has disappeared.
  EXPECT_EQ(seen, 13u);
  DemoFrontEnd ua(korv::kind_opcua, 0);
  const auto samples = ua.decoder_samples();
  EXPECT_EQ(samples[2].description, "HEL");
  // Sample 4 is sample 1 cut after 70 bytes, so a change to the start of sample 1 has to be made
  // in both.
  EXPECT_EQ(std::vector<std::uint8_t>(samples[1].bytes.begin(), samples[1].bytes.begin() + 70), samples[4].bytes);
}

TEST(DemoDetect, RulesByKind) {
  DemoFrontEnd mb(korv::kind_modbus, 0), ua(korv::kind_opcua, 0), mq(korv::kind_mqtt, 0);
  const std::vector<std::uint8_t> three{0x01, 0x03, 0x00};
  for (const auto* fe : {&mb, &ua, &mq}) { EXPECT_EQ(detected(*fe, three), std::nullopt); }
  EXPECT_EQ(detected(mb, with_crc({0x01, 0x03, 0x02, 0x00, 0x0A})), "mb-rtu");
  // 0xF8 is 248, one past the limit. The CRC is correct, so the unit alone rules the frame out.
  EXPECT_EQ(detected(mb, with_crc({0xF8, 0x03, 0x02, 0x00, 0x0A})), std::nullopt);  // unit above 247
  // A TCP header whose length is off by one falls through to the CRC test.
  EXPECT_EQ(detected(mb, std::vector<std::uint8_t>{0, 1, 0, 0, 0, 7, 1, 3, 0, 0, 0, 1}), std::nullopt);
  // The length field counts the bytes after it: 1, 3, 0, 0, 0, 1 make 6. The 7 above asks for one
  // more than follows.
  EXPECT_EQ(detected(mb, std::vector<std::uint8_t>{0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1}), "mb-tcp");
  // OPC UA: a declared size smaller than the bytes given is not a chunk.
  std::vector<std::uint8_t> hel = parse_hex_bytes("48 45 4C 46 08 00 00 00 00");
  // The size field 08 00 00 00 is little-endian 8, but nine bytes are given. Dropping the last one
  // makes both agree.
  EXPECT_EQ(detected(ua, hel), std::nullopt);
  hel.pop_back();
  EXPECT_EQ(detected(ua, hel), "ua");
  EXPECT_EQ(detected(ua, parse_hex_bytes("48 45 4C 58 08 00 00 00")), std::nullopt);
  // MQTT: CONNECT level 4 and 5, QoS 3.
  const auto connect4 = parse_hex_bytes("10 0C 00 04 4D 51 54 54 04 02 00 3C 00 00");
  EXPECT_EQ(detected(mq, connect4), "mqtt311");
  auto connect5 = connect4;
  // Index 8 is the protocol level, after two header bytes, the two-byte name length and the four
  // letters of MQTT.
  connect5[8] = 5;
  EXPECT_EQ(detected(mq, connect5), "mqtt5");
  // 0x36 has both QoS bits set, which MQTT forbids. The same packet with 0x30, QoS 0, is accepted
  // below.
  EXPECT_EQ(detected(mq, parse_hex_bytes("36 02 00 00")), std::nullopt);
  EXPECT_EQ(detected(mq, parse_hex_bytes("30 02 00 00")), "mqtt5");
  // The formats of each kind.
  EXPECT_EQ(mb.decoder_formats().size(), 2u);
  EXPECT_EQ(ua.decoder_formats().front().label, "OPC UA TCP");
  EXPECT_EQ(mq.decoder_formats().back().id, "spb");
}

TEST(DemoDetect, DecodeViewVerdicts) {
  const auto bad = decode_view_model("mb-rtu", parse_hex_bytes("1E 83 02 F1 36"));
  EXPECT_EQ(bad.verdict, "RTU frame \xC2\xB7 CRC wrong");
  EXPECT_TRUE(bad.error);
  EXPECT_EQ(bad.caption, " \xC2\xB7 5 bytes \xC2\xB7 demo decoder: header fields only");
  // The flag is needed because a view without a CRC row would pass the loop unchecked.
  bool crc = false;
  for (const auto& r : bad.rows)
    if (r.name == "CRC") {
      crc = true;
      EXPECT_EQ(r.value, "F1 36  (expected other)");
    }
  EXPECT_TRUE(crc);
  // Differs from the frame above in the last CRC byte only, so the error there comes from the CRC.
  const auto good = decode_view_model("mb-rtu", parse_hex_bytes("1E 83 02 F1 37"));
  EXPECT_FALSE(good.error);
  // The header announces 0x11, 17 bytes, and two follow. The caption still counts the 8 bytes
  // given.
  const auto tcp = decode_view_model("mb-tcp", parse_hex_bytes("00 2A 00 00 00 11 01 03"));
  EXPECT_EQ(tcp.caption, " \xC2\xB7 8 bytes \xC2\xB7 demo decoder: header fields only");
}

}  // namespace
