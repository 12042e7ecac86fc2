// The shared rows and panels of the MQTT dialogs.
#include "dialogs/rows.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "model/text/formats.hpp"
#include "korv/overloaded.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/severity.hpp"
#include "views/packets/field_spans.hpp"
#include "views/topics/details_panes.hpp"

namespace mqtt::ui {
namespace {

// Rows are built from small cells: a caption or icon of fixed size, SameLine, then text wrapped in
// whatever width is left, all inside an ImGui group so that the next row starts below the tallest
// part. Sending dialogs also share their control flow here: may_send decides whether the main
// button is enabled, live_plant_confirmation fills the text it compares, and send_footer reports
// the clicks. Choices and typed text are written straight into the caller's variables.
constexpr float caption_width = 84;

// Lays `job` out wrapped in the width left on this row and paints it at the cursor.
void wrapped_here(vantry::TextJob job) {
  // The cursor must already stand where the text begins, since the wrap width is measured from
  // there. The floor of 60 keeps a very narrow window from wrapping to nothing.
  job.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  // At least 14 high, the height of an icon cell, so short or empty text still fills its row.
  const vantry::Response r = vantry::kit_allocate({galley.size.x, std::max(galley.size.y, 14.0f)}, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, galley);
}

void caption_cell(std::string_view caption, const vantry::Palette& palette) {
  const vantry::Galley g = vantry::kit_layout_plain(caption, vantry::proportional(12), palette[vantry::Role::text_muted]);
  const vantry::Response r = vantry::kit_allocate({caption_width, 20}, 0, vantry::Sense::hover);
  // Centres the caption in the 20-high cell: text 14 high starts 3 below the top.
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + (20 - g.size.y) / 2}, g);
}

void glyph_cell(std::string_view glyph, vantry::Color colour) {
  const vantry::Response cell = vantry::kit_allocate({14, 14}, 0, vantry::Sense::hover);
  vantry::kit_paint_glyph(vantry::Painter::window(), cell.rect.GetCenter(), glyph, 14, colour);
}

}  // namespace

// The session is tested for null before its phase is read, so callers may pass null while there is
// no connection.
bool may_send(const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session, bool sent,
              std::string_view typed, std::string_view expected) {
  if (!session || session->phase.tag != mqtt::engine::PhaseTag::Connected || sent) return false;
  // The live case is decided wholly by the typed text, compared byte for byte: "Node1 " does not
  // match "Node1". The other levels ignore the text, and only read-only refuses.
  if (profile.safety == SafetyLevel::live) return typed == expected;
  return profile.safety != SafetyLevel::read_only;
}

void live_plant_confirmation(const MqttProfile& profile, std::string_view expected, std::string& typed) {
  const auto rgba = parse_profile_color(profile.color);
  vantry::kit_confirm_by_typing(vantry::Color{rgba[0], rgba[1], rgba[2], rgba[3]}, profile.initials, profile.name,
                                "is a live plant", expected, typed);
}

bool cancel_button() {
  vantry::KitButton cancel;
  cancel.label = "Cancel";
  cancel.kind = vantry::ButtonKind::quiet;
  return vantry::kit_button(cancel).clicked;
}

// Exactly one pair of choices is drawn per frame: "Done" alone, or the main button with "Cancel".
// In the settled state `pressed` stays false, so a finished dialog cannot send again through this
// footer.
FooterClicks send_footer(bool settled, const vantry::KitButton& main) {
  FooterClicks out;
  if (settled) {
    vantry::KitButton done;
    done.label = "Done";
    done.kind = vantry::ButtonKind::primary;
    out.closing = vantry::kit_button(done).clicked;
    return out;
  }
  // The click counts only while the button is enabled, whatever the button itself reports.
  out.pressed = vantry::kit_button(main).clicked && main.enabled;
  ImGui::SameLine();
  out.closing = cancel_button();
  return out;
}

float dialog_width(float own) {
  const float usable = ImGui::GetIO().DisplaySize.x;
  // A dialog of its own width 620 on a 600-wide display gets 568; on a display narrower than 32
  // the inner clamp gives 0, not a negative width.
  return std::min(own, std::max(usable - 32, 0.0f));
}

std::string optional_number_text(std::optional<std::uint32_t> number) {
  return number ? fmt::format("{}", *number) : std::string();
}

// The visitor has no catch-all, so a new kind of identity fails to compile until it gets its text
// here.
std::string identity_text(const Identity& identity) {
  return std::visit(korv::overloaded{
                        [](const Anonymous&) { return std::string("Anonymous"); },
                        [](const Username& u) { return "User " + u.user; },
                        [](const Certificate&) { return std::string("Client certificate"); },
                    },
                    identity);
}

vantry::Color check_colour(CheckKind kind, const vantry::Palette& palette) {
  switch (kind) {
    case CheckKind::alert: return palette[vantry::Role::danger];
    case CheckKind::good: return palette[vantry::Role::success];
    // Neutral leaves the switch for the faint colour below, which also covers a value outside the
    // enum.
    case CheckKind::neutral: break;
  }
  return palette[vantry::Role::text_faint];
}

// The hex view gets a span and a pointer into locals of this function, so `list` and `colours`
// must live until hexview_show has returned.
void packet_bytes_panel(std::string_view id, std::span<const std::uint8_t> bytes, const mqtt::Fields& fields,
                        vantry::Color border, std::span<const std::uint8_t> kept_colours) {
  const vantry::HexFieldList list(field_spans(fields));
  std::vector<std::uint8_t> colours;
  // A map is made only when the kept one does not hold one colour per byte and there are fields to
  // colour by. With 40 bytes and no kept colours, 40 are worked out in this frame; with 40 kept,
  // none are.
  if (kept_colours.size() != bytes.size() && !fields.empty()) colours = vantry::hexview_field_map(bytes.size(), list);
  vantry::HexView hex;
  hex.id = ImGui::GetID(std::string(id).c_str());
  hex.data = bytes;
  // A packet without fields is shown uncoloured, even if kept colours were passed.
  if (!fields.empty()) {
    hex.colour_map = kept_colours.size() == bytes.size() ? kept_colours : std::span<const std::uint8_t>(colours);
    hex.fields = &list;
  }
  const float height = vantry::hexview_standard_height(bytes.size(), 220) + 12;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  const std::string frame_id = std::string(id) + "-frame";
  // The frame's end call below stands outside this block and runs whether or not the begin call
  // returned true.
  if (vantry::kit_panel_frame_begin(frame_id.c_str(), {width, height}, border)) {
    // The rows stand one row height apart, as the panel's height counts them; the dialog's item
    // spacing would push the third row out of the panel.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
    vantry::HexViewResponse response;
    vantry::hexview_show(response, hex);
    ImGui::PopStyleVar();
  }
  vantry::kit_panel_frame_end();
}

void qos_rh_choices(std::uint8_t& qos, std::uint8_t& retain_handling) {
  // Builds three items whose value equals their index, so the label "QoS 1" always writes 1.
  const auto numbered = [](const char* prefix) {
    std::array<vantry::SegItem<std::uint8_t>, 3> out{};
    for (std::uint8_t i = 0; i < 3; ++i) {
      out[i].label = fmt::format("{} {}", prefix, i);
      out[i].value = i;
    }
    return out;
  };
  // Built on the first call and reused, so the labels are not formatted again each frame.
  static const auto qos_items = numbered("QoS");
  static const auto rh_items = numbered("RH");
  ImGui::PushID("qos-rh");
  // The two choices get different ids, 0 and 1, so ImGui can tell their segments apart; each push
  // needs its own pop.
  ImGui::PushID(0);
  segmented_choice(qos, qos_items);
  ImGui::PopID();
  ImGui::SameLine(0, 16);
  ImGui::PushID(1);
  segmented_choice(retain_handling, rh_items);
  ImGui::PopID();
  ImGui::PopID();
}

void broker_line(const MqttProfile& profile, const vantry::Palette& palette) {
  ImGui::BeginGroup();
  caption_cell("Broker", palette);
  ImGui::SameLine(0, 6);
  const auto rgba = parse_profile_color(profile.color);
  const vantry::Response dot = vantry::kit_allocate({8, 20}, 0, vantry::Sense::hover);
  const ImVec2 c = dot.rect.GetCenter();
  // An 8 by 8 square with corner radius 2, centred in a cell as high as the caption's so that the
  // two line up.
  vantry::Painter::window().fill_rect({c.x - 4, c.y - 4}, {c.x + 4, c.y + 4}, 2,
                                      vantry::Color{rgba[0], rgba[1], rgba[2], rgba[3]});
  ImGui::SameLine(0, 6);
  vantry::TextJob job;
  job.add(profile.name + " \u00b7 ", vantry::proportional(12), palette[vantry::Role::text]);
  job.add(profile.url, vantry::monospace(12), palette[vantry::Role::text]);
  job.add(" \u00b7 " + identity_text(profile.identity), vantry::proportional(12), palette[vantry::Role::text_muted]);
  wrapped_here(std::move(job));
  ImGui::EndGroup();
}

// The text is taken by value because wrapped_here sets its wrap width before laying it out;
// callers can move their job in.
void caption_row(std::string_view caption, vantry::TextJob text, const vantry::Palette& palette) {
  ImGui::BeginGroup();
  caption_cell(caption, palette);
  ImGui::SameLine(0, 6);
  wrapped_here(std::move(text));
  ImGui::EndGroup();
}

// An empty list draws nothing, so a dialog may call this before there is any outcome.
void check_list(std::span<const CheckItem> items, const vantry::Palette& palette) {
  for (const CheckItem& item : items) {
    ImGui::BeginGroup();
    glyph_cell(item.glyph, check_colour(item.kind, palette));
    ImGui::SameLine(0, 8);
    vantry::TextJob job;
    job.add(item.text, vantry::proportional(12), palette[vantry::Role::text]);
    wrapped_here(std::move(job));
    ImGui::EndGroup();
  }
}

void status_line(const StatusLine& line, const vantry::Palette& palette) {
  ImGui::BeginGroup();
  glyph_cell(vantry::severity_glyph(line.severity).view(), line.icon_colour);
  ImGui::SameLine(0, 8);
  vantry::TextJob job;
  if (line.lead) job.add(*line.lead, vantry::kit_font_medium(12), palette[vantry::Role::text]);
  // The gap of 4 sets the text off from the lead; without a lead the text starts flush.
  job.add(line.text, vantry::proportional(12), palette[vantry::Role::text_muted], line.lead ? 4.0f : 0.0f);
  wrapped_here(std::move(job));
  ImGui::EndGroup();
}

}  // namespace mqtt::ui
