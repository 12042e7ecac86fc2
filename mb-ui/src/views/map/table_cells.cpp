/*
 * Works out what a grid of registers shows, without drawing it: column widths, the content of a
 * cell and the rows in view. `register_table_cell` fills a cell that `GridCell::reset` has cleared
 * first, either as typed text or as a choice from the list `register_field_choices` gives.
 * `rows_in_view` and `scroll_to_row` turn scroll positions into rows and back, and both rest on a
 * row height of 24 that has to stay equal in the two. No state is kept between calls.
 */
#include "views/map/table_cells.hpp"

#include <algorithm>
#include <cmath>

#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "views/map/diff_lines.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

// Stands for a value that is not set; `register_table_cell` compares the finished text with it to
// make the cell faint.
constexpr std::string_view dash = "\u2014";
// Theme roles of the table: numbers and keywords.
constexpr Role number_colour = Role::value2;
constexpr Role keyword_colour = Role::value3;

constexpr std::array<std::string_view, 4> kind_choices = {"holding", "input", "coil", "discrete"};
// Every type but ascii, whose length is typed, in the order of `DataTypeKind`.
constexpr std::array<std::string_view, static_cast<std::size_t>(DataTypeKind::Ascii)> type_choices = {
    "bool",   "int16",   "uint16", "int32", "uint32",      "float32", "int64",
    "uint64", "float64", "bits",   "enum",  "time_of_day", "bcd16"};
constexpr std::array<std::string_view, 4> order_choices = {"ABCD", "CDAB", "BADC", "DCBA"};
constexpr std::array<std::string_view, 2> access_choices = {"r", "rw"};

std::string optional_number(const std::optional<double>& v) {
  return v ? korv::text::shortest_decimal(*v) : std::string(dash);
}

// A column's title, width, alignment and share of the spare width; "address" as wide as
// `address_width`.
MapTableColumn table_column(MapColumn column, float address_width) {
  switch (column) {
    case MapColumn::Address: return {"address", std::max(address_width, 72.0f), false, false};
    case MapColumn::Name: return {"name", 150, false, false};
    case MapColumn::Label: return {"label", 140, false, true};
    case MapColumn::Kind: return {"kind", 104, false, false};
    case MapColumn::Type: return {"type", 124, false, false};
    case MapColumn::Order: return {"order", 74, false, false};
    case MapColumn::Scale: return {"scale", 76, false, false};
    case MapColumn::Offset: return {"offset", 64, true, false};
    case MapColumn::Unit: return {"unit", 60, false, false};
    case MapColumn::Writable: return {"access", 66, false, false};
    case MapColumn::Min: return {"min", 70, true, false};
    case MapColumn::Max: return {"max", 70, true, false};
    case MapColumn::Sentinel: return {"sentinel", 90, false, false};
  }
  return {};
}

}  // namespace

// Replaces the whole cell so that nothing of an earlier use carries over. `register_table_cell`
// needs this, as it sets the font only for labels and the choices only for fields with a list.
void GridCell::reset(std::size_t at_row, std::size_t at_column) {
  *this = GridCell{};
  row = at_row;
  column = at_column;
}

// Shares out the width left over after the base widths. With an address width of 72 these add up
// to 1160, so 1300 available leaves 140, and label, the one column that takes spare width, grows
// from 140 to 280. With less than 1160 nothing shrinks and the columns exceed the space.
std::array<MapTableColumn, map_column_count> map_table_columns(float address_width, float available_width) {
  std::array<MapTableColumn, map_column_count> columns;
  // The index is cast to the enum, so `MapColumn` has to run from 0 without gaps.
  for (std::size_t i = 0; i < map_column_count; ++i)
    columns[i] = table_column(static_cast<MapColumn>(i), address_width);
  float sum = 0;
  std::size_t takers = 0;
  for (const auto& c : columns) {
    sum += c.width;
    if (c.takes_spare) ++takers;
  }
  if (available_width > sum && takers > 0) {
    const float share = (available_width - sum) / static_cast<float>(takers);
    for (auto& c : columns)
      if (c.takes_spare) c.width += share;
  }
  return columns;
}

// An empty span means the field is typed. The others view arrays that live as long as the program,
// so a cell can hold on to them.
std::span<const std::string_view> register_field_choices(MapColumn field) {
  switch (field) {
    case MapColumn::Kind: return kind_choices;
    case MapColumn::Type: return type_choices;
    case MapColumn::Order: return order_choices;
    case MapColumn::Writable: return access_choices;
    case MapColumn::Address:
    case MapColumn::Name:
    case MapColumn::Label:
    case MapColumn::Scale:
    case MapColumn::Offset:
    case MapColumn::Unit:
    case MapColumn::Min:
    case MapColumn::Max:
    case MapColumn::Sentinel: return {};
  }
  return {};
}

bool word_order_matters(const MapRegister& reg) {
  if (is_bit_table(reg.kind)) return false;
  switch (reg.type.kind) {
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32:
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64: return true;
    // Rounds `len` up to whole registers: 2 gives 1, with no word order to speak of, and 3 gives
    // 2.
    case DataTypeKind::Ascii: return (reg.type.len + 1) / 2 > 1;
    default: return false;
  }
}

void register_table_cell(GridCell& cell, const MapRegister& reg, MapColumn column, AddressNotation notation) {
  auto editable = [&](std::string text, Role colour) {
    cell.kind = GridCellKind::EditableText;
    cell.text = std::move(text);
    cell.text_colour = colour;
  };
  auto choice = [&](std::string_view text, Role colour) {
    cell.kind = GridCellKind::Choice;
    cell.choices = register_field_choices(column);
    cell.text = std::string(text);
    cell.text_colour = colour;
  };
  switch (column) {
    case MapColumn::Address: {
      std::string text;
      register_address_text(reg, notation, text);
      editable(std::move(text), number_colour);
      break;
    }
    case MapColumn::Name: editable(reg.name, Role::text); break;
    case MapColumn::Label:
      editable(reg.label, Role::text);
      cell.font = CellFont::Proportional;
      break;
    case MapColumn::Kind: choice(kind_keyword(reg.kind), keyword_colour); break;
    // An ascii type shows its text although the choices have no entry for it.
    case MapColumn::Type: choice(reg.type.text(), keyword_colour); break;
    case MapColumn::Order:
      if (word_order_matters(reg)) {
        choice(word_order_text(reg.order), keyword_colour);
      } else {
        // `kind` and `choices` stay as `reset` left them, so no list is offered for an order that
        // has no effect.
        cell.text = std::string(dash);
        cell.text_colour = keyword_colour;
      }
      break;
    case MapColumn::Scale: editable(reg.scale.text(), number_colour); break;
    case MapColumn::Offset: editable(korv::text::shortest_decimal(reg.offset), number_colour); break;
    case MapColumn::Unit: editable(reg.unit, Role::text); break;
    case MapColumn::Writable:
      choice(reg.writable ? "rw" : "r", reg.writable ? keyword_colour : Role::text_faint);
      break;
    case MapColumn::Min: editable(optional_number(reg.min), number_colour); break;
    case MapColumn::Max: editable(optional_number(reg.max), number_colour); break;
    case MapColumn::Sentinel: {
      std::string text;
      for (std::size_t i = 0; i < reg.extras->sentinel.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(reg.extras->sentinel[i]);
      }
      editable(text.empty() ? std::string(dash) : std::move(text), number_colour);
      break;
    }
  }
  // Has to come after the switch, which sets a colour in every case; this overrides it for a
  // missing bound or sentinel and for an order without effect.
  if (cell.text == dash) cell.text_colour = Role::text_faint;
}

std::string longest_address_text(std::span<const MapRegister> registers, AddressNotation notation) {
  std::string longest;
  std::size_t longest_chars = 0;
  std::string text;
  for (const auto& reg : registers) {
    text.clear();
    register_address_text(reg, notation, text);
    // Characters, not bytes, so a multi-byte character weighs no more than a digit. The first of
    // equals stays, and no registers give an empty text.
    const std::size_t chars = korv::text::count_chars(text);
    if (chars > longest_chars) {
      longest_chars = chars;
      longest = text;
    }
  }
  return longest;
}

// Rows partly in view count, and `end` is one past the last. From 30 to 100, 30 / 24 rounds down
// to 1 and 100 / 24 up to 5, so rows 1 to 4 are in view.
RowSpan rows_in_view(float top, float bottom, std::size_t row_count) {
  constexpr float row_height = 24;
  const auto clamp_row = [&](float v) {
    // The negated test also sends NaN to 0; converting NaN or a negative float to an unsigned type
    // is undefined.
    if (!(v > 0)) return std::size_t{0};
    return std::min(static_cast<std::size_t>(v), row_count);
  };
  RowSpan span;
  span.first = clamp_row(std::floor(top / row_height));
  span.end = clamp_row(std::ceil(bottom / row_height));
  if (span.end < span.first) span.end = span.first;
  return span;
}

// Moves only as far as needed. Row 10 spans 240 to 264, so in a view 200 high a scroll of 0
// becomes 64, 300 becomes 240, and 100 stays because the row is already in full view.
float scroll_to_row(float scroll, float view_height, std::size_t row) {
  constexpr float row_height = 24;
  const float top = static_cast<float>(row) * row_height;
  const float bottom = top + row_height;
  if (top < scroll) return top;
  if (bottom > scroll + view_height) return bottom - view_height;
  return scroll;
}

}  // namespace mb::ui
