// The connection form's frame: section list, protocol chooser, section body, CONNACK panel.
#include "dialogs/newconn/form.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/rows.hpp"
#include "mqtt/decode.hpp"
#include "store/broker_url.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "views/common/draw.hpp"
#include "views/topics/details_panes.hpp"

namespace mqtt::ui {
namespace {

// Draws the connection form for one frame. The section list comes first, since a click there
// writes form.section and the body drawn after it already shows the new section. The right column
// then holds the protocol chooser, the body and, when the form's test holds a success, the CONNACK
// panel. The column measures itself while drawing and keeps both heights in ImGui's state storage,
// so each frame is laid out from the heights of the one before and asks for another when they
// change.
constexpr float list_width = 178;
constexpr float list_height = 420;
constexpr float row_height = 32;

void section_list(const std::array<FormSection, form_section_count>& sections, MqttConnectionForm& form,
                  const vantry::Palette& pal) {
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 2});
  for (const FormSection& s : sections) {
    // The section's name goes on the ID stack because every row asks for the same "section" id;
    // without it the rows would share one identity.
    ImGui::PushID(s.name.c_str());
    const vantry::Response r = vantry::kit_allocate({list_width, row_height}, vantry::kit_id("section"), vantry::Sense::click);
    ImGui::PopID();
    const auto painter = vantry::Painter::window();
    if (form.section == s.section) painter.fill_rect(r.rect.Min, r.rect.Max, 6, pal[vantry::Role::selection]);
    else if (r.hovered) painter.fill_rect(r.rect.Min, r.rect.Max, 6, pal[vantry::Role::hover]);
    const float mid = (r.rect.Min.y + r.rect.Max.y) / 2;
    vantry::kit_paint_glyph(painter, {r.rect.Min.x + 18, mid}, s.glyph, 14, pal[vantry::Role::text_muted]);
    const vantry::Galley name = vantry::kit_layout_plain(s.name, vantry::proportional(13), pal[vantry::Role::text]);
    vantry::paint_galley(painter, {r.rect.Min.x + 34, mid - name.size.y / 2}, name);
    if (s.summary) {
      const vantry::Galley summary = vantry::kit_layout_plain(*s.summary, vantry::proportional(11), pal[vantry::Role::text_faint]);
      vantry::paint_galley(painter, {r.rect.Max.x - 10 - summary.size.x, mid - summary.size.y / 2}, summary);
    }
    // Set after the row is painted, so the clicked row gets its selection fill on the next frame.
    if (r.clicked) form.section = s.section;
  }
  ImGui::PopStyleVar();
  // Each row advances the cursor by its height plus the 2 pt spacing. Five sections would use 5 *
  // 34 = 170, and the dummy fills the other 250, so the group still reaches list_height. The 2
  // here must match the spacing pushed above.
  const float used = static_cast<float>(sections.size()) * (row_height + 2);
  if (used < list_height) ImGui::Dummy({list_width, list_height - used});
  ImGui::EndGroup();
}

void protocol_chooser(MqttConnectionForm& form, korv::ProtocolKind& switch_to, const vantry::Palette& pal) {
  painted_text("Protocol", vantry::proportional(12), pal[vantry::Role::text_muted]);
  const bool fixed = form.editing.has_value();
  std::array<vantry::SegItem<std::uint8_t>, 3> items;
  const char* labels[] = {"Modbus", "OPC UA", "MQTT"};
  for (std::uint8_t i = 0; i < 3; ++i) {
    items[i].label = labels[i];
    // A segment's value is its index and is later cast to korv::ProtocolKind, so the order of the
    // labels has to follow that enum.
    items[i].value = i;
    items[i].enabled = !fixed;
  }
  // Starts from MQTT on every frame, as this form describes no other protocol; `switch_to` stays
  // untouched unless another segment is picked.
  std::uint8_t chosen = static_cast<std::uint8_t>(korv::kind_mqtt);
  if (segmented_choice(chosen, items) && !fixed && chosen != static_cast<std::uint8_t>(korv::kind_mqtt))
    switch_to = static_cast<korv::ProtocolKind>(chosen);
}

void connack_panel(const TestSucceeded& test, const vantry::Palette& pal) {
  ImGui::BeginGroup();
  painted_text("CONNACK", vantry::kit_font(12), pal[vantry::Role::text]);
  ImGui::SameLine(0, 0);
  painted_text(fmt::format("  {} bytes \u00b7 from the test connection", test.connack_bytes.size()), vantry::proportional(12),
               pal[vantry::Role::text_faint]);
  ImGui::EndGroup();
  mqtt::Fields fields;
  // Bytes that do not decode leave `fields` empty; the panel still shows them raw.
  if (auto decoded = mqtt::decode_packet_any_level(mqtt::ByteView(test.connack_bytes.data(), test.connack_bytes.size())))
    fields = std::move(decoded->fields);
  packet_bytes_panel("mq-nc-connack", test.connack_bytes, fields, pal[vantry::Role::band]);
  for (const auto& [name, value] : test.rows) {
    vantry::TextJob job;
    job.add(value, vantry::monospace(12), pal[vantry::Role::text]);
    field_row(name, std::move(job), 150);
  }
}

}  // namespace

void connection_form_show(korv::DrawArea, const std::array<FormSection, form_section_count>& sections,
                          MqttConnectionForm& form, const vantry::Palette& pal, korv::ProtocolKind& switch_to,
                          std::span<const korv::Site> sites) {
  section_list(sections, form, pal);
  ImGui::SameLine(0, 20);
  // The column is as high as its fields need, never lower than the section list; the test's
  // CONNACK below the fields scrolls inside it, so the footer stays where it was when Test
  // answers. Both heights are last frame's. The column's frame reaches a focus ring's width
  // beyond its fields and, while it scrolls, its scrollbar's width to their right, so the
  // fields keep their place and width and no ring is cut.
  constexpr float ring = 4;
  const ImVec2 spacing{8, 10};
  // Taken before BeginChild: inside the child, ImGui would hand out the child's own storage and ID
  // stack, and the heights would be looked up in another place than they are written.
  ImGuiStorage& kept = *ImGui::GetStateStorage();
  const ImGuiID fields_key = ImGui::GetID("form-column-fields"), whole_key = ImGui::GetID("form-column-whole");
  // On the first frame nothing is stored, so the fields count as 420 high and the whole as 0,
  // which gives the smallest frame without a scrollbar.
  const float height = std::max(kept.GetFloat(fields_key, list_height), list_height);
  // What is drawn ends one item spacing above the height measured; the frame shows the height
  // less the ring above.
  const bool scrolls = kept.GetFloat(whole_key, 0) - spacing.y > height - ring + 0.5f;
  const float width = ImGui::GetContentRegionAvail().x + 2 * ring + (scrolls ? ImGui::GetStyle().ScrollbarSize : 0);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({at.x - ring, at.y - ring});
  // The child reads its padding in BeginChild, and a borderless child ignores it without
  // AlwaysUseWindowPadding. Popping right afterwards keeps the padding from windows opened inside
  // the column.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {ring, ring});
  ImGui::BeginChild("form-column", {width, height + ring}, false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding |
                        (scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar));
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
  const float top = ImGui::GetCursorPosY();
  protocol_chooser(form, switch_to, pal);
  // A URL that does not parse counts as one without TLS for the body.
  const auto endpoint = parse_broker_url(form.texts.url);
  form_section_body(form, endpoint && endpoint->tls, sites, pal);
  // Measured before the CONNACK panel, so the panel adds to `whole` but not to the column's
  // height.
  const float fields = ImGui::GetCursorPosY() - top;
  if (form.test)
    if (const auto* ok = std::get_if<TestSucceeded>(&*form.test)) connack_panel(*ok, pal);
  const float whole = ImGui::GetCursorPosY() - top;
  ImGui::PopStyleVar();
  ImGui::EndChild();
  // The half-point tolerance keeps rounding from requesting repaints without end. A real change is
  // stored and drawn again at once, since this frame still used the old heights.
  if (std::abs(kept.GetFloat(fields_key, list_height) - fields) > 0.5f ||
      std::abs(kept.GetFloat(whole_key, 0) - whole) > 0.5f) {
    kept.SetFloat(fields_key, fields);
    kept.SetFloat(whole_key, whole);
    vantry::kit_request_repaint_after(0);
  }
}

}  // namespace mqtt::ui
