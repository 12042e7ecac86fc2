#pragma once
// Reading hex a user pastes (pairs of hex digits in any grouping) into bytes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace opc {

struct HexError {
  enum class Kind : std::uint8_t { NotHexDigit, OddDigits };
  Kind kind = Kind::NotHexDigit;
  std::size_t position = 0;  // 1-based character index
  std::string shown;         // NotHexDigit: the character's shown form; OddDigits: the word
  std::string text() const;
  friend bool operator==(const HexError&, const HexError&) = default;
};

std::expected<std::vector<std::uint8_t>, HexError> parse_hex_pairs(std::string_view text);
// 'z', or U+0009 for control characters and white space.
std::string shown_character(char32_t c);

}  // namespace opc
