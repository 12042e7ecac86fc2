#pragma once
// Reading the maps folder into the store's index of register maps.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace mb::ui {

// Every entry of the folder whose name is valid UTF-8 of at least 5 bytes ending ".json"
// (case-sensitive), in byte order: its map, or the system's read error, "map JSON: <message>"
// or "map schema <n> is newer than this version understands (1)". An unlistable folder gives
// an empty index, silently.
MapsIndex read_maps_index(const std::filesystem::path& folder);
// The names of the folder's map files that read_maps_index reads, in byte order; none when it
// cannot be listed.
std::vector<std::string> map_file_names(const std::filesystem::path& folder);
// One file's entry; with `bytes_read`, how far the reader is in its text is stored there.
// The largest map file that is read, as for every configuration file.
inline constexpr std::uint64_t map_file_size_limit = std::uint64_t{64} << 20;

MapEntry read_map_entry(const std::filesystem::path& path, std::atomic<std::size_t>* bytes_read = nullptr);

// Empties the store's index and fills it from its maps folder.
void load_maps_folder(ModbusStore& store);

// The folder's map files the index does not hold yet (a map copied in while the program runs).
std::vector<std::string> new_map_names(const ModbusStore& store);
// The files the index holds whose stamp moved since they were read: changed on disk, in place or
// by a rename over them. A file gone from the folder, or one a save is writing, is not among them.
std::vector<std::string> changed_map_names(const ModbusStore& store);
// Adds them, leaving the entries it holds as they are; true when one was added. Nothing while
// the store's maps are being read off the GUI thread: that reader adds them.
bool add_new_maps(ModbusStore& store);

}  // namespace mb::ui
