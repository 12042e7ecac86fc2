/*
 * Reads colour text, in the shape named by HexColourForm, into red, green, blue and alpha bytes.
 * read_hex_colour sends the text to the helpers for that form. The forms differ in how many
 * leading hashes they take, whether a plus sign or outer white space passes, and whether a bad
 * digit refuses the whole text or spoils one pair. Only hash_short_or_long can give an alpha other
 * than 0xFF.
 */
#include "korv/text/hex_colour.hpp"

#include <array>
#include <cstddef>

#include "korv/hex.hpp"
#include "korv/text/unicode.hpp"

namespace korv::text {

namespace {

std::string_view without_leading_hashes(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

// An unsigned hexadecimal number fitting 32 bits, one leading "+" allowed: digits only after it,
// at least one.
std::optional<std::uint32_t> unsigned_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the 64-bit value cannot overflow however many digits follow.
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

HexColour opaque(std::uint32_t rgb) {
  // The casts keep the low byte of each shift: 0x123456 gives 0x12, 0x34 and 0x56.
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), 0xFF};
}

// Exactly "#" and six digits.
std::optional<HexColour> hash_and_six_digits(std::string_view text) {
  if (text.size() != 7 || text.front() != '#') return std::nullopt;
  std::uint32_t rgb = 0;
  for (const char c : text.substr(1)) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
  }
  return opaque(rgb);
}

// One pair of `hashes_then_pairs`: a byte, or `unread_pair`.
std::uint8_t pair_byte(std::string_view pair) {
  // A plus sign is accepted within a pair, so "+5" reads as 5.
  const auto value = unsigned_number(pair);
  return value && *value <= 0xFF ? static_cast<std::uint8_t>(*value) : unread_pair;
}

std::optional<HexColour> short_or_long(std::string_view text) {
  if (!text.starts_with('#')) return std::nullopt;
  text.remove_prefix(1);
  const bool wide = text.size() == 6 || text.size() == 8;
  if (!wide && text.size() != 3 && text.size() != 4) return std::nullopt;
  const std::size_t step = wide ? 2 : 1;
  // Alpha stays 0xFF unless a fourth channel is read.
  std::array<std::uint8_t, 4> channels{0, 0, 0, 0xFF};
  for (std::size_t i = 0; i * step < text.size(); ++i) {
    const int high = hex_digit_value(text[i * step]);
    // In the short form one digit fills both halves of the byte, so "#f80" gives 0xFF, 0x88 and
    // 0x00.
    const int low = wide ? hex_digit_value(text[i * step + 1]) : high;
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return HexColour{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

std::optional<HexColour> read_hex_colour(std::string_view text, HexColourForm form) {
  switch (form) {
    case HexColourForm::hashes_then_number: {
      // The length includes any hashes, so "#123456", "##12345" and "1234567" all get past this
      // test.
      if (text.size() != 7) return std::nullopt;
      const auto value = unsigned_number(without_leading_hashes(text));
      if (!value) return std::nullopt;
      // Seven digits without a hash exceed 24 bits; the mask keeps the low six, so "1234567" gives
      // 0x234567.
      return opaque(*value & 0xFF'FFFFu);
    }
    case HexColourForm::hashes_then_pairs: {
      const std::string_view rest = without_leading_hashes(text);
      if (rest.size() != 6) return std::nullopt;
      // Each pair stands alone: "12zz56" keeps 0x12 and 0x56 with unread_pair between them.
      return HexColour{pair_byte(rest.substr(0, 2)), pair_byte(rest.substr(2, 2)), pair_byte(rest.substr(4, 2)), 0xFF};
    }
    case HexColourForm::hashes_then_six_digit_number: {
      const std::string_view rest = without_leading_hashes(text);
      if (rest.size() != 6) return std::nullopt;
      // A plus sign counts as one of the six characters, so "+12345" gives 0x012345.
      const auto value = unsigned_number(rest);
      if (!value) return std::nullopt;
      return opaque(*value);
    }
    case HexColourForm::hash_six_trimmed:
      return hash_and_six_digits(trim_white_space(text));
    case HexColourForm::hash_short_or_long:
      return short_or_long(text);
  }
  return std::nullopt;
}

}  // namespace korv::text
