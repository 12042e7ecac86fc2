// The decoder page's Modbus body: the header band, the map row, notice bands, the field list
// of a request or exception reply, and the values table of the map path.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "store/maps_folder.hpp"
#include "views/decoder/decoder_view.hpp"
#include "store/store.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/fields.hpp"
#include "views/traffic/traffic_view.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

// Paints into the one rect kit_allocate reserves, so nothing here moves the cursor again. No
// severity means the frame reads well and gets the check glyph in the success colour; otherwise
// the severity picks both glyph and colour. The optional second text is drawn faintly after the
// summary.
void header_band(const vantry::Palette& pal, std::optional<korv::Severity> severity, std::string_view summary,
                 std::optional<std::string> second) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const vantry::Response r = vantry::kit_allocate({w, 34}, ImGui::GetID("##dec-head"), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  p.hline(r.rect.Min.x, r.rect.Max.x, std::floor(r.rect.Max.y) - 0.5f, pal[Role::separator]);
  static constexpr auto check = vantry::icon_glyph("check");
  const vantry::Color colour = severity ? pal[vantry::severity_role(*severity)] : pal[Role::success];
  const vantry::IconText glyph_text = severity ? vantry::severity_glyph(*severity) : check;
  const std::string_view glyph = glyph_text.view();
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  vantry::kit_paint_glyph(p, {r.rect.Min.x + 12 + 14, cy}, glyph, 12, colour);
  const auto g = vantry::kit_layout_text(summary, vantry::kit_font_medium(11), colour, w - 24 - 33);
  const float x = r.rect.Min.x + 12 + 25;
  vantry::paint_galley(p, {x, std::round(cy - g.size.y / 2)}, g);
  if (second) {
    // Placed from the laid-out width of the summary, so it follows whatever length that has. With
    // a summary 200 pt wide, summary_end is 245 pt from the left edge and this text starts at 255.
    // It is laid out without a width limit, unlike the summary.
    const auto s = vantry::kit_layout_plain(*second, vantry::proportional(12), pal[Role::text_faint]);
    // The summary's item runs from the inner edge to 33 pt past its text's width (glyph and
    // margins); the second text follows it after the row's 10-pt spacing.
    const float summary_end = r.rect.Min.x + 12 + g.size.x + 33;
    vantry::paint_galley(p, {summary_end + 10, std::round(cy - s.size.y / 2)}, s);
  }
}

std::string_view notation_label(AddressNotation n) {
  switch (n) {
    case AddressNotation::Protocol: return "Protocol (0-based)";
    case AddressNotation::OneBased: return "1-based";
    case AddressNotation::Modicon: return "4xxxx";
  }
  // Reached when n holds none of the enumerators; such a value reads as the protocol notation.
  return "Protocol (0-based)";
}

// Edits the state in place: the picked map name and the text of the first register. decode_view
// looked up the map before this call, so a pick made here changes the description and the decoded
// values from the next frame on.
void map_row(const vantry::Palette& pal, AddressNotation notation, DecoderState& state, const std::vector<std::string>& names,
             const DeviceMap* map) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
  ImGui::SetCursorScreenPos({top.x + 10, top.y + 9});
  // Starts at the first entry, so a name missing from the list selects that one. The choice is
  // kept by name and the index worked out again in each frame, because added maps can shift the
  // positions.
  std::size_t index = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == state.map_name) index = i;
  }
  // From 520 pt on the select has its full 280 pt; below that it gives way to the field beside it.
  // A width of 400 leaves 160, and a width of 300 would leave 60, which the clamp raises to 80.
  const float select_w = w - 20 >= 500 ? 280 : std::clamp(w - 240, 80.0f, 280.0f);
  if (!names.empty() && vantry::kit_select("map", names, index, select_w) && index < names.size()) state.map_name = names[index];
  ImGui::SameLine();
  if (vantry::kit_form_row("first", state.first_register_text, 92, false).changed) edit_first_register(state, notation);
  if (map) {
    ImGui::SameLine(0, 12);
    const float left = top.x + w - 10 - ImGui::GetCursorScreenPos().x;
    // The description is left out when less than 40 pt remains to the right of the field.
    if (left >= 40) {
      const std::size_t n = map->registers.size();
      vantry::TextJob job;
      job.add(fmt::format("decode against a map \u00B7 {} \u00B7 {} register{} \u00B7 {}", map->title, n, n == 1 ? "" : "s",
                          notation_label(notation)),
              vantry::proportional(12), pal[Role::text_faint]);
      const auto g = vantry::kit_layout(vantry::kit_one_line(std::move(job), left));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      vantry::paint_galley(vantry::Painter::window(), {at.x, top.y + 23 - g.size.y / 2}, g);
    }
  }
  ImGui::PopStyleVar();
  vantry::Painter::window().hline(top.x, top.x + w, top.y + 45.5f, pal[Role::separator]);
  // The strip's row ends 46 pt under its top, so the next band starts right under its line.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({w, 46});
}

// A band as tall as its wrapped text needs, with a floor of 28 pt. An empty title is skipped
// together with the 4-pt gap after it, so the text then starts right at the text column.
void notice_band(const vantry::Palette& pal, korv::Severity severity, std::string_view title, std::string_view text) {
  const vantry::Color colour = severity == korv::Severity::error ? pal[Role::danger] : pal[Role::warning];
  const float w = std::max(ImGui::GetContentRegionAvail().x - 20, 40.0f);
  vantry::TextJob job;
  if (!title.empty()) job.add(title, vantry::kit_font_medium(12), pal[Role::text]);
  job.add(text, vantry::proportional(12), pal[Role::text_muted], title.empty() ? 0 : 4);
  // Takes off the 12-pt left margin, the 22 pt of glyph and gap, and 8 pt on the right, which
  // matches where the galley is painted below.
  job.wrap_width = w - 12 - 8 - 22;
  const auto g = vantry::kit_layout(std::move(job));
  // One line of 16 pt would give 24 and is raised to 28; three lines of 16 pt give 56.
  const float h = std::max(28.0f, g.size.y + 8);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The ID is hashed from the text itself, so bands with different notes stay apart without the
  // caller passing an index.
  const vantry::Response r = vantry::kit_allocate({w, h}, ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(r.rect.Min, r.rect.Max, 0, vantry::kit_color_mix(colour, 0.09f, pal[Role::window]));
  vantry::kit_paint_glyph(p, {top.x + 12 + 7, top.y + h / 2}, severity == korv::Severity::error ? vantry::icon_glyph("circle-x").view() : vantry::icon_glyph("alert-triangle").view(), 14,
                          colour);
  vantry::paint_galley(p, {top.x + 12 + 22, top.y + 4}, g);
  p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, pal[Role::separator]);
}

// Shows state.rows as the last decode left them; nothing is decoded while painting. The address
// column is sized from the widest address kept in the state, which saves measuring the rows here.
void values_table(const vantry::Palette& pal, const DecoderState& state) {
  const float address_w = fit_column_width(state.widest_address, 110);
  const std::vector<vantry::GridColumn> columns = {{std::nullopt, "address", address_w, false, false},
                                                   {std::nullopt, "name", 260, false, true},
                                                   {std::string("hex"), "raw", 140, false, false},
                                                   {std::nullopt, "value", 170, false, false},
                                                   {std::nullopt, "status", 220, false, true}};
  vantry::RichGrid grid;
  grid.id = ImGui::GetID("##dec-values");
  grid.columns = columns;
  grid.row_count = state.rows.size();
  grid.theme = pal;
  // Captures the state and palette by reference, which holds because show() runs before this
  // function returns. The grid must not be kept beyond it.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= state.rows.size()) return;
    const DecodedRow& row = state.rows[cell.row];
    const bool dimmed = row.status.kind == RowStatus::Kind::NotApplicable;
    const vantry::FontId mono = vantry::monospace(12.5f);
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, row.address, mono, dimmed ? pal[Role::text_faint] : pal[Role::value2]); break;
      case 1:
        vantry::grid_cell_text_pair(cell, row.name + " ", dimmed ? pal[Role::text_faint] : pal[Role::text], row.type_text,
                                    pal[Role::text_faint], mono);
        break;
      case 2:
        // A row that does not apply has no words to show, so its reason, such as "not in blob",
        // takes the place of the hex. The status column stays blank for such a row.
        vantry::grid_cell_text(cell, dimmed ? row.status.reason : row.hex, mono, dimmed ? pal[Role::text_faint] : pal[Role::text_muted]);
        break;
      case 3:
        vantry::grid_cell_text(cell, row.unit.empty() ? row.value : row.value + " " + row.unit, mono, pal[Role::value2]);
        break;
      case 4:
        if (row.status.kind == RowStatus::Kind::Ok) {
          vantry::grid_cell_status(cell, vantry::icon_glyph("check-circle-2").view(), pal[Role::success], "ok", pal[Role::success]);
        } else if (row.status.kind == RowStatus::Kind::Invalid) {
          vantry::grid_cell_status(cell, vantry::icon_glyph("circle-x").view(), pal[Role::danger], "invalid \u00B7 " + row.status.reason,
                                   pal[Role::danger]);
        }
        break;
      default: break;
    }
  };
  grid.show();
}

}  // namespace

// Bytes take one of three ways: none show a hint, a request or exception reply is shown field by
// field, and the rest is decoded against the chosen map. Maps are refreshed and the choice settled
// first, since the later steps depend on both.
DecoderAsks decode_view(const DecoderViewContext& ctx, std::string_view format, std::span<const std::uint8_t> bytes) {
  const vantry::Palette pal = vantry::kit_theme();
  const bool tcp = format == "mb-tcp";
  DecoderState& state = ctx.state;
  ModbusStore& store = ctx.store;
  const AddressNotation notation = ctx.notation;
  DecoderAsks asks;
  // True in the first frame and whenever the bytes differ from those last remembered. They are
  // stored before the look, so unchanged bytes do not search the folder again in each frame.
  if (!state.maps_looked_for || !std::ranges::equal(*state.maps_looked_for, bytes)) {
    state.maps_looked_for.emplace(bytes.begin(), bytes.end());
    asks.maps_added = add_new_maps(store);
  }
  std::vector<std::string> names;
  for (const auto& [name, entry] : store.maps) names.push_back(name);
  // The chosen name may be unset or no longer in the store. The cold room map is then preferred,
  // next the first name, and an empty store leaves an empty name. This must follow add_new_maps,
  // so that new maps count.
  if (std::find(names.begin(), names.end(), state.map_name) == names.end()) {
    const bool cold = std::find(names.begin(), names.end(), "cold-room-controller.mbmap.json") != names.end();
    state.map_name = cold ? "cold-room-controller.mbmap.json" : names.empty() ? std::string() : names.front();
  }
  const auto m = store.maps.find(state.map_name);
  // A borrowed pointer, null when the name is not found or its entry holds no map. Both cases end
  // in the "No map" state unless the bytes are a framed request or exception.
  const DeviceMap* map = m != store.maps.end() ? m->second.map.get() : nullptr;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  // The body is a lambda so that its early returns still reach the PopStyleVar below; returning
  // from the function itself would leave the style stack unbalanced.
  [&] {
    if (bytes.empty()) {
      empty_state_with_icon(vantry::icon_glyph("binary").view(), "Paste hex above",
                            "An RTU frame like 0A 03 28 \u2026 or a Modbus TCP frame with its MBAP header; a positional blob "
                            "reads too (4 hex digits per register, as gateways publish over MQTT).");
      return;
    }
    const auto n8 = static_cast<std::uint8_t>(notation);
    // Rewrites the field in the first frame with bytes (255) and after a change of notation, so
    // the same register is shown in the new form. Text that did not parse is left as typed for the
    // user to correct.
    if ((state.last_notation == 255 || state.last_notation != n8) && !state.first_register_invalid) {
      state.first_register_text = format_register_address(state.first_register, state.first_table, notation);
    }
    state.last_notation = n8;
    const FrameClass kind = classify_frame(bytes, tcp);
    if (kind != FrameClass::None) {
      const bool request = kind == FrameClass::Request;
      std::optional<korv::Severity> severity;
      // An exception reply is a warning even when well framed. A request turns to an error on a
      // CRC mismatch, which is tested for RTU alone because Modbus TCP frames carry no CRC.
      if (!request) severity = korv::Severity::warning;
      else if (!tcp && rtu_crc_fault(bytes)) severity = korv::Severity::error;
      header_band(pal, severity,
                  framed_summary(bytes, tcp, kind), request ? std::optional(fmt::format("map {}", state.map_name)) : std::nullopt);
      if (request) map_row(pal, notation, state, names, map);
      const auto rows_ = frame_field_rows(bytes, tcp, nullptr, map, notation);
      ImGui::Dummy({0, 8});
      frame_fields_pane("mb-fields-dec", bytes, tcp, rows_);
      return;
    }
    if (!map) {
      empty_state_with_icon(vantry::icon_glyph("file-braces").view(), "No map", "Add a register map to the maps folder to decode against it.");
      return;
    }
    // Must come before the header, notes and table, which all read what it leaves in the state.
    decode_against_map(state, bytes, *map, notation);
    header_band(pal, state.header_severity, state.header_text,
                fmt::format("map {} \u00B7 first register {}", state.map_name,
                            format_register_address(state.first_register, state.first_table, notation)));
    map_row(pal, notation, state, names, map);
    // The edit in map_row just above may have set this flag, so the notice appears in the same
    // frame as the typing.
    if (state.first_register_invalid) {
      notice_band(pal, korv::Severity::warning, "First register:",
                  fmt::format("\u201C{}\u201D is not an address in this notation.", korv::text::trim_white_space(state.first_register_text)));
    }
    for (const auto& note : state.notes) notice_band(pal, note.severity, "", note.text);
    if (!state.rows.empty()) values_table(pal, state);
  }();
  ImGui::PopStyleVar();
  return asks;
}

}  // namespace mb::ui
