/*
 * Plans which address ranges to read so that the registers of a device map are covered. Registers
 * are filtered by table and ordered by address, neighbours merge into one span while the gap and
 * the read limit allow, and each span is emitted in pieces no longer than the limit.
 */
#include "mb/plan.hpp"

#include <algorithm>

#include "address_order.hpp"
#include "mb/value.hpp"

namespace mb {

// The pointers refer into registers, so they hold only while that vector lives and is not
// reallocated.
std::vector<const MapRegister*> registers_of_table(const std::vector<MapRegister>& registers, RegisterKind table) {
  std::vector<const MapRegister*> out;
  for (const auto& r : registers) {
    if (r.kind == table) out.push_back(&r);
  }
  detail::order_by_address(out, [](const MapRegister* r) { return r->address; });
  return out;
}

std::vector<RegisterKind> map_tables(const std::vector<MapRegister>& registers) {
  std::vector<RegisterKind> out;
  for (RegisterKind t : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Holding, RegisterKind::Input}) {
    if (std::any_of(registers.begin(), registers.end(), [t](const MapRegister& r) { return r.kind == t; })) {
      out.push_back(t);
    }
  }
  return out;
}

std::vector<ReadRange> plan_table_reads(const DeviceMap& map, RegisterKind table) {
  // The lower bound of 1 keeps emit moving: with 0 its s would not advance.
  const std::uint32_t limit = std::clamp<std::uint32_t>(map.max_per_read, 1, max_units_per_read);
  std::vector<ReadRange> out;
  auto emit = [&](std::uint32_t s, std::uint32_t e) {
    while (s < e) {
      const std::uint32_t n = std::min(limit, e - s);
      out.push_back(ReadRange{static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(n), table});
      s += n;
    }
  };
  bool open = false;
  std::uint32_t s = 0;
  std::uint32_t e = 0;
  for (const MapRegister* r : registers_of_table(map.registers, table)) {
    const std::uint32_t start = r->address;
    const std::uint32_t end = std::min<std::uint32_t>(start + register_width(*r), 65536);
    if (open) {
      // Overlapping registers count as gap 0. With limit 10 and open span 0..4 (end excluded), a
      // register at 5..7 leaves gap 1 and total length 7, so it joins if max_bridged_hole is at
      // least 1.
      const std::uint32_t gap = start > e ? start - e : 0;
      if (gap <= max_bridged_hole && std::max(e, end) - s <= limit) {
        // A wide register may reach past a later, narrower one, so the end must not shrink.
        e = std::max(e, end);
        continue;
      }
      emit(s, e);
    }
    open = true;
    s = start;
    e = end;
  }
  if (open) emit(s, e);
  return out;
}

std::vector<ReadRange> plan_map_reads(const DeviceMap& map) {
  std::vector<ReadRange> out;
  for (RegisterKind t : map_tables(map.registers)) {
    auto reads = plan_table_reads(map, t);
    out.insert(out.end(), reads.begin(), reads.end());
  }
  return out;
}

}  // namespace mb
