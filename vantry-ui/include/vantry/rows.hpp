#pragma once
// Menus, rows and section elements; focus rings; badges.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korv/severity.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace vantry {

// A menu item: an option, a selected option (a check at the right), or a command (a glyph
// column at the left).
enum class MenuItemKind : std::uint8_t { option = 0, selected = 1, command = 2 };

// Menu item width from the measured texts (at least the available width outside a sizing pass).
float menu_item_width(float label_width, std::optional<float> hint_width, MenuItemKind kind, float available);

Response kit_menu_item(std::optional<std::string_view> glyph, std::string_view label,
                       std::optional<std::string_view> hint, bool danger, bool interactive, MenuItemKind kind);
bool kit_row_highlight(const Response& response);
void kit_menu_heading(std::string_view text);
void kit_separator();
Response kit_section_bar(std::string_view title, std::optional<std::string_view> note, bool plain);
Response kit_param_row(int depth, std::string_view name, std::string_view value, Color value_color,
                       std::optional<std::string_view> note);
Response kit_choice_row(Color badge_color, std::string_view badge_text, std::string_view title, std::string_view detail,
                        bool online);

struct LabelRowItem {
  std::optional<std::string> secondary;
  std::string primary;
  bool monospace = false;
  bool dimmed = false;
};
Response kit_label_row(const LabelRowItem& item);

enum class TagState : std::uint8_t { done = 0, warning = 1, error = 2, idle = 3 };
Response kit_state_tag(TagState state, std::optional<std::string_view> text);
// The same control under the name status views use.
inline Response kit_status_indicator(TagState state, std::optional<std::string_view> text) {
  return kit_state_tag(state, text);
}

struct GlyphColor {
  std::string glyph;
  Color color;
};
void kit_status_item_paint(const Painter& painter, ImRect rect, const std::optional<GlyphColor>& glyph,
                           const Galley& text, Color text_color);

// The packet-field legend and the field colour index table.
struct FieldLegendEntry {
  std::string_view text;
  int color_index;
};
// The five labels of the legend, each with its field colour index.
std::span<const FieldLegendEntry> field_legend_parts();
Role field_color_role(int index);
// The legend as one text: each part in monospace 10.5 in the role of its colour index, the
// parts 10 points apart.
TextJob field_legend_text(std::span<const FieldLegendEntry> parts, const Palette& theme);
void kit_field_legend();

void kit_focus_ring(const Painter& painter, ImRect rect, float radius, Color color);
void kit_badge(const Painter& painter, ImRect rect, Color fill, std::string_view text, int size_code);

// Header of dialogs' sections, sub-header lines, notices and framed panels.
void kit_dialog_heading(std::string_view text);
void kit_subheader_line(std::string_view text, std::string_view label, bool faint, bool monospace);
void kit_notice(korv::Severity severity, Color color, std::optional<std::string_view> title, std::string_view message);
// A framed child area; returns whether the body is visible. Always call kit_panel_frame_end.
bool kit_panel_frame_begin(const char* id, ImVec2 size, std::optional<Color> stroke = std::nullopt);
void kit_panel_frame_end();

}  // namespace vantry
