// The register and coil grids' columns and cells.
#include "views/device/registers/grids.hpp"

#include <algorithm>
#include <cmath>

#include "vantry/kit_fonts.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

vantry::GridColumn register_column(RegisterColumn column, float address_width) {
  const float extra = std::max(0.0f, address_width - 64);
  switch (column) {
    case RegisterColumn::Address: return {std::nullopt, "addr", address_width, true, false};
    case RegisterColumn::Status: return {std::nullopt, "", 26, false, false};
    case RegisterColumn::Name: return {std::nullopt, "name", 130, false, true};
    case RegisterColumn::Type: return {std::string("scale"), "type", 122, false, false};
    case RegisterColumn::Order: return {std::nullopt, "order", 52, false, false};
    case RegisterColumn::RawHex: return {std::string("hex"), "raw", 88, true, false};
    case RegisterColumn::RawDec:
      return {std::string("dec"), "raw", 80 - std::min(8.0f, std::max(0.0f, extra - 24)), true, false};
    case RegisterColumn::Value: return {std::nullopt, "value", 122 - std::min(extra, 24.0f), true, false};
    case RegisterColumn::Unit: return {std::nullopt, "unit", 58, false, false};
  }
  return {};
}

vantry::GridColumn coil_column(CoilColumn column, float address_width) {
  switch (column) {
    case CoilColumn::Address: return {std::nullopt, "addr", address_width, true, false};
    case CoilColumn::Name: return {std::nullopt, "name", 200, false, true};
    case CoilColumn::State: return {std::nullopt, "state", 90, false, false};
    case CoilColumn::Raw: return {std::nullopt, "raw", 80, true, false};
  }
  return {};
}

}  // namespace

std::vector<vantry::GridColumn> register_grid_columns(float address_width) {
  std::vector<vantry::GridColumn> columns;
  columns.reserve(register_column_count);
  for (std::size_t i = 0; i < register_column_count; ++i) {
    columns.push_back(register_column(static_cast<RegisterColumn>(i), address_width));
  }
  return columns;
}

std::vector<vantry::GridColumn> coil_grid_columns(float address_width) {
  std::vector<vantry::GridColumn> columns;
  columns.reserve(coil_column_count);
  for (std::size_t i = 0; i < coil_column_count; ++i) columns.push_back(coil_column(static_cast<CoilColumn>(i), address_width));
  return columns;
}

namespace {

void address_cell(vantry::CellStyle& cell, const RegisterRow& row, const GridCells& in) {
  cell.text = row.address_text;
  cell.text_colour = in.palette[cell.row == in.cursor_row ? Role::text : Role::text_faint];
}

}  // namespace

void register_grid_cell(vantry::CellStyle& cell, const GridCells& in) {
  if (cell.row >= in.rows.rows.size() || cell.column >= register_column_count) return;
  const RegisterRow& row = in.rows.rows[cell.row];
  if (row.register_index >= in.map.registers.size()) return;
  const MapRegister& reg = in.map.registers[row.register_index];
  const vantry::Palette& pal = in.palette;
  const bool stale = row.status.kind == RegisterRowStatusKind::Stale;
  const Role faint = Role::text_faint;
  switch (static_cast<RegisterColumn>(cell.column)) {
    case RegisterColumn::Address: address_cell(cell, row, in); break;
    case RegisterColumn::Status:
      switch (row.status.kind) {
        case RegisterRowStatusKind::Fresh:
          cell.lead_glyph = std::pair{std::string(vantry::icon_glyph("check-circle-2").view()), pal[Role::success]};
          break;
        case RegisterRowStatusKind::Note:
          cell.lead_glyph = std::pair{std::string(vantry::icon_glyph("ban").view()), pal[Role::danger]};
          break;
        case RegisterRowStatusKind::Stale:
          cell.lead_glyph = std::pair{std::string(vantry::icon_glyph("clock-4").view()), pal[faint]};
          break;
      }
      break;
    case RegisterColumn::Name:
      cell.text = reg.name;
      cell.text_colour = pal[stale ? faint : Role::text];
      if (cell.row == in.cursor_row && in.writes_allowed && reg.writable) {
        cell.trail_glyph = std::pair{std::string(vantry::icon_glyph("pencil").view()), pal[faint]};
      }
      break;
    case RegisterColumn::Type:
      cell.text = row.type_text;
      cell.suffix = row.scale_text;
      cell.text_colour = pal[faint];
      cell.suffix_colour = pal[faint];
      break;
    case RegisterColumn::Order:
      cell.text = row.order_text;
      cell.text_colour = pal[faint];
      break;
    case RegisterColumn::RawHex:
      cell.text = row.raw_hex;
      cell.text_colour = pal[stale ? faint : Role::value4];
      break;
    case RegisterColumn::RawDec:
      cell.text = row.unscaled_text;
      cell.text_colour = pal[faint];
      break;
    case RegisterColumn::Value:
      cell.text = row.value_text;
      cell.suffix = row.value_suffix;
      cell.suffix_colour = pal[faint];
      if (stale) {
        cell.text_colour = pal[faint];
      } else if (row.status.kind == RegisterRowStatusKind::Note) {
        cell.text_colour = pal[Role::danger];
        cell.underline = true;
      } else {
        cell.text_colour = pal[row.value_kind == value_kind_text    ? Role::value1
                               : row.value_kind == value_kind_label ? Role::value3
                                                                    : Role::value2];
      }
      break;
    case RegisterColumn::Unit:
      cell.text = shown_unit(reg);
      cell.text_colour = pal[faint];
      break;
  }
}

void coil_grid_cell(vantry::CellStyle& cell, const GridCells& in) {
  if (cell.row >= in.rows.rows.size() || cell.column >= coil_column_count) return;
  const RegisterRow& row = in.rows.rows[cell.row];
  if (row.register_index >= in.map.registers.size()) return;
  const MapRegister& reg = in.map.registers[row.register_index];
  const vantry::Palette& pal = in.palette;
  const bool stale = row.status.kind == RegisterRowStatusKind::Stale;
  switch (static_cast<CoilColumn>(cell.column)) {
    case CoilColumn::Address: address_cell(cell, row, in); break;
    case CoilColumn::Name:
      cell.text = reg.name;
      cell.text_colour = pal[Role::text];
      break;
    case CoilColumn::State: {
      const bool lit = row.bit_on && !stale;
      cell.text = row.bit_on ? "ON" : "OFF";
      cell.face = vantry::CellFace::mono_medium;
      cell.text_colour = pal[lit ? Role::success : Role::text_faint];
      cell.fill = vantry::CellFill{vantry::kit_color_scale(pal[lit ? Role::success : Role::text], lit ? 0.1f : 0.04f)};
      break;
    }
    case CoilColumn::Raw:
      cell.text = row.raw_hex;
      cell.text_colour = pal[stale ? Role::text_faint : Role::value4];
      break;
  }
}

}  // namespace mb::ui
