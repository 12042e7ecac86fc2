/*
 * Draws one decoded message as coloured hex lines, followed by the chosen field's details or a
 * hint when none is chosen. The byte classes of the dissected view become a colour map, and the
 * chosen field becomes the highlighted byte range. Nothing is stored here: the selection and its
 * scroll request arrive as arguments, and the id is built from the generation and message index.
 */
#include "views/decoder/bytes.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "trace/detail_rows.hpp"
#include "trace/message_panel/panel.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

std::string field_offset_text(std::uint64_t start, std::uint64_t end) {
  // The end is exclusive: 24 and 28 give "24–27", while 24 and 25 give "24", as does an empty
  // range at 24.
  if (end > start + 1) return fmt::format("{}\u2013{}", start, end - 1);
  return fmt::format("{}", start);
}

float decoder_hex_height(std::size_t bytes, float window_height) {
  // In a window 900 high the bound is 450, so 40 bytes on three lines take 68; in one 200 high the
  // half is raised to 160.
  const float bound = std::clamp(window_height / 2, 160.0f, 520.0f);
  return std::min(static_cast<float>(vantry::hexview_rows(bytes)) * 20 + 8, bound);
}

void bytes_panel_body(const DecodedMessage& message, const DissectedChunkView& view, const BytesSelection& selection,
                          std::uint64_t generation, std::uint64_t message_index, vantry::Palette theme) {
  ImGui::Dummy({0, 4});
  byte_class_legend(theme);
  std::vector<std::uint8_t> colours(view.classes.size());
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = byte_class_colour(view.classes[i]);
  const std::string id = fmt::format("decoder-hex-lines{}:{}", generation, message_index);
  // An index beyond this view's fields counts as no choice, which guards both uses of the field
  // below.
  const bool chosen = selection.field && *selection.field < view.fields.size();
  vantry::HexView hex;
  hex.id = ImGui::GetID(id.c_str());
  hex.data = message.bytes;
  // The view only borrows the colours, so the vector has to live until hexview_show returns.
  hex.colour_map = std::span<const std::uint8_t>(colours);
  hex.max_height = decoder_hex_height(message.bytes.size(), ImGui::GetIO().DisplaySize.y);
  hex.scroll_to_selection = selection.scroll;
  if (chosen) {
    const DissectedField& f = view.fields[*selection.field];
    const std::uint64_t n = message.bytes.size();
    // Both ends are cut to the message length; a field lying wholly past the data becomes an empty
    // range at its end.
    hex.selection = vantry::ByteRange{std::min(f.start, n), std::min(f.end, n)};
  }
  vantry::HexViewResponse out;
  vantry::hexview_show(out, hex);
  if (chosen) {
    const DissectedField& f = view.fields[*selection.field];
    vantry::kit_section_bar(f.name.view(), std::nullopt, false);
    detail_row("Offset", field_offset_text(f.start, f.end), true, theme);
    if (!f.type_label.view().empty()) detail_row("Type", f.type_label.view(), true, theme);
    if (!f.value_text.empty()) detail_row("Value", f.value_text, true, theme);
  } else {
    hint_line(vantry::icon_glyph("info").view(), "Click a field to see its bytes.", false, theme);
  }
  ImGui::Dummy({0, 16});
}

}  // namespace opc::ui
