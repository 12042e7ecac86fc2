/*
 * Checks pcapng captures byte by byte: the header blocks, a packet block, and the comment that
 * carries a message's number and topic. Numbers in the blocks are little-endian, while the tags in
 * front of the MQTT packet are big-endian. Many checks use fixed offsets, so a new option or a
 * longer field moves the positions they look at.
 */
#include <gtest/gtest.h>

#include "hex.hpp"
#include "mqtt/pcapng.hpp"

using namespace mqtt;

TEST(MqttCapture, Blocks) {
  const Bytes head = pcapng_header_blocks("Korvel 0.2.0");
  EXPECT_EQ(to_hex(ByteView(head).first(16)).substr(0, 8), "0a0d0d0a");
  EXPECT_EQ(to_hex(ByteView(head).subspan(8, 16)), "4d3c2b1a01000000ffffffffffffffff");
  // One byte of the little-endian length is enough while the section header block stays below 256
  // bytes.
  const std::size_t shb = head[4];
  EXPECT_EQ(head[shb + 8], 0xFC);
  EXPECT_EQ(head.size(), shb + 2 * 48);  // 12 + 8 + (4 + 17 padded to 20) + 4 per interface block

  const Bytes ping = hex("C0 00");
  const Bytes epb = pcapng_packet_block(0, 0, ping, "");
  // The 14 captured bytes are 12 of tags, which hold the name mqtt, and the 2 of the packet. They
  // are padded to 16, so the block takes 28 + 16 + 4 = 48 bytes.
  EXPECT_EQ(to_hex(epb), "06000000" "30000000" "00000000" "00000000" "00000000" "0e000000" "0e000000"
                         "000c00046d71747400000000" "c0000000" "30000000");
  const Bytes commented = pcapng_packet_block(0, 0, ping, "#7");
  EXPECT_EQ(commented.size(), 48u + 8 + 4);
  EXPECT_EQ(to_hex(ByteView(commented).subspan(44, 12)), "01000200" "23370000" "00000000");

  const Bytes data(epb.begin() + 28, epb.begin() + 42);
  EXPECT_EQ(to_hex(exported_pdu_payload(data).value()), "c000");
  // The tag announces 0x40 bytes but two follow.
  EXPECT_FALSE(exported_pdu_payload(hex("00 0C 00 40 6D 71")));
  EXPECT_FALSE(exported_pdu_payload(hex("00")));
}

TEST(MqttCapture, NamesTimesAndLongComments) {
  const Bytes head = pcapng_header_blocks("Korvel 0.2.0");
  const std::string text(head.begin(), head.end());
  EXPECT_NE(text.find("Korvel 0.2.0"), std::string::npos);
  const std::size_t shb = head[4];
  // Each interface block: its name as option 2 of 17 bytes.
  EXPECT_EQ(text.substr(shb + 16, 4), std::string("\x02\x00\x11\x00", 4));
  // The arrow takes three bytes in UTF-8, which makes 17 bytes for 15 characters.
  EXPECT_EQ(text.substr(shb + 20, 17), "client \u2192 broker");
  EXPECT_EQ(text.substr(shb + 48 + 20, 17), "broker \u2192 client");

  // The time in microseconds split into its high and low words.
  const Bytes late = pcapng_packet_block(0x100000002ull, 1, hex("C0 00"), "");
  EXPECT_EQ(to_hex(ByteView(late).subspan(8, 12)), "01000000" "01000000" "02000000");

  // A comment past 65,535 bytes is cut there, and the block's lengths still agree.
  const Bytes long_comment = pcapng_packet_block(0, 0, hex("C0 00"), std::string(70'000, 'c'));
  const auto u16 = [&](std::size_t at) { return long_comment[at] | long_comment[at + 1] << 8; };
  const auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at) | u16(at + 2) << 16); };
  EXPECT_EQ(u16(44), 1);
  EXPECT_EQ(u16(46), 65'535);
  EXPECT_EQ(long_comment.size(), 44u + 4 + 65'536 + 4 + 4);
  EXPECT_EQ(u32(4), long_comment.size());
  EXPECT_EQ(u32(long_comment.size() - 4), long_comment.size());
}

TEST(MqttCapture, Comments) {
  EXPECT_EQ(capture_comment(3, std::nullopt), "#3");
  EXPECT_EQ(capture_comment(3, "a/b"), "#3 topic=a/b");
  struct Case {
    const char* text;
    std::optional<std::uint64_t> n;
    std::optional<std::string> topic;
  };
  // Number and topic are read apart from each other, so "#x topic=t" still yields t. A "topic="
  // with nothing after it is an empty topic, not a missing one, and 2^64 is refused because it
  // does not fit.
  const Case cases[] = {{"#12 topic=line/a", 12, "line/a"}, {"#12", 12, std::nullopt}, {"12 topic=", 12, ""},
                        {"#x topic=t", std::nullopt, "t"}, {"#-3", std::nullopt, std::nullopt}, {"#+4", 4, std::nullopt},
                        {"#18446744073709551616", std::nullopt, std::nullopt}, {"#", std::nullopt, std::nullopt},
                        {"#5 other", 5, std::nullopt}};
  for (const Case& c : cases) {
    auto r = parse_capture_comment(c.text);
    EXPECT_EQ(r.number, c.n) << c.text;
    EXPECT_EQ(r.topic, c.topic) << c.text;
  }
  EXPECT_EQ((CaptureProblem{40, "no record"}).text(), "byte 40: no record");
}
