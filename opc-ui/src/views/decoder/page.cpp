/*
 * Draws the decoded messages of a paste and turns clicks and arrow keys into choices kept in the
 * decoder state. The page reads the chosen message, draws its check chips and, for several
 * messages, a strip of buttons, then hands the same field selection to the byte panel and the
 * field list. Choosing a field also raises a scroll flag, which the next drawing of the page
 * consumes. The list stepping and chip placement are plain functions without drawing calls, so
 * they work from numbers alone.
 */
#include "views/decoder/page.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "model/hex_classes.hpp"
#include "model/text/value_text.hpp"
#include "trace/checks.hpp"
#include "views/decoder/bytes.hpp"
#include "trace/detail_rows.hpp"
#include "trace/message_panel/panel.hpp"
#include "views/common/page_strips.hpp"
#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/events.hpp"
#include "vantry/field_list.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

using vantry::Role;

std::uint64_t decoder_message(const DecoderState& state) { return state.view_a; }

std::optional<std::size_t> decoder_field(const DecoderState& state) {
  // Bit 0 of view_c tells whether a field is chosen. It is needed because 0 in view_b is also a
  // valid field index.
  if ((state.view_c & 1) == 0) return std::nullopt;
  return static_cast<std::size_t>(state.view_b);
}

bool decoder_scroll(const DecoderState& state) { return (state.view_c & 2) != 0; }

// A field index has meaning only within its own message, so changing the message drops the field
// and any pending scroll.
void decoder_choose_message(DecoderState& state, std::uint64_t message) {
  state.view_a = message;
  state.view_b = 0;
  state.view_c = 0;
}

void decoder_choose_field(DecoderState& state, std::size_t field) {
  state.view_b = field;
  // Sets both flags: 1 for a chosen field and 2 for scrolling to it.
  state.view_c = 3;
}

// Clears bit 1 only, so 3 becomes 1 and the field stays chosen.
void decoder_clear_scroll(DecoderState& state) { state.view_c = static_cast<std::uint8_t>(state.view_c & ~2); }

// The steps stop at the ends without wrapping: with 5 rows, down from 4 reports no change. With
// nothing chosen, down picks row 0 and up does nothing. If both keys are pressed on a chosen row,
// up wins, and at row 0 neither moves.
std::pair<bool, std::size_t> decoder_list_step(bool field_selected, std::size_t selected, std::size_t rows, bool up,
                                               bool down) {
  if (rows == 0) return {false, selected};
  if (!field_selected) return down ? std::pair<bool, std::size_t>{true, 0} : std::pair<bool, std::size_t>{false, selected};
  if (up && selected > 0) return {true, selected - 1};
  if (!up && down && selected + 1 < rows) return {true, selected + 1};
  return {false, selected};
}

ChipStrip decoder_chip_strip(float left, float top, float right, const std::vector<float>& text_widths,
                             const std::vector<bool>& icons) {
  ChipStrip strip;
  float x = left + 12, y = top + 6;
  bool row_start = true;
  for (std::size_t i = 0; i < text_widths.size(); ++i) {
    // The additions match the text offsets in header_strip: 25 before the text with an icon or 8
    // without, and 8 after it.
    const float w = text_widths[i] + (i < icons.size() && icons[i] ? 33.0f : 16.0f);
    // The first chip is exempt from wrapping, as one wider than the strip would otherwise leave an
    // empty row above it. A later chip that is too wide moves to a new row and is placed there
    // whatever its width.
    if (!row_start && x + w > right - 12) {
      x = left + 12;
      y += 26;
      ++strip.rows;
    }
    strip.chips.push_back({x, y, w});
    x += w + 10;
    row_start = false;
  }
  const auto rows = static_cast<float>(strip.rows);
  // One row gives 35 and two give 61. The 22 and 4 add up to the step of 26 used above, so a
  // change to one needs the other.
  strip.height = rows * 22 + (rows - 1) * 4 + 13;
  return strip;
}

bool decoder_panel_below(float window_width) { return window_width <= 960; }

namespace {

vantry::Color tone_colour(korv::Tone tone, vantry::Palette theme) {
  switch (tone) {
    case korv::Tone::neutral: return theme[Role::text_faint];
    case korv::Tone::good:
    case korv::Tone::good_second: return theme[Role::success];
    case korv::Tone::warning: return theme[Role::warning];
    case korv::Tone::danger: return theme[Role::danger];
    case korv::Tone::highlighted: return theme[Role::purple];
  }
  // Reached only by a tone that none of the cases names.
  return theme[Role::text];
}

// The texts, widths and icon flags are filled in the order of the notes, so one index serves them
// and the placed chips alike. Texts are laid out first because their widths decide the wrapping,
// and the wrapping decides the height to allocate.
void header_strip(const DecodedMessage& m, vantry::Palette theme) {
  const std::vector<ChunkNote> notes = chunk_check_notes(m);
  std::vector<vantry::Galley> texts;
  std::vector<float> widths;
  std::vector<bool> icons;
  for (const ChunkNote& n : notes) {
    texts.push_back(vantry::kit_layout_plain(n.text, vantry::kit_font_medium(11), tone_colour(n.tone, theme)));
    widths.push_back(texts.back().size.x);
    icons.push_back(n.icon.has_value());
  }
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ChipStrip strip = decoder_chip_strip(top.x, top.y, top.x + width, widths, icons);
  const vantry::Response area =
      vantry::kit_allocate({width, strip.height}, ImGui::GetID("decoder-header"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const ChipPlace& c = strip.chips[i];
    const vantry::Color tone = tone_colour(notes[i].tone, theme);
    vantry::Color fill = tone;
    // The colours are premultiplied, so a 12 % tint scales the three colour channels together with
    // alpha.
    fill.r = static_cast<std::uint8_t>(std::lround(fill.r * 0.12));
    fill.g = static_cast<std::uint8_t>(std::lround(fill.g * 0.12));
    fill.b = static_cast<std::uint8_t>(std::lround(fill.b * 0.12));
    fill.a = static_cast<std::uint8_t>(std::lround(fill.a * 0.12));
    painter.fill_rect({c.x, c.y}, {c.x + c.width, c.y + 22}, 4, fill);
    if (notes[i].icon) vantry::kit_paint_glyph(painter, {c.x + 14, c.y + 11}, *notes[i].icon, 12, tone);
    vantry::paint_galley(painter, {c.x + (notes[i].icon ? 25.0f : 8.0f), c.y + 11 - texts[i].size.y / 2}, texts[i]);
  }
  // A message joined from several chunks can differ in length from what was pasted, since the
  // dissected bytes are the joined ones. Both counts are given then, and one count otherwise.
  const std::string caption =
      m.chunks >= 2 && m.bytes.size() != m.chunk_bytes
          ? fmt::format("{} bytes joined from {} pasted", number_text(static_cast<double>(m.bytes.size()), 0),
                        number_text(static_cast<double>(m.chunk_bytes), 0))
          : fmt::format("{} bytes", number_text(static_cast<double>(m.bytes.size()), 0));
  const vantry::Galley cap = vantry::kit_layout_plain(caption, vantry::proportional(12), theme[Role::text_faint]);
  const ChipPlace& last = strip.chips.back();
  const float right = area.rect.Max.x - 12;
  // With several rows the caption shares the last one only if 12 points stay free after its last
  // chip; otherwise it is left out.
  if (strip.rows == 1 || last.x + last.width + 12 + cap.size.x <= right) {
    vantry::paint_galley(painter, {right - cap.size.x, last.y + 11 - cap.size.y / 2}, cap);
  }
  painter.hline(area.rect.Min.x, area.rect.Max.x, vantry::snap_pixel_centre(area.rect.Max.y - 1), theme[Role::separator]);
}

void message_strip(DecoderState& state, const std::vector<DecodedMessage>& messages, vantry::Palette theme) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(top.x, top.x + width, vantry::snap_pixel_centre(top.y + 33), theme[Role::separator]);
  const float mid = top.y + 16.5f;
  const vantry::Galley count = vantry::kit_layout_plain(fmt::format("{} messages", messages.size()),
                                                        vantry::proportional(11), theme[Role::text_faint]);
  vantry::paint_galley(painter, {top.x + 12, mid - count.size.y / 2}, count);
  float x = top.x + 12 + count.size.x + 6;
  const std::size_t shown = std::min(messages.size(), decoder_strip_buttons);
  for (std::size_t i = 0; i < shown; ++i) {
    vantry::KitButton b;
    b.label = fmt::format("{} {}", i + 1, chunk_title(messages[i]));
    b.kind = vantry::ButtonKind::quiet;
    b.small = true;
    b.selected = decoder_message(state) == i;
    const auto m = vantry::kit_button_layout(b);
    ImGui::SetCursorScreenPos({x, mid - m.height / 2});
    ImGui::PushID(static_cast<int>(i));
    // The choice changes at once, so buttons later in this loop already compare against the new
    // message.
    if (vantry::kit_button(b).clicked) decoder_choose_message(state, i);
    ImGui::PopID();
    x += m.width + 6;
  }
  if (messages.size() > shown) {
    const vantry::Galley more = vantry::kit_layout_plain(fmt::format("and {} more", messages.size() - shown),
                                                         vantry::proportional(11), theme[Role::text_faint]);
    vantry::paint_galley(painter, {x, mid - more.size.y / 2}, more);
  }
  // Placing the buttons moved the cursor. It is put back to the left edge just below the strip,
  // where the next part of the page begins.
  ImGui::SetCursorScreenPos({top.x, top.y + 34});
}

}  // namespace

void chunk_decoder_page(DecoderState& state, vantry::Palette theme) {
  const auto* messages = std::get_if<std::vector<DecodedMessage>>(&state.outcome);
  // The pointer leads into state.outcome. The choosing functions below change only the view slots,
  // so it stays valid while the page is drawn.
  if (messages == nullptr || decoder_message(state) >= messages->size()) return;
  // Copied before the message strip can change the choice: the rest of this frame still draws the
  // old message, and the new one appears in the next frame.
  const std::uint64_t index = decoder_message(state);
  const DecodedMessage& m = (*messages)[static_cast<std::size_t>(index)];
  // The generation and the message index go into the id stack, so widgets of different decodes or
  // messages don't share ids.
  ImGui::PushID(static_cast<int>(state.generation));
  ImGui::PushID(static_cast<int>(index));
  header_strip(m, theme);
  if (messages->size() > 1) message_strip(state, *messages, theme);
  if (m.dissected.error) {
    error_box(dissect_error_text(*m.dissected.error) + ".",
              fmt::format("Everything up to byte {} is decoded below.", m.dissected.error->position), theme);
  }
  const DissectedChunkView view = hex_byte_classes(m.bytes, m.dissected.fields);
  // Read before the flag is cleared on the next line, so one scroll request reaches both the byte
  // panel and the field list and then ends. Clearing first would lose it.
  const BytesSelection selection{decoder_field(state), decoder_scroll(state)};
  decoder_clear_scroll(state);
  vantry::InspectorHeader header;
  header.title = "Bytes";
  header.second = fmt::format("{}", m.bytes.size());
  vantry::InspectorPanel::show("decoder-bytes", header, [&] {
    bytes_panel_body(m, view, selection, state.generation, index, theme);
  });
  const TraceFieldRows rows(view);
  vantry::FieldList list;
  list.selected = decoder_field(state);
  list.scroll_to = selection.scroll ? selection.field : std::nullopt;
  // Measured after the panel has been shown, so the list is limited to the space that remains
  // then.
  list.max_height = ImGui::GetContentRegionAvail().y;
  list.id = ImGui::GetID("decoder-fields");
  list.data = m.bytes;
  list.fields = &rows;
  vantry::FieldListResponse out;
  vantry::field_table_show(out, list, std::nullopt, theme);
  // A click takes precedence over the keys. The arrows count only while no text input, active
  // widget or visible keyboard focus could want them. Either choice is made after drawing, so its
  // highlight and scroll show in the next frame.
  if (out.clicked) {
    decoder_choose_field(state, *out.clicked);
  } else if (!ImGui::GetIO().WantTextInput && ImGui::GetActiveID() == 0 && !vantry::kit_keyboard_focus_shown()) {
    const auto [changed, next] =
        decoder_list_step(decoder_field(state).has_value(), decoder_field(state).value_or(0), rows.len(),
                          views::plain_key_pressed(ImGuiKey_UpArrow), views::plain_key_pressed(ImGuiKey_DownArrow));
    if (changed) decoder_choose_field(state, next);
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace opc::ui
