#pragma once
// The register and coil grids of the device page: their column sets, with the address column
// fitted to the widest address, and the cell painters that fill a cell from the prepared rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mb/map.hpp"
#include "views/device/registers/rows.hpp"
#include "vantry/rich_grid.hpp"

namespace mb::ui {

// The register grid's columns, left to right: a column's value is its position.
enum class RegisterColumn : std::uint8_t { Address, Status, Name, Type, Order, RawHex, RawDec, Value, Unit };
inline constexpr std::size_t register_column_count = 9;
static_assert(static_cast<std::size_t>(RegisterColumn::Unit) + 1 == register_column_count);

// The coil and discrete input grid's columns, left to right.
enum class CoilColumn : std::uint8_t { Address, Name, State, Raw };
inline constexpr std::size_t coil_column_count = 4;
static_assert(static_cast<std::size_t>(CoilColumn::Raw) + 1 == coil_column_count);

// The register grid's columns in their order; an address column grown past 64 pt takes up to
// 24 pt from the value column, then up to 8 from raw dec.
std::vector<vantry::GridColumn> register_grid_columns(float address_width);
std::vector<vantry::GridColumn> coil_grid_columns(float address_width);

struct GridCells {
  const RegisterRows& rows;
  const DeviceMap& map;
  std::uint64_t cursor_row = 0;
  bool writes_allowed = false;  // not read-only and no simulator
  vantry::Palette palette;
};
// Fill one cell; a row or column out of range leaves the cell as it came.
void register_grid_cell(vantry::CellStyle& cell, const GridCells& in);
void coil_grid_cell(vantry::CellStyle& cell, const GridCells& in);

// The column a double click asks the value write dialog from.
inline constexpr std::uint64_t register_value_column = static_cast<std::uint64_t>(RegisterColumn::Value);

}  // namespace mb::ui
