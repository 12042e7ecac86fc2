/*
 * Checks that bytes are written as upper-case hex pairs, both as a new string with spaces and
 * appended to existing text with a chosen separator.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "korv/hex.hpp"

TEST(HexPairsText, UpperCasePairsWithOneSpaceBetween) {
  EXPECT_EQ(korv::hex_pairs_text(std::vector<std::uint8_t>{0x0A, 0xFF, 0x10}), "0A FF 10");
  EXPECT_EQ(korv::hex_pairs_text(std::vector<std::uint8_t>{0x00}), "00");
  EXPECT_EQ(korv::hex_pairs_text({}), "");
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = korv::hex_pairs_text(all);
  // 256 pairs and the 255 spaces between them make 767 characters, so a trailing space would fail
  // here.
  ASSERT_EQ(text.size(), 256u * 3 - 1);
  EXPECT_EQ(text.substr(0, 11), "00 01 02 03");
  EXPECT_EQ(text.substr(text.size() - 11), "FC FD FE FF");
}

TEST(HexPairsText, AppendTakesTheSeparatorBetweenBytesOnly) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* between;
    const char* text;
  } cases[] = {
      {{0x01, 0x03, 0x0A, 0xFF}, " ", "01 03 0A FF"},
      {{0x01, 0x03, 0x0A, 0xFF}, "", "01030AFF"},
      {{0xDE, 0xAD}, ":", "DE:AD"},
      {{0x7F}, " ", "7F"},
      {{}, " ", ""},
  };
  for (const auto& c : cases) {
    // Starting from "0x" shows that the text is appended to, not replaced, and that no bytes add
    // nothing.
    std::string out = "0x";
    korv::append_hex(out, c.bytes, c.between);
    EXPECT_EQ(out, std::string("0x") + c.text) << c.text;
  }
}
