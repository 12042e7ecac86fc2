#pragma once
// The six device maps of typical field devices that a first run writes into the maps folder.
#include <string>
#include <utility>
#include <vector>

#include "mb/map.hpp"

namespace mb {

// (file name, map) in their fixed order; newly built on every call.
std::vector<std::pair<std::string, DeviceMap>> builtin_samples();
DeviceMap cold_room_controller_map();

}  // namespace mb
