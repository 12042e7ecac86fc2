#pragma once
// The decoded-field list: the fields of a frame one row each, indented by depth, as a table
// on the rich grid or as a free-flowing list; it shares the pointer with a hex view of the
// same id.
#include <optional>
#include <span>
#include <string>

#include "vantry/hex_view.hpp"
#include "vantry/rich_grid.hpp"

namespace vantry {

struct FieldList {
  std::optional<std::size_t> selected;
  std::optional<std::size_t> scroll_to;
  std::optional<float> max_height;
  ImGuiID id = 0;
  std::span<const std::uint8_t> data;
  const HexFieldSource* fields = nullptr;
  bool list_style = false;
  bool linked = false;
};

struct FieldListResponse {
  std::optional<std::size_t> clicked;
  std::optional<std::size_t> hovered;
};

// Each byte as two upper-case hexadecimal digits, separated by single spaces.
std::string hex_text(std::span<const std::uint8_t> bytes);
// The table's byte column: at most ten bytes, then " …" when the field covers more.
std::string field_bytes_text(const HexField& field, std::span<const std::uint8_t> data);
// The table's height for a number of rows and an optional bound.
float field_table_height(std::size_t rows, std::optional<float> max_height);
TextJob field_label_text(const HexField& field, FontId base, Palette theme);
// The table's grid id: id combined with "table".
ImGuiID field_table_id(ImGuiID id);

void field_table_show(FieldListResponse& out, const FieldList& list, std::optional<std::size_t> hovered_in_view,
                      Palette theme);
void field_list_rows(FieldListResponse& out, const FieldList& list, std::optional<std::size_t> hovered_in_view,
                     Palette theme);
void hexview_linked_selection(FieldListResponse& out, const FieldList& list);

}  // namespace vantry
