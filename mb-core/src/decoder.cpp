/*
 * Writes serial line settings in short form and turns typed hex text into frame bytes, or into a
 * readable message when it does not parse.
 */
#include "mb/decoder.hpp"

#include <fmt/format.h>

#include "korv/hex_text.hpp"

namespace mb {

std::string serial_line_text(std::uint8_t data_bits, Parity parity, std::uint8_t stop_bits) {
  const char letter = parity == Parity::Even ? 'E' : parity == Parity::Odd ? 'O' : 'N';
  // 8, Parity::Even and 1 give "8E1"; the uint8_t values print as numbers.
  return fmt::format("{}{}{}", data_bits, letter, stop_bits);
}

std::expected<std::vector<std::uint8_t>, std::string> parse_hex_frame_text(std::string_view text) {
  static constexpr korv::HexRules rules{false, "\t\n\f\r ,-:;_", false, korv::HexRules::Prefix::anywhere,
                                        korv::HexRules::Pairs::across_text};
  auto bytes = korv::parse_hex_text(text, rules);
  if (bytes) return std::move(*bytes);
  return std::unexpected(korv::hex_error_text(text, bytes.error()));
}

}  // namespace mb
