#pragma once
// The strip of summary chips under a map's header: its read plan, overlaps, the first check
// findings of each kind with a count of the rest, and a few facts worth knowing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/severity.hpp"
#include "mb/address.hpp"
#include "mb/map.hpp"
#include "mb/plan.hpp"

namespace mb::ui {

struct SummaryChip {
  std::string text;
  // The finding's severity; none for a check passed or a fact, drawn with the success mark.
  std::optional<korv::Severity> severity;
  bool operator==(const SummaryChip&) const = default;
};

// How many findings of one kind the strip shows before a chip counts the rest.
inline constexpr std::size_t findings_shown_per_kind = 5;

// Items of its table a register covers: 1 for bits, else the words of its type.
std::uint32_t register_width(const MapRegister& reg);

// The chips of the map; the read plan and its gaps as `polled` gives them when a device is
// polled by the map with other reads than the map plans (a block it refused, split), else as
// the map plans them.
std::vector<SummaryChip> map_summary_chips(const DeviceMap& map, AddressNotation notation,
                                           const std::vector<ReadRange>& polled = {});

}  // namespace mb::ui
