#pragma once
// The preview of a value typed for one map register: the words it encodes to, the request's
// function code and its RTU frame, or the sentence that says why it cannot be written.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mb/map.hpp"

namespace mb::ui {

struct ValueWritePreview {
  std::vector<std::uint16_t> words;  // in the order they are sent
  std::vector<std::uint8_t> frame;   // unit, PDU and CRC, whatever the transport
  double value = 0;
  // The words read back with the register's type: a signed integer as itself, an unsigned one
  // when it fits 63 bits (else 0), a float as its IEEE bits, a bit set as its word, text as 0.
  std::int64_t raw = 0;
  std::uint8_t function_code = 0;  // 5, 6 or 16
  bool operator==(const ValueWritePreview&) const = default;
};

using ValuePreviewResult = std::expected<ValueWritePreview, std::string>;

// Parses the text (Unicode white space trimmed, commas dropped), checks it against the map's
// limits and the register's writability, encodes it and builds the request. Pure; sends nothing.
ValuePreviewResult preview_value_write(const MapRegister& reg, std::uint8_t unit, std::string_view text);

// The bytes the request goes out as: the preview's RTU frame on a serial line, or on a Modbus
// TCP connection (`mbap`) its MBAP frame, the transaction id shown as 0 (the engine numbers it).
std::vector<std::uint8_t> sent_request_bytes(const ValueWritePreview& preview, bool mbap);

// The text with its first character upper-cased by the full Unicode mapping; the rest unchanged.
std::string capitalize_first(std::string_view text);

// The number a typed text holds: an optional sign, digits with an optional fraction and
// exponent, or a word for infinity or not-a-number; none for anything else.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace mb::ui
