#include "opc/codec/hex_text.hpp"

#include <fmt/format.h>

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

namespace {
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
bool is_separator(char32_t c) { return c == ',' || c == '-' || c == ':' || c == ';' || korv::text::is_white_space(c); }
}  // namespace

std::expected<std::vector<std::uint8_t>, HexError> parse_hex_pairs(std::string_view text) {
  auto chars = korv::text::decode_utf8(text);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  std::size_t i = 0;
  while (i < chars.size()) {
    if (is_separator(chars[i].code)) {
      ++i;
      continue;
    }
    std::size_t word_start = i;
    std::size_t word_end = i;
    while (word_end < chars.size() && !is_separator(chars[word_end].code)) ++word_end;
    std::size_t digits_start = word_start;
    if (word_end - word_start >= 2 && chars[word_start].code == '0' &&
        (chars[word_start + 1].code == 'x' || chars[word_start + 1].code == 'X'))
      digits_start += 2;
    for (std::size_t k = digits_start; k < word_end; ++k) {
      if (hex_value(chars[k].code) < 0) {
        HexError e;
        e.kind = HexError::Kind::NotHexDigit;
        e.position = k + 1;
        e.shown = shown_character(chars[k].code);
        return std::unexpected(e);
      }
    }
    if ((word_end - digits_start) % 2 != 0) {
      HexError e;
      e.kind = HexError::Kind::OddDigits;
      e.position = word_start + 1;
      auto from = chars[word_start].offset;
      auto to = word_end < chars.size() ? chars[word_end].offset : text.size();
      e.shown = std::string(text.substr(from, to - from));
      return std::unexpected(e);
    }
    for (std::size_t k = digits_start; k < word_end; k += 2)
      out.push_back(static_cast<std::uint8_t>(hex_value(chars[k].code) * 16 + hex_value(chars[k + 1].code)));
    i = word_end;
  }
  return out;
}

}  // namespace opc
