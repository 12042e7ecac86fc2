/*
 * Checks that hex text is read the same however its pairs are grouped, and that bad text gets a
 * message with the offending character and its position.
 */
#include <gtest/gtest.h>

#include "opc/codec/hex_text.hpp"

namespace opc {
namespace {

using B = std::vector<std::uint8_t>;

TEST(HexText, ReadsPairsInAnyGrouping) {
  EXPECT_EQ(*parse_hex_pairs("01 0x0203:04"), (B{1, 2, 3, 4}));
  EXPECT_EQ(*parse_hex_pairs("0a0b,0C"), (B{0x0A, 0x0B, 0x0C}));
  // The split literals stop a hex escape from swallowing the digits after it. The bytes C2 A0 and
  // E3 80 80 are the UTF-8 forms of U+00A0 and U+3000, both accepted as separators.
  EXPECT_EQ(*parse_hex_pairs("de-ad;be\tef\r\n\xc2\xa0" "00\xe3\x80\x80" "11"), (B{0xDE, 0xAD, 0xBE, 0xEF, 0, 0x11}));
  EXPECT_EQ(*parse_hex_pairs(""), B{});
  // A 0x prefix with no digits after it adds no byte and is no error.
  EXPECT_EQ(*parse_hex_pairs(" 0x , 0X "), B{});
}

TEST(HexText, Complaints) {
  struct Case {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"01zz", "character 3 ('z') is not a hex digit"},
      {"01 2", "\"2\" at character 4 has an odd number of hex digits"},
      {"0x123", "\"0x123\" at character 1 has an odd number of hex digits"},
      {"01\x7f" "02", "character 3 (U+007F) is not a hex digit"},
      {"\xc3\xa9" "01 0g", "character 1 ('\xc3\xa9') is not a hex digit"},
      {"00 \xc2\x85" "0q", "character 6 ('q') is not a hex digit"},
      {"0xx1", "character 3 ('x') is not a hex digit"},
  };
  // Positions start at 1 and count characters, not bytes: in the U+0085 case the separator takes
  // two bytes, yet 'q' is character 6.
  for (const auto& c : cases) {
    auto r = parse_hex_pairs(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.message);
  }
  EXPECT_EQ(shown_character(U'\u2028'), "U+2028");
  EXPECT_EQ(shown_character(U'\u0085'), "U+0085");
  EXPECT_EQ(shown_character(U' '), "U+0020");
}

}  // namespace
}  // namespace opc
