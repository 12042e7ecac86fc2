// What the simulator's register grid shows in each cell of a register's row.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "views/sim/edit_grid/edit_grid.hpp"
#include "views/sim/edits.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

using vantry::Role;
using Kind = engine::ValueGenerator::Kind;

constexpr std::string_view dash = "\u2014";
constexpr Role number_colour = Role::value2;
constexpr Role keyword_colour = Role::value3;
// The position picked in this list travels through SimPicked to picked_generator as its option, so
// the order must match the cases there and generator_names.
constexpr std::array<std::string_view, 5> generator_choices{"fixed", "ramp", "noise", "step", "sine"};

// Saturates instead of casting blindly, because converting a double outside the int64 range is
// undefined. The bound is 2^63, which a double holds exactly, while the largest int64 is not
// representable; hence ">=".
std::int64_t rounded_integer(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // halves away from zero
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::uint16_t held_word(double v, bool round) {
  if (std::isnan(v)) return 0;
  const double w = std::clamp(round ? std::round(v) : std::trunc(v), 0.0, 65535.0);
  return static_cast<std::uint16_t>(w);
}

// Shows the low byte alone when the high one is empty: 5 gives 00000101, 256 gives
// 0000000100000000.
std::string binary(std::uint16_t w) {
  const int digits = w < 256 ? 8 : 16;
  std::string out;
  for (int bit = digits - 1; bit >= 0; --bit) out.push_back(((w >> bit) & 1) ? '1' : '0');
  return out;
}

}  // namespace

// The order must follow SimColumn, since the rows cast a column's index to that enum. The listed
// widths sum to 974, so a view 1174 wide has 200 to share between the two flexible columns.
std::array<SimGridColumn, sim_column_count> sim_grid_columns(float available_width) {
  std::array<SimGridColumn, sim_column_count> columns{{
      {"address", 80, false, {}, false},
      {"name", 230, false, {}, false},
      {"value", 200, true, {}, false},
      {"unit", 52, false, {}, false},
      {"raw", 108, false, "hex", false},
      {"generator", 104, false, {}, false},
      {"params", 200, true, {}, false},
  }};
  share_spare_width(columns, available_width);
  return columns;
}

// Registers that pass here are shown without an editable value, a generator or parameters, and are
// not checked for sentinels.
bool is_clock_register(const MapRegister& reg) {
  return reg.type.kind == DataTypeKind::TimeOfDay || (reg.extras->group && *reg.extras->group == "clock");
}

std::string sim_type_name(const DataType& type) {
  if (type.kind == DataTypeKind::TimeOfDay) return "tod";
  return type.text();
}

void param_number_text(double x, std::string& out) {
  // The finiteness test is needed because infinity equals its own truncation and would count as
  // whole. 60 gives "60", 2.5 gives "2.50" and 12.5 gives "12.5".
  const int decimals = std::isfinite(x) && x == std::trunc(x) ? 0 : (std::fabs(x) < 10 ? 2 : 1);
  for (const char c : format_decimals(x, decimals)) {
    if (c == '-') out += "\u2212";
    else out.push_back(c);
  }
}

std::string sim_value_text(const MapRegister& reg, double v) {
  const DataTypeKind kind = reg.type.kind;
  // Must come before the clock test below, which is also true for a time of day and would print
  // plain minutes. 430 reads 07:10; hours do not wrap at a day, so 1500 reads 25:00.
  if (kind == DataTypeKind::TimeOfDay) {
    const std::uint16_t minutes = held_word(v, true);
    return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
  }
  if (kind == DataTypeKind::Bool || kind == DataTypeKind::Enum || is_clock_register(reg))
    return fmt::format("{}", rounded_integer(v));
  if (kind == DataTypeKind::Bits) return binary(held_word(v, false));
  const int d = scale_decimals(reg.scale.multiplier());
  // A float keeps at least one decimal even when its scale asks for none, so it does not look like
  // an integer.
  if (kind == DataTypeKind::F32 || kind == DataTypeKind::F64) return format_decimals(v, std::max(1, d));
  return format_decimals(v, d);
}

std::string sim_raw_text(const MapRegister& reg, double v) {
  const auto words = encode_register_value(reg, v);
  std::string out;
  if (!words) return out;
  for (const std::uint16_t w : *words) {
    if (!out.empty()) out.push_back(' ');
    fmt::format_to(std::back_inserter(out), "{:04X}", w);
  }
  return out;
}

// Compares what the register would hold rather than `v` itself, since encoding applies the type
// and may lose digits. Clock registers and values that cannot be encoded are never sentinels.
bool sim_value_is_sentinel(const MapRegister& reg, double v) {
  if (is_clock_register(reg) || reg.extras->sentinel.empty()) return false;
  const auto words = encode_register_value(reg, v);
  if (!words || words->empty()) return false;
  const DecodedValue decoded = decode_register_value(*words, reg.type, reg.order);
  const bool one_word = reg.type.register_count() == 1;
  for (const std::int64_t s : reg.extras->sentinel) {
    // The raw word is tried besides the decoded number: in an int16 register 0xFFFF decodes to -1,
    // yet a map that lists 65535 should match too.
    if (one_word && s == (*words)[0]) return true;
    switch (decoded.kind) {
      case DecodedValue::Kind::Signed:
        if (decoded.i == s) return true;
        break;
      case DecodedValue::Kind::Unsigned:
        // A negative sentinel cast to unsigned would become a huge number and could match by
        // accident.
        if (s >= 0 && decoded.u == static_cast<std::uint64_t>(s)) return true;
        break;
      case DecodedValue::Kind::Bits:
        if (s == decoded.bits) return true;
        break;
      default: break;
    }
  }
  return false;
}

// The numbers stand in the order sim_typed_params reads them back: amount then seconds for a step;
// value, amplitude, seconds for a sine. Changing the order here without changing it there would
// mix up the edited parameters.
std::string sim_params_text(const MapRegister& reg, double v, const engine::ValueGenerator& g) {
  std::string out;
  const auto signed_amount = [&] {
    // param_number_text writes a minus by itself, so only the plus is added here; zero shows as
    // "+0".
    if (g.parameter >= 0) out.push_back('+');
    param_number_text(g.parameter, out);
  };
  switch (g.kind) {
    case Kind::Fixed: return std::string(dash);
    case Kind::Ramp:
      signed_amount();
      out += reg.unit.empty() ? "/min" : " " + reg.unit + "/min";
      break;
    case Kind::Noise:
      param_number_text(v, out);
      out += " \u00B1 ";
      param_number_text(g.parameter, out);
      break;
    case Kind::Step:
      signed_amount();
      out += " every ";
      param_number_text(g.count, out);
      out += " s";
      break;
    case Kind::Sine:
      param_number_text(v, out);
      out += " \u00B1 ";
      param_number_text(g.parameter, out);
      out += " \u00B7 ";
      param_number_text(g.count, out);
      out += " s";
      break;
  }
  return out;
}

// Sets only what differs from a reset cell, so a cell reused without a reset would keep an old
// suffix, strike-through or edit kind.
void sim_grid_cell(GridCell& cell, const MapRegister& reg, double v, const engine::ValueGenerator& g,
                   SimColumn column, AddressNotation notation) {
  const bool clock = is_clock_register(reg);
  switch (column) {
    case SimColumn::Address:
      cell.text = format_register_address(reg.address, reg.kind, notation);
      cell.text_colour = number_colour;
      break;
    case SimColumn::Name:
      cell.text = reg.name;
      cell.suffix = sim_type_name(reg.type);
      break;
    case SimColumn::Value: {
      cell.text = sim_value_text(reg, v);
      cell.text_colour = number_colour;
      // Leaves before the cell is made editable.
      if (clock) {
        cell.suffix = "host clock";
        break;
      }
      cell.kind = GridCellKind::EditableText;
      // Comes after the normal colour is set so that the danger colour replaces it. The cell stays
      // editable, so a sentinel can be typed over.
      if (sim_value_is_sentinel(reg, v)) {
        cell.suffix = "sentinel";
        cell.text_colour = Role::danger;
        cell.struck = true;
      }
      break;
    }
    case SimColumn::Unit:
      // A time of day reads hh:mm: the map's "min" is not shown beside it.
      cell.text = std::string(shown_unit(reg));
      cell.text_colour = Role::text_faint;
      break;
    case SimColumn::Raw:
      cell.text = sim_raw_text(reg, v);
      cell.text_colour = Role::text_muted;
      break;
    case SimColumn::Generator:
      if (clock) {
        cell.text = std::string(dash);
        cell.text_colour = Role::text_faint;
        break;
      }
      cell.text = std::string(generator_name(g.kind));
      cell.text_colour = keyword_colour;
      cell.kind = GridCellKind::Choice;
      cell.choices = generator_choices;
      break;
    case SimColumn::Params:
      // A fixed generator has nothing to edit, and sim_typed_params refuses one, so the cell stays
      // plain.
      if (clock || g.kind == Kind::Fixed) {
        cell.text = std::string(dash);
        cell.text_colour = Role::text_faint;
        break;
      }
      cell.text = sim_params_text(reg, v, g);
      cell.text_colour = number_colour;
      cell.kind = GridCellKind::EditableText;
      break;
  }
}

}  // namespace mb::ui
