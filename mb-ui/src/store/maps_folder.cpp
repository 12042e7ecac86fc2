#include "store/maps_folder.hpp"

#include <algorithm>

#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "mb/map_json.hpp"

namespace mb::ui {

MapsIndex read_maps_index(const std::filesystem::path& folder) {
  MapsIndex index;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return index;
  std::vector<std::string> names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.size() >= 5 && name.ends_with(".json") && korv::text::is_valid_utf8(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  for (auto& name : names) {
    MapEntry entry;
    auto text = korv::read_whole_file(folder / name);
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
    index.emplace(std::move(name), std::move(entry));
  }
  return index;
}

void load_maps_folder(ModbusStore& store) {
  store.maps.clear();
  store.maps = read_maps_index(store.maps_dir);
}

}  // namespace mb::ui
