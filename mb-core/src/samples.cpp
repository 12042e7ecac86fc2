/*
 * Builds a fixed set of example device maps in code, each a DeviceMap with a filled register list.
 * Small helpers take a register by value, change it and return it, so one row can nest several of
 * them before it is appended. Each device function starts from make_map and adds its rows, and
 * builtin_samples pairs the results with file names. Addresses are not derived from type widths,
 * so a row after a 32-bit value has to leave two addresses for it.
 */
#include "mb/samples.hpp"

#include <fmt/format.h>

#include "mb/value.hpp"

namespace mb {
namespace {

constexpr auto I16 = DataType::of(DataTypeKind::I16);
constexpr auto U16 = DataType::of(DataTypeKind::U16);
constexpr auto I32 = DataType::of(DataTypeKind::I32);
constexpr auto U32 = DataType::of(DataTypeKind::U32);
constexpr auto F32 = DataType::of(DataTypeKind::F32);
constexpr auto BITS = DataType::of(DataTypeKind::Bits);
constexpr auto ENUM = DataType::of(DataTypeKind::Enum);
constexpr auto TOD = DataType::of(DataTypeKind::TimeOfDay);
constexpr auto BOOL = DataType::of(DataTypeKind::Bool);

// A holding register with the fields most rows set.
MapRegister reg(std::string name, std::string label, std::uint16_t address, DataType type, Scale scale = {},
                std::string unit = {}) {
  // Kind, word order, offset and limits keep the defaults of a new MapRegister; a row that needs
  // another order or limits is passed through ordered or writable.
  MapRegister r;
  r.name = std::move(name);
  r.label = std::move(label);
  r.address = address;
  r.type = type;
  r.scale = scale;
  r.unit = std::move(unit);
  return r;
}

// The limits are in the scaled unit, not in raw counts: 0.1 to 30 s at a scale of 0.1 stands for
// raw 1 to 300. Leaving out the step stores an empty one.
MapRegister writable(MapRegister r, std::optional<double> min, std::optional<double> max,
                     std::optional<double> step = std::nullopt) {
  r.writable = true;
  r.min = min;
  r.max = max;
  r.step = step;
  return r;
}

// Matters for values of two or more words. On a one-word type CDAB changes nothing, since there is
// no second word to trade places with.
MapRegister ordered(MapRegister r, WordOrder order) {
  r.order = order;
  return r;
}

// Sets no label, so that stays at its default. The address counts within the coil table, apart
// from the holding registers.
MapRegister coil(std::string name, std::uint16_t address) {
  MapRegister r;
  r.name = std::move(name);
  r.kind = RegisterKind::Coil;
  r.address = address;
  r.type = BOOL;
  r.writable = true;
  return r;
}

// The base is stored beside the rows and not added to them: the maps made with base 1 still number
// their registers from 0.
DeviceMap make_map(std::string title, std::string category, std::uint8_t base, std::uint16_t max_per_read) {
  DeviceMap m;
  m.schema = 1;
  m.title = std::move(title);
  m.category = std::move(category);
  m.address_base = base;
  m.max_per_read = max_per_read;
  return m;
}

// Written as an escape so that the degree sign does not depend on the encoding of the source file.
const std::string deg_c = "\u00B0C";

DeviceMap three_phase_meter() {
  DeviceMap m = make_map("Three-phase energy meter", "Three-phase energy meter", 0, 64);
  m.note = "Manual says \u201CLittle Endian\u201D; it means word order (low word first), so 32-bit values are CDAB.";
  const auto cdab = [](MapRegister r) { return ordered(std::move(r), WordOrder::CDAB); };
  auto& rs = m.registers;
  rs.push_back(cdab(reg("voltage_l1", "Voltage L1-N", 0, U32, Scale::mul(0.1), "V")));
  rs.push_back(cdab(reg("voltage_l2", "Voltage L2-N", 2, U32, Scale::mul(0.1), "V")));
  rs.push_back(cdab(reg("voltage_l3", "Voltage L3-N", 4, U32, Scale::mul(0.1), "V")));
  rs.push_back(cdab(reg("current_l1", "Current L1", 6, U32, Scale::mul(0.001), "A")));
  rs.push_back(cdab(reg("current_l2", "Current L2", 8, U32, Scale::mul(0.001), "A")));
  rs.push_back(cdab(reg("current_l3", "Current L3", 10, U32, Scale::mul(0.001), "A")));
  rs.push_back(cdab(reg("active_power", "Active power", 12, I32, {}, "W")));
  rs.push_back(cdab(reg("reactive_power", "Reactive power", 14, I32, {}, "VAr")));
  rs.push_back(cdab(reg("apparent_power", "Apparent power", 16, U32, {}, "VA")));
  // This row and the next are single words, so they need no cdab and take one address each, 18 and
  // 19.
  rs.push_back(reg("power_factor", "Power factor", 18, I16, Scale::mul(0.001)));
  rs.push_back(reg("frequency", "Frequency", 19, U16, Scale::div(100), "Hz"));
  rs.push_back(cdab(reg("energy_import", "Energy imported", 20, U32, Scale::mul(0.01), "kWh")));
  rs.push_back(cdab(reg("energy_export", "Energy exported", 22, U32, Scale::mul(0.01), "kWh")));
  return m;
}

DeviceMap phase_monitor() {
  DeviceMap m = make_map("Phase and voltage monitor", "Phase and voltage monitor", 0, 64);
  auto& rs = m.registers;
  rs.push_back(reg("v_l1", "Voltage L1", 0, U16, Scale::mul(0.1), "V"));
  rs.push_back(reg("v_l2", "Voltage L2", 1, U16, Scale::mul(0.1), "V"));
  rs.push_back(reg("v_l3", "Voltage L3", 2, U16, Scale::mul(0.1), "V"));
  // A name's position is its bit number, counted from the lowest bit: raw 3 reads as "relay_on,
  // phase_loss". Inserting a name in the middle renames each bit after it.
  rs.push_back(with_bits(reg("status", "Status bits", 3, BITS),
                         {"relay_on", "phase_loss", "sequence_error", "undervoltage", "overvoltage", "asymmetry"}));
  rs.push_back(reg("asymmetry", "Asymmetry", 4, U16, Scale::mul(0.1), "%"));
  rs.push_back(writable(reg("trip_delay", "Trip delay", 5, U16, Scale::mul(0.1), "s"), 0.1, 30, 0.1));
  return m;
}

DeviceMap eev_controller() {
  DeviceMap m = make_map("EEV controller", "Electronic expansion valve controller", 0, 64);
  auto& rs = m.registers;
  rs.push_back(reg("superheat", "Superheat", 0, I16, Scale::mul(0.1), "K"));
  rs.push_back(reg("suction_pressure", "Suction pressure", 1, I16, Scale::mul(0.01), "bar"));
  rs.push_back(reg("suction_temp", "Suction temperature", 2, I16, Scale::mul(0.1), deg_c));
  rs.push_back(reg("valve_opening", "Valve opening", 3, U16, Scale::mul(0.1), "%"));
  // In raw counts the limits are 20 to 150; no step is given.
  rs.push_back(writable(reg("sh_setpoint", "Superheat setpoint", 4, I16, Scale::mul(0.1), "K"), 2, 15));
  return m;
}

DeviceMap irrigation_plc() {
  DeviceMap m = make_map("Irrigation PLC", "Irrigation and fertigation PLC", 1, 125);
  auto& rs = m.registers;
  // A value without a label here, such as 5, is shown as "unknown (5)" by register_value_text.
  rs.push_back(with_enum(reg("program", "Active program", 0, ENUM),
                         {{0, "idle"}, {1, "sector A"}, {2, "sector B"}, {3, "fertigation"}, {4, "flush"}}));
  rs.push_back(reg("flow", "Flow", 1, U16, Scale::mul(0.1), "L/min"));
  rs.push_back(reg("ec", "Conductivity", 2, U16, {}, "\u00B5S/cm"));
  rs.push_back(reg("ph", "pH", 3, U16, Scale::div(100), "pH"));
  rs.push_back(reg("tank_level", "Tank level", 4, U16, Scale::mul(0.1), "%"));
  rs.push_back(reg("line_pressure", "Line pressure", 5, I16, Scale::mul(0.01), "bar"));
  rs.push_back(reg("next_start", "Next start", 6, TOD, {}, "min"));
  // Coils have their own address table, so these start at 0 again beside the holding registers
  // above. Names count from 1: valve_1 is coil 0 and valve_6 is coil 5, which leaves 6 and 7 for
  // the next two rows.
  for (std::uint16_t n = 0; n < 6; ++n) rs.push_back(coil(fmt::format("valve_{}", n + 1), n));
  rs.push_back(coil("pump_main", 6));
  rs.push_back(coil("doser_acid", 7));
  return m;
}

DeviceMap valve_expansion() {
  DeviceMap m = make_map("Valve expansion module", "Valve expansion module", 1, 125);
  // Names run from valve_7 to valve_18 on coils 0 to 11, going on from the six valves of the
  // irrigation PLC so that the two maps share no valve name.
  for (std::uint16_t n = 0; n < 12; ++n) m.registers.push_back(coil(fmt::format("valve_{}", n + 7), n));
  return m;
}

}  // namespace

DeviceMap cold_room_controller_map() {
  DeviceMap m = make_map("Cold-room controller", "Cold-room temperature controller", 0, 64);
  auto& rs = m.registers;
  MapRegister room = reg("temp_room", "Room temperature", 0, I16, Scale::mul(0.1), deg_c);
  // Points at address 5, bit 6, which is probe1_fail in the status row below. Moving that row or
  // reordering its names means changing this pair too.
  room.extras.edit().invalid_when = BitRef{5, 6};
  rs.push_back(room);
  rs.push_back(reg("temp_evaporator", "Evaporator temperature", 1, I16, Scale::mul(0.1), deg_c));
  MapRegister aux = reg("temp_aux", "Aux probe", 2, I16, Scale::mul(0.1), deg_c);
  // The raw word, before scaling; at a scale of 0.1 it would otherwise pass for 3276.7 degrees.
  aux.extras.edit().sentinel = {32767};
  aux.extras.edit().note = "Probe not fitted; reads 32767";
  rs.push_back(aux);
  MapRegister setpoint = writable(reg("setpoint", "Setpoint", 3, I16, Scale::mul(0.1), deg_c), -50, 50, 0.1);
  // A second, narrower range kept apart from min and max, which hold -50 to 50.
  setpoint.extras.edit().accepts = std::pair{-30.0, 10.0};
  rs.push_back(setpoint);
  rs.push_back(writable(reg("differential", "Differential", 4, U16, Scale::mul(0.1), deg_c), 0.1, 20, 0.1));
  rs.push_back(with_bits(reg("status", "Status bits", 5, BITS),
                         {"compressor", "evaporator_fan", "defrost", "door_open", "alarm", "light", "probe1_fail",
                          "probe2_fail"}));
  rs.push_back(with_enum(reg("alarm_code", "Active alarm", 6, ENUM), {{0, "none"},
                                                                      {1, "high temperature"},
                                                                      {2, "low temperature"},
                                                                      {3, "door open too long"},
                                                                      {4, "probe 1 failure"}}));
  rs.push_back(writable(reg("defrost_interval", "Defrost interval", 7, U16, {}, "h"), 1, 24, 1));
  rs.push_back(writable(reg("defrost_end_temp", "Defrost end temperature", 8, I16, Scale::mul(0.1), deg_c), -10, 30, 0.1));
  rs.push_back(writable(reg("defrost_max_time", "Defrost max time", 9, U16, {}, "min"), 5, 90, 1));
  // Two words wide, as is the float after it, so the rows go from 10 to 12 to 14.
  rs.push_back(reg("compressor_hours", "Compressor run hours", 10, U32, {}, "h"));
  rs.push_back(reg("energy_total", "Energy (total)", 12, F32, {}, "kWh"));
  MapRegister tod = reg("time_of_day", "Controller time", 14, TOD, {}, "min");
  tod.extras.edit().note = "Minutes since midnight, step of 10";
  rs.push_back(tod);
  struct Clock {
    const char* name;
    const char* label;
    double min;
    double max;
  };
  // The row order sets the addresses, as the loop numbers them upward from 15: day 15, month 16,
  // year 17, hour 18, minute 19. A new row in the middle shifts the ones after it.
  static constexpr Clock clock[] = {{"clock_day", "Clock: day", 1, 31},
                                    {"clock_month", "Clock: month", 1, 12},
                                    {"clock_year", "Clock: year % 100", 0, 99},
                                    {"clock_hour", "Clock: hour", 0, 23},
                                    {"clock_minute", "Clock: minute", 0, 59}};
  std::uint16_t address = 15;
  for (const auto& c : clock) {
    MapRegister r = writable(reg(c.name, c.label, address++, U16), c.min, c.max);
    // The same group text on all five rows ties the parts of the clock together.
    r.extras.edit().group = "clock";
    rs.push_back(r);
  }
  return m;
}

// Builds each map anew on every call and hands the caller the whole list, in this fixed order.
std::vector<std::pair<std::string, DeviceMap>> builtin_samples() {
  std::vector<std::pair<std::string, DeviceMap>> out;
  out.emplace_back("cold-room-controller.mbmap.json", cold_room_controller_map());
  out.emplace_back("three-phase-meter.mbmap.json", three_phase_meter());
  out.emplace_back("phase-monitor.mbmap.json", phase_monitor());
  out.emplace_back("eev-controller.mbmap.json", eev_controller());
  out.emplace_back("irrigation-plc.mbmap.json", irrigation_plc());
  out.emplace_back("valve-expansion.mbmap.json", valve_expansion());
  return out;
}

}  // namespace mb
