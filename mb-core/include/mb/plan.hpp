#pragma once
// Read plans: the reads that poll every register of a map, per table, bridging small holes and
// never asking for more than the map's max_per_read.
#include <cstdint>
#include <vector>

#include "mb/map.hpp"

namespace mb {

inline constexpr std::uint16_t max_units_per_read = 125;
inline constexpr std::uint32_t max_bridged_hole = 8;

struct ReadRange {
  std::uint16_t start = 0;
  std::uint16_t count = 0;
  RegisterKind table = RegisterKind::Holding;
  bool operator==(const ReadRange&) const = default;
};

// The registers of one table sorted by address; equal addresses keep their map order.
std::vector<const MapRegister*> registers_of_table(const std::vector<MapRegister>& registers, RegisterKind table);
// The tables the registers use, in function-code order: coils, discrete inputs, holding, input.
std::vector<RegisterKind> map_tables(const std::vector<MapRegister>& registers);
std::vector<ReadRange> plan_table_reads(const DeviceMap& map, RegisterKind table);
std::vector<ReadRange> plan_map_reads(const DeviceMap& map);

}  // namespace mb
