/*
 * Pins down how an MQTT payload is previewed, broken into rows with byte ranges, and parsed from
 * hex text. The topic steers the first two: under an spBv1.0 topic the bytes are tried as
 * Sparkplug B before they are shown as text or hex. The tests call the functions directly and
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "hex.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/payload.hpp"

using namespace mqtt;

namespace {
// Without a topic Sparkplug is out of play, so these calls test white space, cutting and the hex
// fallback alone.
std::string preview(std::string_view s, std::size_t max = 120, std::optional<std::string_view> topic = std::nullopt) {
  return payload_preview(as_bytes(s), topic, max);
}
}  // namespace

TEST(MqttPayload, Preview) {
  EXPECT_EQ(preview("  two \n   words  "), "two words");
  EXPECT_EQ(preview("a\u00A0\u3000b\u2028"), "a b");
  const std::string long_text(300, 'x');
  // The ellipsis counts towards the limit: 300 characters at max 120 become 119 plus one, while
  // exactly 120 stay uncut.
  EXPECT_EQ(preview(long_text), std::string(119, 'x') + "\u2026");
  EXPECT_EQ(preview(std::string(120, 'x')), std::string(120, 'x'));
  // C3 opens a two-byte UTF-8 sequence and another C3 cannot continue it, so the bytes are shown
  // as hex, 16 at most before the ellipsis.
  EXPECT_EQ(preview(std::string(40, '\xC3') + ""), "C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 \u2026");
  EXPECT_EQ(payload_preview(hex("FF 00 41"), std::nullopt, 40), "FF 00 41");
  EXPECT_EQ(payload_preview(Bytes(16, 0xFF), std::nullopt, 40), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
  EXPECT_EQ(payload_preview({}, std::nullopt, 40), "");
  const Bytes sp = hex("12 03 0A 01 41");
  EXPECT_EQ(payload_preview(sp, "spBv1.0/G1/NDATA/E1", 120), "Sparkplug B · 1 metric");
  EXPECT_EQ(payload_preview(hex("12 03 0A 01 41 18 0C"), "spBv1.0/G1/DDATA/E1/D", 120), "Sparkplug B · 1 metric · seq 12");
  EXPECT_EQ(payload_preview(hex("FF 12 03"), "plain/topic", 120), "FF 12 03");
  // A metric that breaks the schema (field 2 "alias" with wire type 2) is no Sparkplug payload,
  // even though the metric is only counted: the preview falls back to the text.
  EXPECT_EQ(payload_preview(hex("12 03 12 01 41 18 0C"), "spBv1.0/G1/DDATA/E1/D", 120), std::string("\x12\x03\x12\x01" "A\x18"));
}

// Every ASCII character is joined as Unicode's White_Space property says, and a cut keeps
// whole characters whatever their width.
TEST(MqttPayload, PreviewWhiteSpaceAndCut) {
  for (char32_t c = 1; c < 0x80; ++c) {
    const std::string text = "a" + std::string(1, static_cast<char>(c)) + "b";
    const std::string want = korv::text::is_white_space(c) ? "a b" : text;
    EXPECT_EQ(preview(text), want) << static_cast<int>(c);
  }
  EXPECT_EQ(preview("x \u00e9" + std::string(40, 'y'), 32), "x \u00e9" + std::string(28, 'y') + "\u2026");
  EXPECT_EQ(preview(std::string(29, 'y') + "\u00e9\u20ac\U0001F600", 32), std::string(29, 'y') + "\u00e9\u20ac\U0001F600");
  EXPECT_EQ(preview(std::string(29, 'y') + "\u00e9\u20ac\U0001F600z", 32), std::string(29, 'y') + "\u00e9\u20ac\u2026");
  // 30 y, two spaces and z are 33 characters, but joining the spaces first leaves 32, which fits.
  EXPECT_EQ(preview(std::string(30, 'y') + "  z", 32), std::string(30, 'y') + " z");
  EXPECT_EQ(preview(std::string(30, 'y') + "  zz", 32), std::string(30, 'y') + " \u2026");
}

TEST(MqttPayload, Rows) {
  auto plain = payload_fields(as_bytes("hi"), 10, "a", false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].data_type, "2 bytes");
  EXPECT_EQ(plain[0].value, "hi");
  EXPECT_EQ(plain[0].start, 10u);
  EXPECT_EQ(plain[0].end, 12u);
  auto empty = payload_fields({}, 5, "a", true);
  EXPECT_EQ(empty[0].data_type, "empty");
  EXPECT_EQ(empty[0].value, "zero length: clears the retained message");
  auto sp = payload_fields(hex("12 03 0A 01 41"), 20, "spBv1.0/G1/NDATA/E1", false);
  ASSERT_EQ(sp.size(), 4u);
  EXPECT_TRUE(sp[0].section);
  EXPECT_EQ(sp[0].value, "Sparkplug B protobuf · 5 bytes");
  EXPECT_EQ(sp[1].name, "metrics[0]");
  EXPECT_EQ(sp[1].depth, 1);
  // The name's tag is byte 2 of the payload, and the payload itself starts at 20.
  EXPECT_EQ(sp[3].start, 22u);
  // 0B announces wire type 3, a group, so reading stops there and the last row marks the place, up
  // to the payload's end at 6.
  auto bad = payload_fields(hex("12 03 0A 01 41 0B"), 0, "spBv1.0/G1/DDATA/E1/D", false);
  EXPECT_EQ(bad.back().name, "protobuf stops here");
  EXPECT_EQ(bad.back().end, 6u);
  EXPECT_EQ(bad.back().role, FieldRole::ReasonCode);
}

TEST(MqttPayload, JsonSniffAndHexText) {
  EXPECT_TRUE(looks_like_json(as_bytes("\t [1,2]")));
  EXPECT_TRUE(looks_like_json(as_bytes("\u3000{}")));
  // A bare string is valid JSON, yet the sniff does not accept it.
  EXPECT_FALSE(looks_like_json(as_bytes("\"text\"")));
  EXPECT_FALSE(looks_like_json({}));
  EXPECT_FALSE(looks_like_json(hex("FF 7B")));
  EXPECT_EQ(parse_hex_payload("0x10 0x02, 00-04"), (Bytes{0x10, 0x02, 0x00, 0x04}));
  EXPECT_FALSE(parse_hex_payload("1"));
  EXPECT_FALSE(parse_hex_payload("0g"));
  EXPECT_EQ(parse_hex_payload("0X0a"), (Bytes{0x0A}));
  // Separators alone make an empty payload, not a failure.
  EXPECT_EQ(parse_hex_payload(" : "), (Bytes{}));
}

// The prefixes are taken out of the text before the separators are: a separator never joins
// a '0' and an 'x' into a prefix, and taking out a "0x" can leave a "0X" that goes too.
TEST(MqttPayload, HexTextDropsPrefixesBeforeSeparators) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  };
  // 000xX1 loses 0x and becomes 00X1, then loses 0X and becomes 01. 00xx still holds a 0x after
  // the first removal; that one is not taken out again, so the x fails as a digit.
  const Case cases[] = {
      {"00xX", Bytes{}},
      {"000xX1", Bytes{0x01}},
      {"0x0X", Bytes{}},
      {"A0xB", Bytes{0xAB}},
      {"0 x12", std::nullopt},
      {"0,x12", std::nullopt},
      {"00xx", std::nullopt},
      {"\v12", std::nullopt},
      {"\u00D612", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_hex_payload(c.text), c.bytes) << c.text;
}
