// Device entries, profiles' transport forms and scan parameters.
#include "mb/engine/model.hpp"

#include "mb/value.hpp"

namespace mb::engine {

// Each of these makers sets the fields its kind needs and leaves the others at their defaults;
// code that reads a profile must look at kind first.
TransportProfile TransportProfile::rtu_port(std::string path, LineSettings line, bool echo) {
  TransportProfile t;
  t.kind = Kind::Rtu;
  t.path = std::move(path);
  t.line = line;
  t.echo = echo;
  return t;
}

TransportProfile TransportProfile::tcp(std::string host, std::uint16_t port) {
  TransportProfile t;
  t.kind = Kind::Tcp;
  t.host = std::move(host);
  t.port = port;
  return t;
}

TransportProfile TransportProfile::rtu_over_tcp(std::string host, std::uint16_t port, LineSettings line) {
  TransportProfile t;
  t.kind = Kind::RtuOverTcp;
  t.host = std::move(host);
  t.port = port;
  t.line = line;
  return t;
}

// The rtu flag is not a parameter here and keeps its default; start_simulator_for reads it to
// decide whether a TCP-only second try makes sense.
TransportProfile TransportProfile::simulator(std::string map_file, std::uint8_t unit, std::string tcp_bind) {
  TransportProfile t;
  t.kind = Kind::Simulator;
  t.map_file = std::move(map_file);
  t.unit = unit;
  t.tcp_bind = std::move(tcp_bind);
  return t;
}

// The range is stored as given: an order of first and last that makes no sense is not caught here.
// The function code comes last in the parameters, next to other integers, so swapped arguments
// would compile.
ScanParams ScanParams::unit_scan(std::uint8_t first, std::uint8_t last, std::uint8_t flags, std::uint32_t timeout_ms,
                                 std::uint8_t function) {
  ScanParams p;
  p.function = function;
  p.mode = Mode::UnitScan;
  p.first = first;
  p.last = last;
  p.flags = flags;
  p.timeout_ms = timeout_ms;
  return p;
}

ScanParams ScanParams::probe(std::uint8_t unit, std::uint16_t count, std::uint16_t step) {
  ScanParams p;
  p.mode = Mode::Probe;
  p.unit = unit;
  p.count = count;
  p.step = step;
  return p;
}

// A register counts as numeric by exclusion: a data type added to the enum later is numeric until
// it is listed among the false cases.
bool is_numeric_register(const MapRegister& reg) {
  if (reg.kind != RegisterKind::Input && reg.kind != RegisterKind::Holding) return false;
  switch (reg.type.kind) {
    case DataTypeKind::Bool:
    case DataTypeKind::Bits:
    case DataTypeKind::Enum:
    case DataTypeKind::TimeOfDay:
    case DataTypeKind::Ascii: return false;
    default: return true;
  }
}

// Picks how a register's raw words become a history number. A register that is not numeric keeps
// the default rule, an unscaled integer gets a direct rule, and other numeric ones go by way of
// the full value. A U16 with offset 0 and multiplier 1 gets U16; with multiplier 0.1 it stays
// ByText.
HistoryRule history_rule(const MapRegister& reg) {
  HistoryRule r;
  if (!is_numeric_register(reg)) return r;
  r.kind = HistoryRule::ByText;
  // The direct rule carries no scale or offset, so any register that has one must leave here with
  // ByText.
  if (reg.offset != 0.0 || reg.scale.multiplier() != 1.0) return r;
  switch (reg.type.kind) {
    case DataTypeKind::I16: r.kind = HistoryRule::I16; break;
    case DataTypeKind::U16: r.kind = HistoryRule::U16; break;
    case DataTypeKind::I32: r.kind = HistoryRule::I32; break;
    case DataTypeKind::U32: r.kind = HistoryRule::U32; break;
    case DataTypeKind::I64: r.kind = HistoryRule::I64; break;
    case DataTypeKind::U64: r.kind = HistoryRule::U64; break;
    default: return r;
  }
  r.words = static_cast<std::uint8_t>(reg.type.register_count());
  // The two flags together express the four orders. The U32 0x11223344 arrives as 3344 1122 in
  // CDAB (reverse), 2211 4433 in BADC (swap) and 4433 2211 in DCBA (both).
  r.reverse = reg.order == WordOrder::CDAB || reg.order == WordOrder::DCBA;
  r.swap = reg.order == WordOrder::BADC || reg.order == WordOrder::DCBA;
  return r;
}

std::optional<float> history_number(const TypedValue& value) {
  if (value.kind == TypedValue::Kind::Number) return static_cast<float>(value.scaled);
  // A float holds whole numbers exactly up to 16777216; beyond that history is rounded, so
  // 16777217 is kept as 16777216.
  if (value.kind == TypedValue::Kind::Integer) return static_cast<float>(value.i);
  return std::nullopt;
}

std::optional<float> history_value_by_text(const MapRegister& reg, std::span<const std::uint16_t> words) {
  return history_number(register_value_text(reg, words).value);
}

std::optional<float> numeric_value(const MapRegister& reg, std::span<const std::uint16_t> words) {
  return history_value(history_rule(reg), reg, words);
}

DeviceEntry new_device_entry(const DeviceProfile& device, std::uint32_t interval_ms,
                             const std::shared_ptr<const DeviceMap>& map, const std::optional<std::string>& map_error) {
  DeviceEntry e;
  e.name = device.name;
  e.map_file = device.map_file;
  e.map = map;
  e.map_error = map_error;
  // Without a map the entry has no reading places and no history set up, and map_error can say
  // why. The places match the map's registers by index, so they must be made anew whenever the map
  // changes, which drops the old readings.
  if (map) {
    e.readings.resize(map->registers.size());
    std::vector<bool> numeric(map->registers.size());
    for (std::size_t i = 0; i < map->registers.size(); ++i) numeric[i] = is_numeric_register(map->registers[i]);
    e.history = HistoryRing::sharing_room(numeric);
  }
  e.status.kind = device.enabled ? DeviceStatus::Kind::Idle : DeviceStatus::Kind::Disabled;
  e.interval_ms = interval_ms;
  e.enabled = device.enabled;
  e.unit = device.unit;
  return e;
}

}  // namespace mb::engine
