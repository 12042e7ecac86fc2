#pragma once
// The decoder fed by the workbench's frame decoder: its bytes decoded once per distinct byte
// string, and the body drawn for the decoded, the refused or the empty paste.
#include <cstdint>
#include <span>
#include <vector>

#include "opc/codec/paste_decode.hpp"

namespace opc::ui {

// The bytes the frame decoder last handed over.
struct DecodeViewMemory {
  std::vector<std::uint8_t> last;
  bool seen = false;
};

// Decodes the bytes' hex text into the state when they differ from the last ones; true when it did.
bool decode_view_bytes(DecoderState& state, DecodeViewMemory& memory, std::span<const std::uint8_t> bytes);

// Draws the empty state, the hex error with the empty state, or the decoded page.
void decoder_body(DecoderState& state);
// The frame decoder's view: decode_view_bytes, then decoder_body.
void decode_view(DecoderState& state, DecodeViewMemory& memory, std::span<const std::uint8_t> bytes);

}  // namespace opc::ui
