/*
 * Reads hex typed as text into bytes in one pass over decoded characters, and words a failure for
 * display. A digit either waits in `pending` or completes a byte, while separators go through
 * `end_word`, which applies the pairing rule in force and can end the parse. An error carries a
 * byte offset and a character position counted from 1, so `hex_error_text` needs the same text
 * that was parsed to show the offending character.
 */
#include "korv/hex_text.hpp"

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/text/unicode.hpp"

namespace korv {

namespace {

bool is_x(std::string_view text, std::size_t at) {
  return at < text.size() && (text[at] == 'x' || text[at] == 'X');
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HexError> parse_hex_text(std::string_view text, const HexRules& rules) {
  using Pairs = HexRules::Pairs;
  using Prefix = HexRules::Prefix;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  int pending = -1;             // the high digit waiting for its pair
  std::size_t total = 0;        // digits read
  std::size_t last_digit = 0;   // offset of the latest digit
  std::size_t last_position = 1;
  // The current word: where it starts and how many digits it holds.
  bool in_word = false;
  bool trailing_lone = false;  // the last word ended on a digit without its pair
  std::size_t word_offset = 0, word_position = 1, word_digits = 0;

  auto separates = [&](char32_t c) {
    // Marks are compared as single bytes, so the range test comes first: cast to char, U+012C
    // would otherwise match a comma.
    if (c < 0x80 && rules.marks.find(static_cast<char>(c)) != std::string_view::npos) return true;
    return rules.white_space && text::is_white_space(c);
  };
  // Ends the current word at byte `end`; an odd word is an error when words hold whole bytes.
  auto end_word = [&](std::size_t end) -> std::expected<void, HexError> {
    if (in_word && rules.pairs == Pairs::in_words && word_digits % 2 != 0)
      return std::unexpected(
          HexError{HexError::Kind::odd_digits, word_offset, word_position, end - word_offset, word_digits});
    // A run of separators calls this again with in_word false, so the answer for the last real
    // word stands: "ABC" followed by spaces still counts as ending on a lone digit.
    if (in_word) trailing_lone = pending >= 0;
    // Across the text a waiting digit survives the separator, so "A B" gives the single byte 0xAB.
    if (rules.pairs != Pairs::across_text) pending = -1;
    in_word = false;
    word_digits = 0;
    return {};
  };

  std::size_t position = 1;
  for (std::size_t at = 0; at < text.size();) {
    const text::DecodedChar ch = text::decode_utf8_at(text, at);
    const char32_t c = ch.valid ? ch.code : text::replacement_character;
    const std::size_t length = ch.length > 0 ? ch.length : 1;
    if (c == '0' && is_x(text, at + 1)) {
      if (rules.prefix == Prefix::anywhere || (rules.prefix == Prefix::word_start && !in_word)) {
        // The prefix opens a word but adds no digits, so a bare "0x" is a word of zero digits and
        // passes the odd check.
        if (!in_word) {
          in_word = true;
          word_offset = at;
          word_position = position;
        }
        at += 2;
        position += 2;
        continue;
      }
      // Here the prefix itself ends the word, so "120x34" reads as the words 12 and 34.
      if (rules.prefix == Prefix::separates) {
        if (auto ended = end_word(at); !ended) return std::unexpected(ended.error());
        at += 2;
        position += 2;
        continue;
      }
    }
    const int digit = hex_digit_value(c);
    if (digit < 0) {
      if (separates(c) || rules.others_separate) {
        if (auto ended = end_word(at); !ended) return std::unexpected(ended.error());
        at += length;
        ++position;
        continue;
      }
      return std::unexpected(HexError{HexError::Kind::not_hex_digit, at, position, length, 0});
    }
    if (!in_word) {
      in_word = true;
      word_offset = at;
      word_position = position;
    }
    ++word_digits;
    ++total;
    last_digit = at;
    last_position = position;
    if (pending < 0) {
      pending = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
      pending = -1;
    }
    at += length;
    ++position;
  }
  if (auto ended = end_word(text.size()); !ended) return std::unexpected(ended.error());
  // Lone digits inside the text were dropped, so the count is the paired digits plus the last one:
  // "ABC DEF" gives two bytes and reports 5.
  if (rules.pairs == Pairs::drop_lone_inside && trailing_lone)
    return std::unexpected(HexError{HexError::Kind::odd_digits, last_digit, last_position, 1, 2 * out.size() + 1});
  if (rules.pairs == Pairs::across_text && total % 2 != 0)
    return std::unexpected(HexError{HexError::Kind::odd_digits, last_digit, last_position, 1, total});
  return out;
}

std::string hex_error_text(std::string_view text, const HexError& error) {
  if (error.kind == HexError::Kind::odd_digits) return fmt::format("{} hex digits: odd, a nibble is missing", error.digits);
  const auto ch = text::decode_utf8_at(text, error.offset, U'?');
  return fmt::format("Not hex: \u201C{}\u201D at position {}", text::to_utf8(ch.code), error.position);
}

}  // namespace korv
