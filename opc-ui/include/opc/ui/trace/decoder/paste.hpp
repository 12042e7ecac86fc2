#pragma once
// The two ways into the decoder: bytes handed over by the workbench's frame decoder, decoded
// once per distinct byte string, and the Decoder page's paste box, decoded on every edit.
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
// The paste box: three monospace rows; an edit decodes the text. True while it holds the focus.
bool decoder_paste_box(DecoderState& state);

}  // namespace opc::ui
