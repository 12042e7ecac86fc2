#pragma once
// Reading the maps folder into the store's index of register maps.
#include <filesystem>

#include "store/store.hpp"

namespace mb::ui {

// Every entry of the folder whose name is valid UTF-8 of at least 5 bytes ending ".json"
// (case-sensitive), in byte order: its map, or the system's read error, "map JSON: <message>"
// or "map schema <n> is newer than this version understands (1)". An unlistable folder gives
// an empty index, silently.
MapsIndex read_maps_index(const std::filesystem::path& folder);

// Empties the store's index and fills it from its maps folder.
void load_maps_folder(ModbusStore& store);

// Adds the folder's map files the index does not hold yet (a map copied in while the program
// runs), leaving the entries it holds as they are; true when one was added.
bool add_new_maps(ModbusStore& store);

}  // namespace mb::ui
