#pragma once
// The address-range probe's model: the step text, the result rows per table with how much of
// each answering range the map lacks, and the registers "Add to map" adds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::ui {

// A step of 1 to 125 ("+12" reads 12), else none.
std::optional<std::uint16_t> read_probe_step(std::string_view text);
// "Probes 0–199 of each kind in blocks of 10, then narrows each edge one address at a time".
std::string probe_line(std::optional<std::uint16_t> step);
// "Holding registers" …, in the probe's display order: holding, input, coils, discrete inputs.
std::string_view probe_table_name(RegisterKind kind);
std::uint8_t probe_table_function(RegisterKind kind);

struct ProbeRow {
  RegisterKind kind = RegisterKind::Holding;
  bool nothing = false;  // the table has no answering range
  std::uint8_t outcome = 0;  // a "nothing" row: its table's first row's outcome and code
  std::uint8_t code = 0;
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  std::size_t missing = 0;  // addresses of the range no register of the map covers
  bool operator==(const ProbeRow&) const = default;
};
// The rows in display order; without a map (or an empty one) every address is missing.
std::vector<ProbeRow> probe_rows(const std::vector<engine::ProbeRange>& ranges, const DeviceMap* map);
// Whether a register of the table covers the address (the type's width in register tables).
bool address_in_map(const DeviceMap& map, RegisterKind kind, std::uint16_t address);

// The map with a register for every address of the range it lacks: "reg_N" (or "holding_N"
// when that name is taken, made unique again when both are), sorted by table and address.
struct AddedRegisters {
  DeviceMap map;
  std::size_t added = 0;
};
AddedRegisters add_probe_range(const DeviceMap& map, RegisterKind kind, std::uint16_t first, std::uint16_t last);

}  // namespace mb::ui
