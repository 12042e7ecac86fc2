#pragma once
// The decoder page over a decoded paste: the check chips of the chosen message, the strip that
// chooses among several messages, the error callout, the field tree and the Bytes panel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "opc/codec/paste_decode.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// The decoder's choices live in the state's view slots, which every decode resets: the chosen
// message, the chosen field, and the field-chosen and scroll-to-field flags.
std::uint64_t decoder_message(const DecoderState& state);
std::optional<std::size_t> decoder_field(const DecoderState& state);
bool decoder_scroll(const DecoderState& state);
void decoder_choose_message(DecoderState& state, std::uint64_t message);
void decoder_choose_field(DecoderState& state, std::size_t field);
void decoder_clear_scroll(DecoderState& state);

// The arrow keys over the field list: (changed, new index).
std::pair<bool, std::size_t> decoder_list_step(bool field_selected, std::size_t selected, std::size_t rows, bool up,
                                               bool down);

// Where the header's chips go: each chip's left edge, top and width, and the strip's height.
struct ChipPlace {
  float x = 0, y = 0, width = 0;
};
struct ChipStrip {
  std::vector<ChipPlace> chips;
  std::size_t rows = 1;
  float height = 0;
};
// `text_widths` are the chips' text widths; `icons` whether each has an icon.
ChipStrip decoder_chip_strip(float left, float top, float right, const std::vector<float>& text_widths,
                             const std::vector<bool>& icons);

// The message strip's buttons: at most 12, and how many are not shown.
inline constexpr std::size_t decoder_strip_buttons = 12;

// Whether the Bytes panel stands below the fields (a window at most 960 wide).
bool decoder_panel_below(float window_width);

void chunk_decoder_page(DecoderState& state, vantry::Palette theme);

}  // namespace opc::ui
