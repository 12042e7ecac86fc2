// The hex reader under each set of rules its callers read by: what each accepts, what each
// refuses, and where the fault is reported.
#include "korv/hex_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "korv/hex.hpp"

namespace {

using korv::HexError;
using korv::HexRules;
using Kind = HexError::Kind;

// Pasted chunks: words of whole bytes, "0x" at a word's start, Unicode White_Space.
constexpr HexRules words{};
// Pasted frames: "0x" anywhere, ASCII blanks and , - : ; _, digits pair across the text.
constexpr HexRules frame{false, "\t\n\f\r ,-:;_", false, HexRules::Prefix::anywhere, HexRules::Pairs::across_text};
// Sample payloads: as frames without ';' and '_'.
constexpr HexRules payload{false, "\t\n\f\r ,-:", false, HexRules::Prefix::anywhere, HexRules::Pairs::across_text};
// The decoder page: nothing refused, a lone digit dropped.
constexpr HexRules lenient{false, "", true, HexRules::Prefix::separates, HexRules::Pairs::drop_lone};
// Differs from the set above in the last rule alone: a lone digit inside the text is still
// dropped, but one at the end is refused. "C0 1 FF" reads as C0 FF, while "C0 FF EE 1" is a fault,
// also when blanks or a comma follow the 1.
constexpr HexRules lenient_end{false, "", true, HexRules::Prefix::separates, HexRules::Pairs::drop_lone_inside};

// A row expects either bytes or an error. Where bytes are set, the error keeps its default and is
// not looked at.
struct Case {
  const char* name;
  const HexRules* rules;
  std::string text;
  std::optional<std::string> bytes;  // as hex_pairs_text; nullopt: refused with `error`
  HexError error{};
};

// The text "10x2" shows how the rule sets part. Under words the x is refused, as the prefix may
// stand only at a word's start. Under frame the "0x" is taken out and 1 and 2 pair up as 12. Under
// lenient the "0x" separates them, and both are dropped as lone digits.
TEST(HexText, EachRuleSetReadsItsForms) {
  // The numbers of an error are the byte offset from 0, the character position from 1, the length
  // in bytes and the digit count. In the words row ending in "0q", a two-byte character stands
  // before the fault, so q has offset 6 and also position 6. For odd digits, words counts within
  // the word, prefix included in the length: "0x123 00" gives length 5 and 3 digits. The sets that
  // pair across the text count all digits so far, so "013" points at its last digit with a count
  // of 3.
  const Case cases[] = {
      // Words of whole bytes.
      {"words", &words, "01 0x0203:04", "01 02 03 04"},
      {"words", &words, "0a0b,0C", "0A 0B 0C"},
      {"words", &words, "de-ad;be\tef\r\n\xC2\xA0" "00\xE3\x80\x80" "11", "DE AD BE EF 00 11"},
      {"words", &words, " 0x , 0X ", ""},
      {"words", &words, "", ""},
      {"words", &words, "01zz", std::nullopt, {Kind::not_hex_digit, 2, 3, 1, 0}},
      {"words", &words, "01 2", std::nullopt, {Kind::odd_digits, 3, 4, 1, 1}},
      {"words", &words, "0x123 00", std::nullopt, {Kind::odd_digits, 0, 1, 5, 3}},
      {"words", &words, "0xx1", std::nullopt, {Kind::not_hex_digit, 2, 3, 1, 0}},
      {"words", &words, "10x2", std::nullopt, {Kind::not_hex_digit, 2, 3, 1, 0}},
      {"words", &words, "\xC3\xA9" "01", std::nullopt, {Kind::not_hex_digit, 0, 1, 2, 0}},
      {"words", &words, "00 \xC2\x85" "0q", std::nullopt, {Kind::not_hex_digit, 6, 6, 1, 0}},
      // Frames.
      {"frame", &frame, "0x01 0x03, 00-0A", "01 03 00 0A"},
      {"frame", &frame, "01:03;0a_0B\t\r\n\f", "01 03 0A 0B"},
      {"frame", &frame, "0X1f", "1F"},
      {"frame", &frame, "10x2", "12"},
      {"frame", &frame, "1 23 4", "12 34"},
      {"frame", &frame, "013", std::nullopt, {Kind::odd_digits, 2, 3, 1, 3}},
      {"frame", &frame, "01 0g", std::nullopt, {Kind::not_hex_digit, 4, 5, 1, 0}},
      {"frame", &frame, "01 \xC3\xA9", std::nullopt, {Kind::not_hex_digit, 3, 4, 2, 0}},
      {"frame", &frame, "01\v02", std::nullopt, {Kind::not_hex_digit, 2, 3, 1, 0}},
      {"frame", &frame, "01\xC2\xA0" "02", std::nullopt, {Kind::not_hex_digit, 2, 3, 2, 0}},
      // Payloads.
      {"payload", &payload, "0x10 0x02, 00-04", "10 02 00 04"},
      {"payload", &payload, "0X0a", "0A"},
      {"payload", &payload, " : ", ""},
      {"payload", &payload, "1", std::nullopt, {Kind::odd_digits, 0, 1, 1, 1}},
      {"payload", &payload, "0g", std::nullopt, {Kind::not_hex_digit, 1, 2, 1, 0}},
      {"payload", &payload, "01;02", std::nullopt, {Kind::not_hex_digit, 2, 3, 1, 0}},
      // The decoder page.
      {"lenient", &lenient, "01 03 00 0A", "01 03 00 0A"},
      {"lenient", &lenient, "0103000a", "01 03 00 0A"},
      {"lenient", &lenient, "0x01,0x03", "01 03"},
      {"lenient", &lenient, "ab:cd", "AB CD"},
      {"lenient", &lenient, "1 23", "23"},
      {"lenient", &lenient, "123", "12"},
      {"lenient", &lenient, "C0 FF EE 1", "C0 FF EE"},
      {"lenient", &lenient, "10x2, 0x0x", ""},
      {"lenient", &lenient, "zz \xC3\xA4\xFF", ""},
      {"lenient", &lenient, "a\xC3\xA4" "b1", "B1"},
      {"lenient_end", &lenient_end, "1 23", "23"},
      {"lenient_end", &lenient_end, "C0 FF EE 1", std::nullopt, {Kind::odd_digits, 9, 10, 1, 7}},
      {"lenient_end", &lenient_end, "C0 FF EE 1 ,\n", std::nullopt, {Kind::odd_digits, 9, 10, 1, 7}},
      {"lenient_end", &lenient_end, "123", std::nullopt, {Kind::odd_digits, 2, 3, 1, 3}},
      {"lenient_end", &lenient_end, "C0 1 FF", "C0 FF"},
  };
  for (const auto& c : cases) {
    const auto read = korv::parse_hex_text(c.text, *c.rules);
    if (c.bytes) {
      // An ASSERT, because the next line dereferences the result. It ends the whole test, so rows
      // after a failing one are not run.
      ASSERT_TRUE(read.has_value()) << c.name << ": " << c.text;
      EXPECT_EQ(korv::hex_pairs_text(*read), *c.bytes) << c.name << ": " << c.text;
    } else {
      // The error may be read only when there is no value, so this must hold before the comparison
      // below.
      ASSERT_FALSE(read.has_value()) << c.name << ": " << c.text;
      // The error is compared as a whole. Its fields are spelled out in the message so that a
      // failing row shows which number is off.
      EXPECT_EQ(read.error(), c.error) << c.name << ": " << c.text << " (offset " << read.error().offset
                                       << ", position " << read.error().position << ", length "
                                       << read.error().length << ", digits " << read.error().digits << ")";
    }
  }
}

// Text from hex_pairs_text has whole pairs, no prefix and single spaces, which all five rule sets
// take as separators. No digit stands alone, so even the sets that drop lone digits must give back
// all 256 values in order.
TEST(HexText, WrittenPairsReadBackUnderEveryRuleSet) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = korv::hex_pairs_text(all);
  for (const HexRules* rules : {&words, &frame, &payload, &lenient, &lenient_end}) {
    const auto read = korv::parse_hex_text(text, *rules);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, all);
  }
}

}  // namespace
