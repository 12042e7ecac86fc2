#pragma once
// The strip of summary chips under a map's header: its read plan, overlaps, every check
// finding and a few facts worth knowing.
#include <cstdint>
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/map.hpp"

namespace mb::ui {

enum class ChipTone : std::uint8_t { Ok = 0, Info = 1, Warning = 2, Error = 3 };

struct SummaryChip {
  std::string text;
  ChipTone tone = ChipTone::Ok;
  bool operator==(const SummaryChip&) const = default;
};

// Items of its table a register covers: 1 for bits, else the words of its type.
std::uint32_t register_width(const MapRegister& reg);

std::vector<SummaryChip> map_summary_chips(const DeviceMap& map, AddressNotation notation);

}  // namespace mb::ui
