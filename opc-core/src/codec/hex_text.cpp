#include "opc/codec/hex_text.hpp"

#include <fmt/format.h>

#include "korv/hex_text.hpp"
#include "korv/text/unicode.hpp"

namespace opc {

std::string HexError::text() const {
  if (kind == Kind::NotHexDigit) return fmt::format("character {} ({}) is not a hex digit", position, shown);
  return fmt::format("\"{}\" at character {} has an odd number of hex digits", shown, position);
}

std::string shown_character(char32_t c) {
  bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  if (control || korv::text::is_white_space(c)) return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  std::string out = "'";
  korv::text::append_utf8(out, c);
  out += '\'';
  return out;
}

std::expected<std::vector<std::uint8_t>, HexError> parse_hex_pairs(std::string_view text) {
  auto bytes = korv::parse_hex_text(text);
  if (bytes) return std::move(*bytes);
  const korv::HexError& e = bytes.error();
  HexError out;
  out.position = e.position;
  if (e.kind == korv::HexError::Kind::not_hex_digit) {
    out.kind = HexError::Kind::NotHexDigit;
    out.shown = shown_character(korv::text::decode_utf8_at(text, e.offset).code);
  } else {
    out.kind = HexError::Kind::OddDigits;
    out.shown = std::string(text.substr(e.offset, e.length));
  }
  return std::unexpected(std::move(out));
}

}  // namespace opc
