#include "mb/decoder.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"

namespace mb {

std::string serial_line_text(std::uint8_t data_bits, Parity parity, std::uint8_t stop_bits) {
  const char letter = parity == Parity::Even ? 'E' : parity == Parity::Odd ? 'O' : 'N';
  return fmt::format("{}{}{}", data_bits, letter, stop_bits);
}

std::expected<std::vector<std::uint8_t>, std::string> parse_hex_frame_text(std::string_view text) {
  std::vector<std::uint8_t> nibbles;
  nibbles.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      ++i;
      continue;
    }
    if (c >= '0' && c <= '9') {
      nibbles.push_back(static_cast<std::uint8_t>(c - '0'));
    } else if (c >= 'a' && c <= 'f') {
      nibbles.push_back(static_cast<std::uint8_t>(c - 'a' + 10));
    } else if (c >= 'A' && c <= 'F') {
      nibbles.push_back(static_cast<std::uint8_t>(c - 'A' + 10));
    } else if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',' || c == '-' || c == ':' ||
               c == ';' || c == '_') {
      continue;
    } else {
      const auto ch = korv::text::decode_utf8_at(text, i, U'?');
      const std::size_t position = korv::text::char_index_of_offset(text, i) + 1;
      return std::unexpected(
          fmt::format("Not hex: \u201C{}\u201D at position {}", korv::text::to_utf8(ch.code), position));
    }
  }
  if (nibbles.size() % 2 != 0) {
    return std::unexpected(fmt::format("{} hex digits: odd, a nibble is missing", nibbles.size()));
  }
  std::vector<std::uint8_t> out(nibbles.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>((nibbles[2 * i] << 4) | nibbles[2 * i + 1]);
  }
  return out;
}

}  // namespace mb
