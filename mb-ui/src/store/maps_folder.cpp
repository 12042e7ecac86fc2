#include "store/maps_folder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/read_file.hpp"
#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "mb/map_json.hpp"

namespace mb::ui {

std::vector<std::string> map_file_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.size() >= 5 && name.ends_with(".json") && korv::text::is_valid_utf8(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

MapEntry read_map_entry(const std::filesystem::path& path, std::atomic<std::size_t>* bytes_read) {
  MapEntry entry;
  // Looked at before the read: a write during the read then shows as a change to read again.
  entry.stamp = map_file_stamp(path);
  // A file over the limit is refused by its size, which is told whole and grouped.
  std::error_code ec;
  const std::uint64_t size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  if (!ec && size > map_file_size_limit) {
    entry.too_large = true;
    entry.error = fmt::format("it is {} bytes, over the limit of {} MiB", korv::group_digit_text(std::to_string(size)),
                              map_file_size_limit >> 20);
    return entry;
  }
  auto text = korv::read_whole_file(path);
  if (!text) {
    // The read error names the path; the entry keeps the system's words only.
    const auto& message = text.error();
    const auto colon = message.rfind(": ");
    entry.error = colon == std::string::npos ? message : message.substr(colon + 2);
  } else if (auto map = bytes_read ? read_device_map_json(*text, *bytes_read) : read_device_map_json(*text)) {
    entry.map = std::make_shared<const DeviceMap>(std::move(*map));
  } else {
    entry.error = map.error().text();
  }
  return entry;
}

MapsIndex read_maps_index(const std::filesystem::path& folder) {
  MapsIndex index;
  for (auto& name : map_file_names(folder)) {
    MapEntry entry = read_map_entry(folder / name);
    index.emplace(std::move(name), std::move(entry));
  }
  return index;
}

std::vector<std::string> new_map_names(const ModbusStore& store) {
  std::vector<std::string> names = map_file_names(store.maps_dir);
  std::erase_if(names, [&](const std::string& name) { return store.maps.contains(name); });
  return names;
}

std::vector<std::string> changed_map_names(const ModbusStore& store) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : store.maps) {
    if (!entry.stamp) continue;  // not read from this folder's file
    // The save's own write, taken in when the save ends.
    if (const auto saving = store.maps_saving.find(name); saving != store.maps_saving.end() && !saving->second.expired()) continue;
    const auto now = map_file_stamp(store.maps_dir / name);
    if (now && *now != *entry.stamp) names.push_back(name);
  }
  return names;
}

bool add_new_maps(ModbusStore& store) {
  if (store.maps_read) return false;  // the reader adds them
  bool added = false;
  for (auto& name : map_file_names(store.maps_dir)) {
    if (store.maps.contains(name)) continue;
    MapEntry entry = read_map_entry(store.maps_dir / name);
    store.maps.emplace(std::move(name), std::move(entry));
    added = true;
  }
  return added;
}

void load_maps_folder(ModbusStore& store) {
  store.maps.clear();
  store.maps = read_maps_index(store.maps_dir);
}

}  // namespace mb::ui
