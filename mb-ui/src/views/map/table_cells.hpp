#pragma once
// What the register table of the map editor shows: its columns and their widths, and the text,
// kind, font and colour of each cell of a register's row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mb/address.hpp"
#include "mb/map.hpp"
#include "views/map/field_edit.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// How a grid cell answers the pointer: painted only, an inline text editor, or a list.
enum class GridCellKind : std::uint8_t { Plain = 0, EditableText = 1, Choice = 2 };
// The font of a cell's main text: monospace 12.5, the medium monospace 12.5, proportional 13.
enum class CellFont : std::uint8_t { Mono = 0, MonoMedium = 1, Proportional = 2 };

// One cell as a grid row builds it before painting.
struct GridCell {
  GridCellKind kind = GridCellKind::Plain;
  std::span<const std::string_view> choices;
  std::string text;
  std::string suffix;  // painted after the text: a unit, a type, a status word
  std::size_t row = 0;
  std::size_t column = 0;
  std::optional<std::string_view> icon;
  vantry::Role icon_colour = vantry::Role::text;
  vantry::Role text_colour = vantry::Role::text;
  vantry::Role suffix_colour = vantry::Role::text_faint;
  bool struck = false;
  CellFont font = CellFont::Mono;

  // Back to the state every cell starts from.
  void reset(std::size_t at_row, std::size_t at_column);
};

// A column of the register table.
struct MapTableColumn {
  std::string_view title;
  float width = 0;
  bool right_aligned = false;
  bool takes_spare = false;
};

// The columns in their order, "address" as wide as `address_width`; a table wider than the sum
// gives the spare to "label", a narrower one scrolls sideways.
std::array<MapTableColumn, map_column_count> map_table_columns(float address_width, float available_width);

// Gives the width past the columns' sum, when there is some, to the flexible columns equally.
template <class Column, std::size_t N>
void share_spare_width(std::array<Column, N>& columns, float available_width) {
  float sum = 0;
  std::size_t flexible = 0;
  for (const auto& c : columns) {
    sum += c.width;
    if (c.flexible) ++flexible;
  }
  if (available_width <= sum || flexible == 0) return;
  for (auto& c : columns)
    if (c.flexible) c.width += (available_width - sum) / static_cast<float>(flexible);
}

// The options a choice column offers (kind, type, order, access); empty for the others.
std::span<const std::string_view> register_field_choices(MapColumn field);

// Whether the word order is the register's to choose: an input or holding register of a 32- or
// 64-bit type, or ASCII over more than one register.
bool word_order_matters(const MapRegister& reg);

// Fills `cell` (already reset) with the column's text, kind, choices, font and colour.
void register_table_cell(GridCell& cell, const MapRegister& reg, MapColumn column, AddressNotation notation);

// The first of the longest address texts of the registers in the notation (empty for none).
std::string longest_address_text(std::span<const MapRegister> registers, AddressNotation notation);

// The row band of a table of 24-point rows that holds `top` to `bottom`: first and end rows.
struct RowSpan {
  std::size_t first = 0;
  std::size_t end = 0;
};
RowSpan rows_in_view(float top, float bottom, std::size_t row_count);
// The vertical scroll that brings `row` into a view of `view_height` at `scroll` with the
// least movement.
float scroll_to_row(float scroll, float view_height, std::size_t row);

}  // namespace mb::ui
