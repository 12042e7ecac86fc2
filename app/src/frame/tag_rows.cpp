// The tag table's cells and its row menu.
#include <imgui.h>

#include "fmt/value_text.hpp"
#include "frame/tags_parts.hpp"
#include "frame/views.hpp"
#include "project/tag_value.hpp"
#include "vantry/buttons.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "korv/text/durations.hpp"

namespace korvel {
namespace {
// Kept at namespace scope so that the views handed out below refer to constants that outlive each
// call.
constexpr vantry::IconText k_circle = vantry::icon_glyph("circle");
constexpr vantry::IconText k_alert_triangle = vantry::icon_glyph("alert-triangle");
constexpr vantry::IconText k_check_circle_2 = vantry::icon_glyph("check-circle-2");
constexpr vantry::IconText k_circle_x = vantry::icon_glyph("circle-x");
constexpr vantry::IconText k_external_link = vantry::icon_glyph("external-link");
constexpr vantry::IconText k_pencil = vantry::icon_glyph("pencil");
constexpr vantry::IconText k_sliders_horizontal = vantry::icon_glyph("sliders-horizontal");
constexpr vantry::IconText k_copy = vantry::icon_glyph("copy");
constexpr vantry::IconText k_trash_2 = vantry::icon_glyph("trash-2");
constexpr vantry::IconText k_ellipsis = vantry::icon_glyph("ellipsis");
}  // namespace
namespace {

// Null when the state holds something other than a reading. The pointer leads into the given value
// and is valid only as long as that value is.
const korv::TagValue* reading_of(const korv::TagLiveValue& value) { return std::get_if<korv::TagValue>(&value.state); }

}  // namespace

// Tries the cases from least to most known: not connected, no reading, a reading without a value,
// a real value. The first three fill in only a message and leave the cell's other fields at their
// defaults.
ValueCell tag_value_cell(const korv::TagLiveValue& value) {
  if (const auto* off = std::get_if<korv::TagLiveValue::NotConnected>(&value.state)) return {off->text};
  const korv::TagValue* r = reading_of(value);
  if (r == nullptr) return {"No value yet"};
  // The reading's own note takes the place of the standard wording. A stale reading goes on to the
  // value path even with the status no_value, so that it is shown as stale.
  if (r->status == korv::ValueStatus::no_value && !r->stale) return {r->note.value_or("No value yet")};
  ValueCell cell;
  cell.text = tag_value_text(value);
  cell.plain = false;
  cell.stale = r->stale;
  cell.role = r->stale ? vantry::Role::warning : vantry::Role::value2;
  return cell;
}

GlyphLook tag_status_glyph(const korv::TagLiveValue& value) {
  const korv::TagValue* r = reading_of(value);
  if (r == nullptr) return {k_circle.view(), vantry::Role::text_faint};
  // Staleness is tested before the status, so a stale reading that was good shows the warning
  // triangle, not the check mark.
  if (r->stale) return {k_alert_triangle.view(), vantry::Role::warning};
  switch (r->status) {
    case korv::ValueStatus::good: return {k_check_circle_2.view(), vantry::Role::success};
    case korv::ValueStatus::uncertain: return {k_alert_triangle.view(), vantry::Role::warning};
    case korv::ValueStatus::bad: return {k_circle_x.view(), vantry::Role::danger};
    default: return {k_circle.view(), vantry::Role::text_faint};
  }
}

// Empty exactly where tag_value_cell has no reading or no value to show. Both times are in
// milliseconds: now 10000 and a reading at 7000 pass 3000 to age_text.
std::string tag_updated_text(const korv::TagLiveValue& value, std::int64_t now_ms) {
  const korv::TagValue* r = reading_of(value);
  if (r == nullptr || (r->status == korv::ValueStatus::no_value && !r->stale)) return {};
  return korv::age_text(now_ms - r->time_ms);
}

// The prefixes keep the menus of tags and pairs apart when their ids are equal: id 7 gives "t:7"
// here and "p:7" below.
std::string tag_menu_key(std::string_view id) { return "t:" + std::string(id); }
std::string pair_menu_key(std::string_view id) { return "p:" + std::string(id); }

// Messages are set in the proportional font and repeated in a tooltip, in case the column cuts
// them off; values are monospaced, and stale ones are struck through.
void paint_value_cell(const vantry::GridCellCtx& cell, const ValueCell& value, vantry::Palette pal) {
  if (value.plain) {
    vantry::grid_cell_text(cell, value.text, vantry::proportional(12), pal[value.role]);
    // The response is put together by hand for the tooltip. The window test beside the rectangle
    // test keeps the tooltip away while a popup or another window covers the cell.
    vantry::Response hover;
    hover.id = cell.id;
    hover.rect = cell.rect;
    hover.hovered = !value.text.empty() && ImGui::IsMouseHoveringRect(cell.rect.Min, cell.rect.Max) &&
                    ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    vantry::kit_hover_tooltip(hover, value.text);
    return;
  }
  if (value.stale)
    vantry::grid_cell_text_struck(cell, value.text, vantry::monospace_italic(12.5f), pal[value.role]);
  else
    vantry::grid_cell_text(cell, value.text, vantry::monospace(12.5f), pal[value.role]);
}

// Draws the entries inside a popup that is already open and appends the chosen actions to out. The
// result tells the caller that an entry was hit, which row_actions_cell passes on to close the
// popup.
bool tag_row_menu(const fusion::TagRow& row, std::vector<AppAction>& out) {
  using vantry::icon_glyph;
  constexpr auto command = vantry::MenuItemKind::command;
  vantry::kit_menu_heading(row.label);
  bool chosen = false;
  // Draws one entry and reports its click, remembering any hit in chosen, so each call site only
  // has to add its action.
  auto entry = [&](std::string_view glyph, std::string_view label, bool danger) {
    const bool hit = vantry::kit_menu_item(glyph, label, std::nullopt, danger, true, command).clicked;
    chosen = chosen || hit;
    return hit;
  };
  // The flag is tested first, so a row without a view does not draw the entry at all instead of
  // showing it disabled.
  if (row.has_view && entry(k_external_link.view(), "Open at source", false))
    out.push_back(action::ShowTag{row.id});
  if (entry(k_pencil.view(), "Write\xE2\x80\xA6", false)) out.push_back(action::WriteTag{row.id});
  vantry::kit_separator();
  if (entry(k_sliders_horizontal.view(), "Edit\xE2\x80\xA6", false)) out.push_back(action::EditTag{row.id});
  if (entry(k_copy.view(), "Copy address", false)) {
    ImGui::SetClipboardText(row.address.c_str());
    out.push_back(action::ShowToast{"Address copied", row.address, std::string(k_copy.view()),
                                    korv::ToastKind::by_glyph});
  }
  vantry::kit_separator();
  // Queues only the confirmation; nothing is deleted from this menu directly.
  if (entry(k_trash_2.view(), "Delete\xE2\x80\xA6", true)) out.push_back(action::ConfirmDeleteTag{row.id});
  return chosen;
}

// The key names this row's popup, and menu_key is the key a row was asked to open, if any. The
// menu callback runs only while the popup is open, and its result tells popup_menu_end whether an
// entry was chosen.
void row_actions_cell(const vantry::GridCellCtx& cell, std::string_view key, std::string_view menu_key,
                      const std::function<bool()>& menu) {
  vantry::Response chip =
      vantry::kit_chip_button(vantry::CellArea{cell.rect, cell.id}, k_ellipsis.view(), "", false);
  vantry::kit_hover_tooltip(chip, "More actions");
  // The key a secondary click left opens the menu as a click on the chip would.
  if (menu_key == key) chip.clicked = true;
  if (popup_menu_begin(chip, key)) popup_menu_end(menu());
}

// Paints one cell by its column number, so the cases must stay in step with the order of the
// grid's columns. A column outside 0 to 8 paints nothing.
void paint_tag_cell(const vantry::GridCellCtx& cell, const fusion::TagRow& row, vantry::Palette pal,
                    std::int64_t now_ms, std::string_view menu_key, std::vector<AppAction>& out) {
  const float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
  switch (cell.column) {
    case 0: vantry::grid_cell_text(cell, row.label, vantry::monospace(12.5f), pal[vantry::Role::text]); break;
    case 1: {
      // The swatch is 8 by 8 pixels and centred on the row: in a cell starting at 100 it spans 110
      // to 118. The text is drawn with a copy of the cell moved 14 pixels to the right, which
      // leaves the original rectangle as it was.
      const float x = cell.rect.Min.x + 10;
      cell.painter.fill_rect({x, cy - 4}, {x + 8, cy + 4}, 2, row.color);
      vantry::GridCellCtx moved = cell;
      moved.rect.Min.x += 14;
      vantry::grid_cell_text(moved, row.connection_name, vantry::proportional(13), pal[vantry::Role::text]);
      break;
    }
    case 2: vantry::grid_cell_text(cell, row.protocol, vantry::proportional(13), pal[vantry::Role::text_faint]); break;
    case 3: vantry::grid_cell_text(cell, row.address, vantry::monospace(12.5f), pal[vantry::Role::text_muted]); break;
    case 4: paint_value_cell(cell, tag_value_cell(row.value), pal); break;
    case 5: vantry::grid_cell_text(cell, row.unit, vantry::proportional(13), pal[vantry::Role::text_faint]); break;
    case 6: {
      const GlyphLook look = tag_status_glyph(row.value);
      vantry::kit_paint_glyph(cell.painter, {cell.rect.Min.x + 16, cy}, look.glyph, 12, pal[look.role]);
      break;
    }
    case 7:
      vantry::grid_cell_text(cell, tag_updated_text(row.value, now_ms), vantry::monospace(12.5f),
                             pal[vantry::Role::text_faint]);
      break;
    // The lambda holds row and out by reference, which is sound because row_actions_cell calls it
    // before returning and does not keep it.
    case 8: row_actions_cell(cell, tag_menu_key(row.id), menu_key, [&] { return tag_row_menu(row, out); }); break;
    default: break;
  }
}

}  // namespace korvel
