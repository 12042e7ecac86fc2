// The simulator's register grid: value texts by type and scale, raw words, sentinels, clock
// registers, generator parameter texts and the kind of every cell.
#include <gtest/gtest.h>

#include <cmath>

#include "../map/registers.hpp"
#include "views/sim/edit_grid/edit_grid.hpp"

namespace mb::ui {
namespace {

using test::reg;
using Kind = engine::ValueGenerator::Kind;
using vantry::Role;

// Fills one cell the way the tests below need it: reset stores the position, and the register,
// value and generator are then passed in directly. The row stays 0 for every register, so nothing
// checked through this helper depends on a row number.
GridCell cell_of(const MapRegister& r, double v, engine::ValueGenerator g, SimColumn column) {
  GridCell c;
  c.reset(0, static_cast<std::size_t>(column));
  sim_grid_cell(c, r, v, g, column, AddressNotation::Protocol);
  return c;
}

TEST(SimGrid, ValueTexts) {
  auto scaled = reg("t", 0, DataTypeKind::I16);
  scaled.scale = Scale::mul(0.01);
  auto divided = reg("d", 0, DataTypeKind::U16);
  divided.scale = Scale::div(10);
  auto clock_u16 = reg("minute", 0, DataTypeKind::U16);
  // A plain U16 in the clock group still shows as a rounded number: 42.4 gives 42, not an hh:mm
  // text.
  clock_u16.extras.edit().group = "clock";
  struct Case {
    MapRegister r;
    double v;
    std::string text;
  };
  // Bits widen from 8 to 16 digits once the value passes one byte: 300 is 256 + 32 + 8 + 4. Values
  // outside the 16-bit range are clamped, so 70000.9 shows sixteen ones and -3 shows zeros. An
  // enum rounds halves away from zero, and NaN becomes 0. Time of day counts minutes without
  // wrapping at 24 hours: 1600 is 26 * 60 + 40.
  const std::vector<Case> cases{
      {reg("f", 0, DataTypeKind::F32), 21, "21.0"},
      {reg("f", 0, DataTypeKind::F64), 0.26, "0.3"},
      {scaled, 21.5, "21.50"},
      {divided, 4.56, "4.6"},
      {reg("u", 0, DataTypeKind::U16), 7.6, "8"},
      {reg("b", 0, DataTypeKind::Bits), 5, "00000101"},
      {reg("b", 0, DataTypeKind::Bits), 300, "0000000100101100"},
      {reg("b", 0, DataTypeKind::Bits), 70000.9, "1111111111111111"},
      {reg("b", 0, DataTypeKind::Bits), -3, "00000000"},
      {reg("on", 0, DataTypeKind::Bool), 0.5, "1"},
      {reg("mode", 0, DataTypeKind::Enum), -2.5, "-3"},
      {reg("mode", 0, DataTypeKind::Enum), std::nan(""), "0"},
      {reg("tod", 0, DataTypeKind::TimeOfDay), 615, "10:15"},
      {reg("tod", 0, DataTypeKind::TimeOfDay), 1600, "26:40"},
      {clock_u16, 42.4, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sim_value_text(c.r, c.v), c.text);
  }
}

TEST(SimGrid, ParamTexts) {
  auto flow = reg("flow", 0, DataTypeKind::F32);
  flow.unit = "l/s";
  const auto plain = reg("x", 0, DataTypeKind::F32);
  struct Case {
    MapRegister r;
    double v;
    engine::ValueGenerator g;
    std::string text;
  };
  // The generator fields are kind, seconds and amount, so {Step, 10, 5} reads as +5 every 10 s.
  // Whole numbers carry no decimals, 2.5 gets two and 12.34 gets one. The negative ramp uses the
  // typographic minus U+2212, not the ASCII hyphen, and a unit goes before the "/min". Sine and
  // noise put the register's own value first, as the centre.
  const std::vector<Case> cases{
      {plain, 0, {Kind::Ramp, 0, -1.5}, "\u22121.50/min"},
      {flow, 0, {Kind::Ramp, 0, 0.1}, "+0.10 l/s/min"},
      {plain, 0, {Kind::Step, 10, 5}, "+5 every 10 s"},
      {plain, 20, {Kind::Sine, 60, 2.5}, "20 \u00B1 2.50 \u00B7 60 s"},
      {plain, 1234.56, {Kind::Noise, 0, 12.34}, "1234.6 \u00B1 12.3"},
      {plain, 0, {Kind::Fixed, 0, 0}, "\u2014"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sim_params_text(c.r, c.v, c.g), c.text);
  }
  std::string out;
  param_number_text(-0.004, out);
  EXPECT_EQ(out, "0.00");  // rounds to zero and loses its sign
}

// Sentinels are compared with the encoded raw number, not with the scaled value the user sees.
// With a scale of 0.1, the shown -0.1 is raw -1 and the shown 3276.7 is raw 32767, and both are in
// the list.
TEST(SimGrid, RawWordsAndSentinels) {
  auto level = reg("level", 0, DataTypeKind::I16);
  level.extras.edit().sentinel = {-1, 32767};
  level.scale = Scale::mul(0.1);
  auto wide = reg("total", 0, DataTypeKind::U32);
  // For a 32-bit register the sentinel is matched against the whole number, and the high word is
  // printed first: 65535 is 0000 FFFF and matches, while 65536 is 0001 0000 and does not.
  wide.extras.edit().sentinel = {65535};
  struct Case {
    MapRegister r;
    double v;
    std::string raw;
    bool sentinel;
  };
  // Raw words come from dividing by the scale: 20 / 0.1 is 200, which is 00C8.
  const std::vector<Case> cases{
      {level, 20, "00C8", false},
      {level, -0.1, "FFFF", true},
      {level, 3276.7, "7FFF", true},
      {level, 1e9, "", false},  // cannot be encoded: no raw words and no sentinel test
      {wide, 65535, "0000 FFFF", true},
      {wide, 65536, "0001 0000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(sim_raw_text(c.r, c.v), c.raw);
    EXPECT_EQ(sim_value_is_sentinel(c.r, c.v), c.sentinel);
  }
  // A sentinel value marks its cell in three ways at once: suffix, colour and strike-through. An
  // ordinary value of the same register must not be struck.
  const GridCell hit = cell_of(level, -0.1, {}, SimColumn::Value);
  EXPECT_EQ(hit.suffix, "sentinel");
  EXPECT_EQ(hit.text_colour, Role::danger);
  EXPECT_TRUE(hit.struck);
  EXPECT_FALSE(cell_of(level, 20, {}, SimColumn::Value).struck);
}

// A time-of-day register follows the host clock, so its value, generator and parameter cells are
// plain even when a sine is passed for it. The F32 register with the same sine gets editable cells
// and a choice list.
TEST(SimGrid, CellKindsOfClockAndGeneratedRegisters) {
  auto tod = reg("time", 0, DataTypeKind::TimeOfDay);
  tod.unit = "min";
  const engine::ValueGenerator sine{Kind::Sine, 300, 2};
  struct Case {
    MapRegister r;
    engine::ValueGenerator g;
    SimColumn column;
    GridCellKind kind;
    std::string text;
    std::string suffix;
  };
  const auto setpoint = reg("setpoint", 20, DataTypeKind::F32);
  // Every case uses the value 615, so the two formats can be compared: 10:15 for the clock and
  // 615.0 for the float. With the default generator the parameter cell is a plain dash, because a
  // fixed value has nothing to edit there.
  const std::vector<Case> cases{
      {tod, sine, SimColumn::Value, GridCellKind::Plain, "10:15", "host clock"},
      {tod, sine, SimColumn::Generator, GridCellKind::Plain, "\u2014", ""},
      {tod, sine, SimColumn::Params, GridCellKind::Plain, "\u2014", ""},
      {setpoint, sine, SimColumn::Value, GridCellKind::EditableText, "615.0", ""},
      {setpoint, sine, SimColumn::Generator, GridCellKind::Choice, "sine", ""},
      {setpoint, sine, SimColumn::Params, GridCellKind::EditableText, "615 \u00B1 2 \u00B7 300 s", ""},
      {setpoint, {}, SimColumn::Params, GridCellKind::Plain, "\u2014", ""},
      {setpoint, {}, SimColumn::Name, GridCellKind::Plain, "setpoint", "float32"},
      {tod, {}, SimColumn::Name, GridCellKind::Plain, "time", "tod"},
      {setpoint, {}, SimColumn::Address, GridCellKind::Plain, "20", ""},
      {tod, {}, SimColumn::Unit, GridCellKind::Plain, "", ""},  // hh:mm, not the map's "min"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const GridCell got = cell_of(c.r, 615, c.g, c.column);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.suffix, c.suffix);
  }
  // The choice cell carries its list of five entries even when the register has the default
  // generator.
  EXPECT_EQ(cell_of(setpoint, 1, {}, SimColumn::Generator).choices.size(), 5u);
  auto flow = setpoint;
  flow.unit = "m³/h";
  EXPECT_EQ(cell_of(flow, 1, {}, SimColumn::Unit).text, "m³/h");
}

// The columns need 974 points in all. Below that, column 2 keeps its 200 points instead of
// shrinking. Above it, the surplus is split evenly between columns 2 and 6, so 60 spare points
// make each of them 30 wider.
TEST(SimGrid, ColumnsShareTheSpareWidth) {
  const auto narrow = sim_grid_columns(500);
  EXPECT_EQ(narrow[2].width, 200);
  const auto wide = sim_grid_columns(974 + 60);
  EXPECT_EQ(wide[2].width, 230);
  EXPECT_EQ(wide[6].width, 230);
  EXPECT_EQ(wide[4].suffix, "hex");
}

}  // namespace
}  // namespace mb::ui
