#pragma once
// The decoder's Bytes panel: the chosen message's bytes as coloured hex lines with the chosen
// field's offset, type and value below them.
#include <cstdint>
#include <optional>
#include <string>

#include "opc/codec/paste_decode.hpp"
#include "model/hex_classes.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

struct BytesSelection {
  std::optional<std::size_t> field;
  bool scroll = false;
};

// "24–27" for a range, the start alone for an empty one.
std::string field_offset_text(std::uint64_t start, std::uint64_t end);
// The hex lines' height: 20 per 16-byte line and 8, at most half the window clamped to 160..520.
float decoder_hex_height(std::size_t bytes, float window_height);

void bytes_panel_body(const DecodedMessage& message, const DissectedChunkView& view, const BytesSelection& selection,
                          std::uint64_t generation, std::uint64_t message_index, vantry::Palette theme);

}  // namespace opc::ui
