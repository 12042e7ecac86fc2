/*
 * Checks the text helpers that work on raw UTF-8: white space and trimming, repair of ill-formed
 * bytes, positions, and ASCII-only folding and scanning. The inputs mix valid text with cut,
 * overlong and stray bytes, since the helpers must give a defined result for those too. Two kinds
 * of position occur, byte offsets and character indexes, and they part as soon as a character
 * takes more than one byte.
 */
#include "korv/text/unicode.hpp"

#include <gtest/gtest.h>

using namespace korv::text;

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u2007', U'\u2028', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // The zero-width space, the byte order mark and U+180E are invisible but do not have the
  // White_Space property, so trimming must leave them in place.
  for (char32_t c : {U'a', U'0', U'\u200B', U'\uFEFF', U'\u180E'})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Unicode, TrimTakesOnlyWhiteSpace) {
  EXPECT_EQ(trim_white_space("  a b \t"), "a b");
  EXPECT_EQ(trim_white_space("\u00A0\u3000x\u2028"), "x");
  EXPECT_EQ(trim_white_space("\xC2"), "\xC2");  // a cut sequence is not white space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

struct Maximal {
  const char* bytes;
  const char* sanitized;
};

// A cut sequence that could still have become a character counts as one error, so E2 82 gives one
// replacement. In ED A0 80 the second byte may not follow ED, so the sequence breaks at once and
// each of the three bytes is replaced by itself.
TEST(Unicode, IllFormedSequencesAreReplacedByMaximalSubpart) {
  const Maximal cases[] = {
      {"a\x80" "b", "a\uFFFD" "b"},
      {"\xE2\x82", "\uFFFD"},                      // one truncated sequence, one replacement
      {"\xE2\x82" "A", "\uFFFD" "A"},
      {"\xF0\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong: every byte on its own
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},      // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"\xF1\x80\x80", "\uFFFD"},
      {"\xE2\x82\xAC", "\u20AC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_utf8(c.bytes), c.sanitized) << c.bytes;
    // Valid means that sanitizing changes nothing, which ties the two functions together. In this
    // table only the euro sign passes.
    EXPECT_EQ(is_valid_utf8(c.bytes), std::string_view(c.bytes) == c.sanitized);
  }
}

TEST(Unicode, PositionsCountCharacters) {
  // Byte offsets are a 0, multiplication sign 1 and 2, b 3, FF 4, c 5. That makes five characters
  // in six bytes, so offset 5 is character 4. The literal is split so that the c is not read as
  // part of the hex escape.
  std::string_view s = "a\u00D7b\xFF" "c";
  auto chars = decode_utf8(s, U'?');
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[1].code, U'\u00D7');
  EXPECT_EQ(chars[3].code, U'?');
  // The flag is what tells a replaced byte from a real question mark in the text.
  EXPECT_FALSE(chars[3].valid);
  EXPECT_EQ(char_index_of_offset(s, 5), 4u);
  // This is a byte offset; the same bad byte is character 3.
  EXPECT_EQ(first_invalid_utf8(s), 4u);
  EXPECT_EQ(first_chars("\u00D7\u00F7x", 2), "\u00D7\u00F7");
  EXPECT_EQ(count_chars("\u00D7\u00F7x"), 3u);
}

TEST(Unicode, AsciiFoldingLeavesOtherLettersAlone) {
  EXPECT_EQ(ascii_lower("HeLLo \u00C4"), "hello \u00C4");
  EXPECT_TRUE(ascii_iequals("Holding", "hOLDING"));
  // Only A to Z are folded, so the two cases of a non-ASCII letter stay different.
  EXPECT_FALSE(ascii_iequals("\u00C4", "\u00E4"));
}

TEST(Unicode, AsciiWithoutNulChecksEveryByteOfEveryLength) {
  // Every length up to three words, with the odd byte at every position.
  for (std::size_t n = 0; n <= 24; ++n) {
    std::string text(n, 'a');
    EXPECT_TRUE(is_ascii_without_nul(text)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      // NUL is the one ASCII value that must be refused, 0x80 is the lowest byte outside ASCII and
      // 0xFF the highest.
      for (char odd : {'\0', '\x80', '\xFF'}) {
        std::string t = text;
        t[at] = odd;
        EXPECT_FALSE(is_ascii_without_nul(t)) << n << " " << at;
      }
    }
  }
  EXPECT_TRUE(is_ascii_without_nul("\x7F\x01 ~ plain text of some length"));
  // The length 18 is given because the view would otherwise end at the NUL, after 16 letters, and
  // there would be nothing to find.
  EXPECT_TRUE(contains_nul(std::string_view("abcdefghijklmnop\0q", 18)));
  EXPECT_FALSE(contains_nul("abcdefghijklmnopq"));
}
