// The variable pane's body: the notations, the DataValue, the properties with the minimum
// sampling interval and Historizing, the access levels with the note of what this session may
// not do, and the write panel of a Variable.
#include <fmt/format.h>
#include <imgui.h>

#include "opc/codec/value_csv.hpp"
#include "model/text/value_status.hpp"
#include "views/common/detail_rows.hpp"
#include "views/node/panes.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

}  // namespace

// Switches on the enum's numeric value, so renumbering PieceKind would change colours without a
// compile error. Values outside 1 to 7 get the plain text colour.
vantry::Color piece_colour(PieceKind kind, vantry::Palette theme) {
  switch (static_cast<std::uint8_t>(kind)) {
    case 1: return theme[Role::value2];
    case 2: return theme[Role::value3];
    case 3: return theme[Role::value1];
    case 4: return theme[Role::text_faint];
    case 5: return theme[Role::danger];
    case 6: return theme[Role::warning];
    case 7: return theme[Role::success];
    default: return theme[Role::text];
  }
}

// Nothing is put between the pieces, so any spaces must already be in their texts.
vantry::TextJob styled_pieces_job(const std::vector<StyledPiece>& pieces, vantry::Palette theme, vantry::FontId font) {
  vantry::TextJob job;
  for (const StyledPiece& p : pieces) job.add(p.text, font, piece_colour(p.kind, theme));
  return job;
}

// Draws from top to bottom in one pass, and each section is left out when the summary lacks its
// data. The zero vertical spacing holds for all of them, so gaps come from the Dummy items, and
// the push needs the pop at the end.
void variable_detail_body(const PaneInput& in, vantry::Palette theme) {
  const NodeSummary& s = in.summary;
  const auto mono = vantry::monospace(12.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  ImGui::Dummy({0, 4});
  node_id_notations_panel(s.node_id.namespace_index, in.notations, in.notation, theme);
  if (s.value) data_value_panel(*s.value, theme, s.value_text);
  // The sampling and Historizing rows belong to this section, so they appear only when there is at
  // least one property row.
  if (!s.properties.empty()) {
    vantry::kit_section_bar("Properties",
                            s.type_definition ? std::optional<std::string_view>(*s.type_definition) : std::nullopt, false);
    for (const PropertyRow& p : s.properties) views::inspector_key(p.name, styled_pieces_job(p.pieces, theme, mono), theme);
    if (s.minimum_sampling_ms) {
      vantry::TextJob job;
      if (*s.minimum_sampling_ms > 0) {
        job.add(ua_double_text(*s.minimum_sampling_ms) + " ms", mono, theme[Role::text]);
      } else {
        // Two segments in one job, so that the explanation is faint beside a 0 in the normal
        // colour.
        job.add("0 ", mono, theme[Role::text]);
        job.add("as fast as the server can", mono, theme[Role::text_faint]);
      }
      views::inspector_key("Minimum sampling", std::move(job), theme);
    }
    views::inspector_key("Historizing", text_job(s.historizing ? "true" : "false", mono, theme[Role::text]), theme);
  }
  // Both conditions are needed: the bytes must be present and also marked as known before they are
  // shown or compared.
  if (s.access && s.access_known) {
    vantry::kit_section_bar("Access", "AccessLevel \u00b7 UserAccessLevel", false);
    for (const auto& [key, byte] : {std::pair{"AccessLevel", s.access->first}, std::pair{"UserAccessLevel", s.access->second}}) {
      vantry::TextJob job;
      job.add(fmt::format("0x{:02X}", byte), mono, theme[Role::text]);
      job.add(" " + access_level_text(byte), mono, theme[Role::text_faint]);
      views::inspector_key(key, std::move(job), theme);
    }
    // Keeps the bits the node grants and the session lacks: 0x03 against 0x01 gives 0x03 & 0xFE =
    // 0x02. A bit set only in the user's byte does not count, as 0x01 against 0x03 gives 0. The
    // complement is computed as an int, and the cast brings it back to eight bits.
    const std::uint8_t missing = s.access->first & static_cast<std::uint8_t>(~s.access->second);
    if (missing != 0) {
      views::icon_note(node_glyph("user-2"),
                       {{"The node allows more than ", false},
                        {"this session", true},
                        {" may do: " + access_level_text(missing) + ".", false}},
                       false, theme);
    }
  }
  // The panel takes the value by reference, so s.value must be checked before it is dereferenced,
  // and a null write context means the caller wants no panel.
  if (s.node_class == NodeClass::Variable && in.write != nullptr && s.value) write_panel(*in.write, in.connection, *s.value);
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

}  // namespace opc::ui
