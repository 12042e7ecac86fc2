// Device entries, profiles' transport forms and scan parameters.
#include "mb/engine/model.hpp"

#include "mb/value.hpp"

namespace mb::engine {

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

TransportProfile TransportProfile::simulator(std::string map_file, std::uint8_t unit, std::string tcp_bind) {
  TransportProfile t;
  t.kind = Kind::Simulator;
  t.map_file = std::move(map_file);
  t.unit = unit;
  t.tcp_bind = std::move(tcp_bind);
  return t;
}

ScanParams ScanParams::unit_scan(std::uint8_t first, std::uint8_t last, std::uint8_t flags, std::uint32_t timeout_ms) {
  ScanParams p;
  p.mode = UnitScan;
  p.first = first;
  p.last = last;
  p.flags = flags;
  p.timeout_ms = timeout_ms;
  return p;
}

ScanParams ScanParams::probe(std::uint8_t unit, std::uint16_t count, std::uint16_t step) {
  ScanParams p;
  p.mode = Probe;
  p.unit = unit;
  p.count = count;
  p.step = step;
  return p;
}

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

DeviceEntry new_device_entry(const DeviceProfile& device, std::uint32_t interval_ms,
                             const std::shared_ptr<const DeviceMap>& map, const std::optional<std::string>& map_error) {
  DeviceEntry e;
  e.name = device.name;
  e.map_file = device.map_file;
  e.map = map;
  e.map_error = map_error;
  if (map) {
    e.readings.resize(map->registers.size());
    e.history.resize(map->registers.size());
  }
  e.status.kind = device.enabled ? DeviceStatus::Idle : DeviceStatus::Disabled;
  e.interval_ms = interval_ms;
  e.enabled = device.enabled;
  e.unit = device.unit;
  return e;
}

}  // namespace mb::engine
