// The reads a device is polled with, from the engine's published plan or the map's.
#include "views/device/polled_reads.hpp"

namespace mb::ui {

std::vector<ReadRange> polled_table_reads(const engine::DeviceEntry* device, const DeviceMap& map, RegisterKind table) {
  if (!device || device->read_plan.empty()) return plan_table_reads(map, table);
  std::vector<ReadRange> out;
  for (const ReadRange& r : device->read_plan) {
    if (r.table == table) out.push_back(r);
  }
  return out;
}

std::vector<ReadRange> polled_map_reads(const engine::DeviceEntry* device, const DeviceMap& map) {
  if (!device || device->read_plan.empty()) return plan_map_reads(map);
  return device->read_plan;
}

}  // namespace mb::ui
