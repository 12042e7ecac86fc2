/*
 * Feeds bytes from outside into the decoder state and draws whatever that state holds. New bytes
 * are turned into hex text and decoded as a paste would be; the body then picks between the error,
 * the empty state and the decoded page by the type of the outcome.
 */
#include "views/decoder/paste.hpp"

#include <algorithm>

#include <imgui.h>

#include "trace/checks.hpp"
#include "views/decoder/page.hpp"
#include "trace/detail_rows.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"
#include "views/common/empty_state.hpp"

namespace opc::ui {

bool decode_view_bytes(DecoderState& state, DecodeViewMemory& memory, std::span<const std::uint8_t> bytes) {
  // Lengths are compared as well as contents. Repeated calls with the same bytes leave the state
  // alone, so the chosen message and field survive from frame to frame; a decode would reset them.
  if (std::equal(bytes.begin(), bytes.end(), memory.last.begin(), memory.last.end())) return false;
  memory.last.assign(bytes.begin(), bytes.end());
  paste_decode(state, opc_hex_text(bytes), pasted_sample);
  return true;
}

namespace {

void paste_hex_empty() {
  empty_state(vantry::icon_glyph("binary").view(), "Paste hex",
                          "A whole UA TCP chunk: MSG, HEL, ACK or ERR, as copied from Trace, Wireshark or a server log.");
}

}  // namespace

void decoder_body(DecoderState& state) {
  const vantry::Palette theme = vantry::kit_theme();
  // The zero spacing covers whichever branch runs and is popped once at the end, so a return
  // between the two would unbalance the style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (const auto* error = std::get_if<HexError>(&state.outcome)) {
    error_box(hex_parse_error_text(*error) + ".",
              "Paste the bytes as hex pairs: spaces, colons, commas and 0x are ignored.", theme);
    paste_hex_empty();
  } else if (std::holds_alternative<EmptyPaste>(state.outcome)) {
    paste_hex_empty();
  } else {
    chunk_decoder_page(state, theme);
  }
  ImGui::PopStyleVar();
}

void decode_view(DecoderState& state, DecodeViewMemory& memory, std::span<const std::uint8_t> bytes) {
  // The result is not needed: the body draws from the state, whether it was just decoded or kept.
  decode_view_bytes(state, memory, bytes);
  decoder_body(state);
}

}  // namespace opc::ui
