#pragma once
// The reads a device's table is polled with: the plan the engine publishes (which keeps the
// runs of a block the device refused over unmapped addresses), or the map's own before it has one.
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "mb/plan.hpp"

namespace mb::ui {

// The table's reads in the order the engine sends them; the map's plan without a device or
// before the engine has published one.
std::vector<ReadRange> polled_table_reads(const engine::DeviceEntry* device, const DeviceMap& map, RegisterKind table);
// Every table's reads the same way, in the order the engine sends them.
std::vector<ReadRange> polled_map_reads(const engine::DeviceEntry* device, const DeviceMap& map);

}  // namespace mb::ui
