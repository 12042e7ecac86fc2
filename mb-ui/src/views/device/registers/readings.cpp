// The readings export's text and file name.
#include "views/device/registers/readings.hpp"

#include <fmt/format.h>

#include "views/common/shared.hpp"
#include "views/traffic/export.hpp"

namespace mb::ui {

namespace {

// The address with a range's en dash written as a hyphen.
std::string plain_address(std::string_view text) {
  constexpr std::string_view dash = "\u2013";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = text.find(dash); at != std::string_view::npos; at = text.find(dash)) {
    out.append(text.substr(0, at));
    out.push_back('-');
    text.remove_prefix(at + dash.size());
  }
  out.append(text);
  return out;
}

}  // namespace

std::string readings_csv(const RegisterRows& rows, const DeviceMap& map, RegisterKind kind) {
  std::string out = "address,name,raw_hex,value,unit\n";
  const bool bits = is_bit_table(kind);
  for (const RegisterRow& row : rows.rows) {
    if (row.register_index >= map.registers.size()) continue;
    const MapRegister& reg = map.registers[row.register_index];
    // Addresses plain: a register pair's en dash becomes a hyphen ("2-3").
    append_csv_cell(out, plain_address(row.address_text));
    out.push_back(',');
    append_csv_cell(out, reg.name);
    out.push_back(',');
    append_csv_cell(out, row.raw_hex);
    out.push_back(',');
    append_csv_cell(out, bits ? std::string(row.bit_on ? "ON" : "OFF") : row.value_export);
    out.push_back(',');
    // A time of day is a clock reading: the map's unit does not apply to it.
    if (reg.type.kind != DataTypeKind::TimeOfDay) append_csv_cell(out, reg.unit);
    out.push_back('\n');
  }
  return out;
}

std::string readings_file_name(std::string_view connection_id, std::uint8_t unit, std::int64_t local_secs) {
  return fmt::format("{}-unit{}-{}.csv", file_safe_id(connection_id), unit, local_secs);
}

}  // namespace mb::ui
