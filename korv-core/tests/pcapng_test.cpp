/*
 * Pins down the bytes of pcapng blocks and options, little-endian throughout. A block is its type,
 * its length, a body padded to four bytes and the length again, so 12 bytes surround each body,
 * and the sizes expected here follow from that.
 */
#include "korv/pcapng.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace korv::pcapng;

namespace {
// The last byte is cast before the shift, since as an int a byte from 0x80 up would reach the sign
// bit. The caller makes sure that four bytes are there.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
}  // namespace

TEST(Pcapng, BlockIsPaddedAndCarriesItsLengthTwice) {
  const std::uint8_t body[] = {1, 2, 3, 4, 5};
  // Five bytes are padded to eight: 12 + 8 = 20, with zeros at offsets 13 to 15.
  Bytes b = make_block(0x77, body);
  ASSERT_EQ(b.size(), 20u);
  EXPECT_EQ(u32_at(b, 0), 0x77u);
  EXPECT_EQ(u32_at(b, 4), 20u);
  EXPECT_EQ(u32_at(b, 16), 20u);
  EXPECT_EQ(b[13], 0);
  EXPECT_EQ(b[14], 0);
  EXPECT_EQ(b[15], 0);
}

TEST(Pcapng, OptionsArePaddedAndCutTo65535) {
  struct Case {
    std::size_t length;
    std::size_t written_length;
    std::size_t total;
  };
  // The total is a 4-byte header plus the padded value. 70000 is cut to 65535, the most a 16-bit
  // length can hold: 4 + 65536 = 65540. The length written leaves out the padding.
  const Case cases[] = {{0, 0, 4}, {1, 1, 8}, {4, 4, 8}, {5, 5, 12}, {65535, 65535, 65540}, {70000, 65535, 65540}};
  for (const Case& c : cases) {
    Bytes body;
    write_option(body, 9, std::string(c.length, 'x'));
    ASSERT_EQ(body.size(), c.total) << c.length;
    EXPECT_EQ(body[0] | (body[1] << 8), 9);
    EXPECT_EQ(static_cast<std::size_t>(body[2] | (body[3] << 8)), c.written_length);
  }
  Bytes end;
  write_end_of_options(end);
  EXPECT_EQ(end, (Bytes{0, 0, 0, 0}));
}

TEST(Pcapng, SectionHeaderAndInterfaceBlocks) {
  Bytes shb = section_header_block("Korvel 0.2.0");
  const Bytes head = {0x0A, 0x0D, 0x0D, 0x0A};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), shb.begin()));
  EXPECT_EQ(u32_at(shb, 4), shb.size());
  // The byte-order magic, version 1.0, and a section length of all ones, which means not
  // specified.
  const Bytes magic = {0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(magic.begin(), magic.end(), shb.begin() + 8));
  // option 4, length 12, "Korvel 0.2.0", end of options
  EXPECT_EQ(shb[24], 4);
  EXPECT_EQ(shb[26], 12);
  EXPECT_EQ(std::string(shb.begin() + 28, shb.begin() + 40), "Korvel 0.2.0");
  EXPECT_EQ(u32_at(shb, 40), 0u);
  // 12 around the body, 16 fixed, 4 + 12 for the option and 4 for the end of options.
  EXPECT_EQ(shb.size(), 48u);

  Bytes idb = interface_description_block(252, 0, "abc");
  EXPECT_EQ(u32_at(idb, 0), 1u);
  EXPECT_EQ(idb[8], 0xFC);
  EXPECT_EQ(idb[9], 0);
  EXPECT_EQ(u32_at(idb, 12), 0u);
  EXPECT_EQ(idb.size(), 32u);  // 12 + 8 + option 8 + end 4
}

TEST(Pcapng, EnhancedPacketBlockWithAndWithoutComment) {
  const std::uint8_t data[] = {0xC0, 0x00};
  // The 64-bit time is stored as two words, the high one first: 5 at offset 12, then 7 at 16. An
  // empty comment writes no options at all, not even their end.
  Bytes plain = enhanced_packet_block(1, 0x0000000500000007ull, data, "");
  ASSERT_EQ(plain.size(), 36u);
  EXPECT_EQ(u32_at(plain, 0), 6u);
  EXPECT_EQ(u32_at(plain, 4), 36u);
  EXPECT_EQ(u32_at(plain, 8), 1u);
  EXPECT_EQ(u32_at(plain, 12), 5u);
  EXPECT_EQ(u32_at(plain, 16), 7u);
  EXPECT_EQ(u32_at(plain, 20), 2u);
  EXPECT_EQ(u32_at(plain, 24), 2u);
  EXPECT_EQ(plain[28], 0xC0);
  EXPECT_EQ(plain[30], 0);

  Bytes commented = enhanced_packet_block(0, 0, data, "#7");
  // The comment adds 4 + 2 bytes padded to 8, and the end of options 4.
  ASSERT_EQ(commented.size(), 36u + 8 + 4);
  EXPECT_EQ(commented[32], 1);
  EXPECT_EQ(commented[34], 2);
  EXPECT_EQ(commented[36], '#');
  EXPECT_EQ(commented[37], '7');
  EXPECT_EQ(u32_at(commented, 40), 0u);
  EXPECT_EQ(u32_at(commented, 44), commented.size());
}
