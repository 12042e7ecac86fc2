/*
 * Draws the packet inspector in immediate mode: the property rows, the notes, the field table and
 * the hex view. The body takes its wording from the packet pane model and its spans from
 * field_spans, then gives the same spans and the same widget ID to both the table and the hex
 * view. The selected field lives in the caller's state as an index into those spans. Clicks go
 * back through return values and out-parameters, which are written only when something was
 * clicked.
 */
#include "views/packets/packet_pane.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/hex.hpp"
#include "mqtt/packet.hpp"
#include "vantry/field_list.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "views/common/draw.hpp"
#include "model/text/texts.hpp"
#include "views/packets/field_spans.hpp"
#include "views/packets/packet_pane_model.hpp"

namespace mqtt::ui {

using mqtt::engine::RecordedPacket;

namespace {

// Appends the parts to a single job, so one note can mix fonts and colours and still be laid out
// as one text.
vantry::TextJob note_job(const InspectorNote& note, vantry::Palette pal) {
  vantry::TextJob job;
  for (const auto& part : note.parts) {
    switch (part.style) {
      case NotePart::Style::bold: job.add(part.text, vantry::kit_font(12), pal[vantry::Role::text]); break;
      case NotePart::Style::topic: job.add(part.text, vantry::monospace(12), pal[vantry::Role::text]); break;
      case NotePart::Style::plain: job.add(part.text, vantry::proportional(12), pal[vantry::Role::text_muted]); break;
    }
  }
  return job;
}

}  // namespace

void toggle_field(std::optional<std::size_t>& selected, std::size_t p) {
  // An empty optional never equals an index, so the first click on any row selects it.
  if (selected == p) selected.reset();
  else selected = p;
}

bool section_band(std::string_view title, std::string_view hint, const std::optional<vantry::KitButton>& button) {
  const vantry::Palette pal = vantry::kit_theme();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the band's 30 pt in the layout. The title and hint are then painted at positions
  // relative to `at`, which has to be read before this call moves the cursor.
  ImGui::Dummy({width, 30});
  const auto painter = vantry::Painter::window();
  painter.hline(at.x, at.x + width, at.y, pal[vantry::Role::band]);
  // Leaves 12 pt free on both sides. The lower bound of 1 keeps the layout width positive when the
  // pane is narrower than 25 pt.
  const vantry::Galley t = vantry::kit_layout_text(title, vantry::kit_font(11), pal[vantry::Role::text_muted],
                                                   std::max(width - 24, 1.0f));
  vantry::paint_galley(painter, {at.x + 12, at.y + (30 - t.size.y) / 2}, t);
  if (!hint.empty()) {
    const vantry::Galley h = vantry::kit_layout_plain(hint, vantry::proportional(11), pal[vantry::Role::text_faint]);
    // The title starts at 12 pt, so 18 plus its width puts the hint 6 pt after its end.
    vantry::paint_galley(painter, {at.x + 18 + t.size.x, at.y + (30 - h.size.y) / 2}, h);
  }
  bool clicked = false;
  if (button) {
    // The button is placed by moving the cursor back into the band. Restoring the cursor
    // afterwards makes the next item start below the band, with or without a button.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    const float w = vantry::kit_button_width(*button);
    // Ends the button 10 pt before the band's right edge and, counting it as 22 pt high, leaves 4
    // pt above and below.
    ImGui::SetCursorScreenPos({at.x + width - 10 - w, at.y + (30 - 22) / 2.0f});
    clicked = vantry::kit_button(*button).clicked;
    ImGui::SetCursorScreenPos(after);
  }
  return clicked;
}

void paired_packet_button(const RecordedPacket& paired, const RecordedPacket& entry, std::optional<std::uint64_t>& jump) {
  static constexpr auto left = vantry::icon_glyph("arrow-left");
  static constexpr auto right = vantry::icon_glyph("arrow-right");
  ImGui::Dummy({8, 0});
  ImGui::SameLine(0, 0);
  vantry::KitButton b;
  // The arrow follows packet numbers: left when the paired packet has the lower number, right
  // otherwise.
  b.glyph = std::string(paired.number < entry.number ? left.view() : right.view());
  b.label = std::string(mqtt::packet_type_name(paired.packet_type));
  b.kind = vantry::ButtonKind::quiet;
  b.small = true;
  const vantry::Response r = vantry::kit_button(b);
  if (r.hovered) ImGui::SetTooltip("Jump to the matching packet");
  if (r.clicked) jump = paired.number;
}

void linked_fields(std::span<const std::uint8_t> bytes, const std::vector<vantry::HexField>& spans, ImGuiID link,
                   std::optional<std::size_t>& selected) {
  // `fl` holds only a pointer to this list, so the list has to outlive the call that draws the
  // table.
  const vantry::HexFieldList list(spans);
  vantry::FieldList fl;
  fl.id = link;
  fl.data = bytes;
  fl.fields = &list;
  fl.linked = true;
  fl.max_height = 252;
  fl.selected = selected;
  vantry::FieldListResponse fr;
  vantry::hexview_linked_selection(fr, fl);
  // The response names the clicked row, and toggle_field decides what the click means. `selected`
  // stays as it was in a frame without a click.
  if (fr.clicked) toggle_field(selected, *fr.clicked);
}

void packet_inspector_body(const RecordedPacket& entry, const mqtt::engine::MqttSessionRecord& session,
                           const RecordedPacket* paired, const mqtt::DecodedPacket* decoded,
                           std::span<const std::uint8_t> colours, PacketInspectorState& state, InspectorResult& result) {
  const vantry::Palette pal = vantry::kit_theme();
  // Spacing is zero for the whole body, so gaps come from the explicit Dummy items. The matching
  // pop is at the very end, so an early return added in between would leave the style stack
  // unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  if (paired) paired_packet_button(*paired, entry, result.jump);

  vantry::TextJob time;
  time.add(time_of_day_ms(static_cast<std::int64_t>(entry.time_ms)), vantry::monospace(12), pal[vantry::Role::text]);
  if (paired) time.add(time_difference_text(entry, *paired), vantry::monospace(12), pal[vantry::Role::text_faint]);
  field_row("Time", std::move(time));

  vantry::TextJob direction;
  direction.add(entry.direction == korv::PacketDirection::sent ? "client \u2192 broker" : "broker \u2192 client", vantry::proportional(12),
                pal[vantry::Role::text]);
  direction.add(entry.version == mqtt::MqttVersion::V5 ? " \u00b7 MQTT 5.0" : " \u00b7 MQTT 3.1.1", vantry::proportional(12),
                pal[vantry::Role::text_faint]);
  field_row("Direction", std::move(direction));

  if (entry.topic) {
    vantry::TextJob topic;
    topic.add(*entry.topic, vantry::monospace(12), pal[vantry::Role::text]);
    // Packet types 8 to 10 are SUBSCRIBE, SUBACK and UNSUBSCRIBE, which deal in topic filters
    // rather than topic names.
    field_row(entry.packet_type >= 8 && entry.packet_type <= 10 ? "Filter" : "Topic", std::move(topic));
  }
  const SizeRow size = size_row(entry, decoded);
  vantry::TextJob size_job;
  size_job.add(size.size, vantry::monospace(12), pal[vantry::Role::text]);
  size_job.add(size.remaining, vantry::monospace(12), pal[vantry::Role::text_faint]);
  field_row("Size", std::move(size_job));

  for (const InspectorNote& note : inspector_notes(session, entry, decoded))
    mqtt_icon_note(note.glyph, note_job(note, pal), note.highlighted);

  ImGui::Dummy({0, 6});
  section_band("Fields", "click a row to find its bytes", std::nullopt);
  // Without a decoding there are no spans, so one highlighted note replaces both the field table
  // and the Bytes section.
  if (!decoded) {
    static constexpr auto x = vantry::icon_glyph("circle-x");
    vantry::TextJob job;
    job.add(undecoded_text(entry), vantry::proportional(12), pal[vantry::Role::text_muted]);
    mqtt_icon_note(x.view(), std::move(job), true);
  } else {
    const std::vector<vantry::HexField> spans = field_spans(decoded->fields);
    // The packet number is part of the ID, so each packet has its own widget identity, while the
    // table and hex view of one packet share it.
    const ImGuiID link = ImGui::GetID(fmt::format("mq-pk-f{}", entry.number).c_str());
    // Runs before the hex view is set up, so a click in the table already moves the hex selection
    // in the same frame.
    linked_fields(entry.bytes, spans, link, state.field);

    static constexpr auto copy = vantry::icon_glyph("copy");
    vantry::KitButton copy_button;
    copy_button.glyph = std::string(copy.view());
    copy_button.label = "Copy hex";
    copy_button.kind = vantry::ButtonKind::quiet;
    copy_button.small = true;
    if (section_band("Bytes", fmt::format("{}", entry.bytes.size()), copy_button))
      ImGui::SetClipboardText(korv::hex_pairs_text(entry.bytes).c_str());

    const vantry::HexFieldList list(spans);
    vantry::HexView hex;
    hex.id = link;
    hex.data = entry.bytes;
    hex.fields = &list;
    // The colours come with the decoding, so a frame paints only the rows in view.
    if (colours.size() == entry.bytes.size()) hex.colour_map = colours;
    hex.linked = true;
    hex.max_height = 220;
    hex.selected_field = state.field;
    // The index is checked against this packet's spans, because the state outlives the frame in
    // which it was set. Fields without a range leave the hex selection unset.
    if (state.field && *state.field < spans.size() && spans[*state.field].range) {
      const auto r = *spans[*state.field].range;
      // Both ends are limited to the bytes held: a range of 10 to 14 over 12 bytes becomes 10 to
      // 12.
      hex.selection = vantry::ByteRange{std::min<std::uint64_t>(r.start, entry.bytes.size()),
                                        std::min<std::uint64_t>(r.end, entry.bytes.size())};
    }
    ImGui::Dummy({0, 4});
    ImGui::Indent(12);
    vantry::HexViewResponse hr;
    vantry::hexview_show(hr, hex);
    ImGui::Unindent(12);
    // A click on a byte selects its field and never clears it, unlike a click in the table. The
    // table was drawn earlier, so it shows the change in the next frame.
    if (hr.clicked_field) state.field = *hr.clicked_field;
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

void packet_inspector_footer(bool is_v5, bool& open_in_decoder) {
  const vantry::Palette pal = vantry::kit_theme();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 4});
  painted_text(is_v5 ? "MQTT 5.0 \u00b7 OASIS" : "MQTT 3.1.1 \u00b7 OASIS", vantry::proportional(11),
               pal[vantry::Role::text_faint]);
  ImGui::SameLine();
  const vantry::Response r = painted_text("Open in Decoder \u203a", vantry::proportional(12), pal[vantry::Role::link]);
  // The text is painted first because its rectangle is needed as the click area.
  const vantry::Response click = vantry::kit_interact(ImGui::GetID("open-in-decoder"), r.rect, vantry::Sense::click);
  if (click.clicked) open_in_decoder = true;
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
