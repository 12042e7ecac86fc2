#pragma once
// What the frame decoder shows of one frame in an MQTT format: the summary with its notes,
// the info notes, the error of a decode that stopped, and the fields read.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/types.hpp"

namespace mqtt::ui {

struct DecoderNote {
  bool plain = true;  // false: a warning
  std::string text;
  friend bool operator==(const DecoderNote&, const DecoderNote&) = default;
};

struct DecoderError {
  std::string sentence;
  std::size_t offset = 0;
};

struct DecodedFrame {
  bool ok = false;
  std::string summary;
  std::vector<DecoderNote> notes;
  std::vector<std::string> info;
  std::optional<DecoderError> error;
  mqtt::Fields fields;
};

// Decodes `bytes` in the format "mqtt5", "mqtt311" or "spb" (any other id reads as MQTT 5).
DecodedFrame decode_frame(std::string_view format, std::span<const std::uint8_t> bytes);

// The selection after a click on span `clicked`: cleared when it held it, else set.
void decoder_click(std::optional<std::size_t>& selection, std::size_t clicked);
// "3–5": the first byte and the last one (the end less one, floored at 0).
std::string offset_text(std::size_t start, std::size_t end);

}  // namespace mqtt::ui
