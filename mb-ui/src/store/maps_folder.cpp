#include "store/maps_folder.hpp"

#include <algorithm>

#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "mb/map_json.hpp"

namespace mb::ui {

namespace {

// The names of the folder's map files in byte order; none when it cannot be listed.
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

MapEntry read_map_entry(const std::filesystem::path& path) {
  MapEntry entry;
  auto text = korv::read_whole_file(path);
  if (!text) {
    // The read error names the path; the entry keeps the system's words only.
    const auto& message = text.error();
    const auto colon = message.rfind(": ");
    entry.error = colon == std::string::npos ? message : message.substr(colon + 2);
  } else if (auto map = read_device_map_json(*text)) {
    entry.map = std::make_shared<const DeviceMap>(std::move(*map));
  } else {
    entry.error = map.error().text();
  }
  return entry;
}

}  // namespace

MapsIndex read_maps_index(const std::filesystem::path& folder) {
  MapsIndex index;
  for (auto& name : map_file_names(folder)) {
    MapEntry entry = read_map_entry(folder / name);
    index.emplace(std::move(name), std::move(entry));
  }
  return index;
}

bool add_new_maps(ModbusStore& store) {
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
