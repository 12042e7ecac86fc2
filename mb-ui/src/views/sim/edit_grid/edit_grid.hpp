#pragma once
// The simulator's register grid: its seven columns, what each cell of a register's row shows
// (value, raw words, generator and its parameters), and the rows drawn in view with the edit or
// pick the user made.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "views/map/editor_state.hpp"
#include "views/map/table_cells.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

enum class SimColumn : std::uint8_t { Address = 0, Name = 1, Value = 2, Unit = 3, Raw = 4, Generator = 5, Params = 6 };

struct SimGridColumn {
  std::string_view title;
  float width = 0;
  bool flexible = false;               // shares the spare width with the other flexible one
  std::string_view suffix;             // a tag after the title ("hex")
  bool right_aligned = false;
};
inline constexpr std::size_t sim_column_count = 7;
// The columns with the spare width past their sum shared by "value" and "params".
std::array<SimGridColumn, sim_column_count> sim_grid_columns(float available_width);

// The host's clock fills a time_of_day register and any register of the group "clock".
bool is_clock_register(const MapRegister& reg);
// The type's short name: "bool", "int16", ..., "tod" for time_of_day, "ascii:N".
std::string sim_type_name(const DataType& type);
// A generator parameter: no decimals when whole, else two below 10 and one above, with the
// minus sign U+2212.
void param_number_text(double x, std::string& out);
// The value as the grid shows it, by the register's type and scale.
std::string sim_value_text(const MapRegister& reg, double v);
// The words `v` encodes to as hex groups ("00C8 0000"); empty when it cannot be encoded.
std::string sim_raw_text(const MapRegister& reg, double v);
// Whether `v`, encoded and read back, is one of the register's sentinels.
bool sim_value_is_sentinel(const MapRegister& reg, double v);
// The generator's parameters ("+0.10 /min", "20 ± 2.50 · 60 s"); "—" for a fixed one.
std::string sim_params_text(const MapRegister& reg, double v, const engine::ValueGenerator& g);

// Fills a reset cell of a register's row.
void sim_grid_cell(GridCell& cell, const MapRegister& reg, double v, const engine::ValueGenerator& g,
                   SimColumn column, AddressNotation notation);

// What the user committed in the grid this frame.
struct SimTyped {
  std::size_t row = 0;
  SimColumn column = SimColumn::Value;
  std::string text;
};
struct SimPicked {
  std::size_t row = 0;
  std::size_t option = 0;  // the generator kind's number
};
using SimGridEdit = std::variant<SimTyped, SimPicked>;
struct SimGridOutput {
  std::optional<std::size_t> selected;
  std::optional<SimGridEdit> edit;
};

// What the grid reads of the simulated device; an index past the values reads 0, past the
// generators a fixed generator.
struct SimGridData {
  std::span<const MapRegister> registers;
  std::span<const double> values;
  std::span<const engine::ValueGenerator> generators;
  AddressNotation notation = AddressNotation::Protocol;
};

// Draws the rows in view inside the current scroll area and reports the selection and edit.
void sim_grid_rows(std::string_view grid_id, std::span<const SimGridColumn> columns, const SimGridData& data,
                   std::optional<std::size_t> selected, CellEdit& edit, const vantry::Palette& palette,
                   SimGridOutput& out);

}  // namespace mb::ui
