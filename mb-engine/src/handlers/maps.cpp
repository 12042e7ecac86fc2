// Map commands: the map cache, a map read again, and a new maps folder.
#include "handlers/handlers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mb/map_file_name.hpp"
#include "mb/map_json.hpp"
#include "engine_state.hpp"

namespace mb::engine {

MapOutcome load_map(ModbusEngine& e, const std::string& name) {
  if (auto it = e.map_cache.find(name); it != e.map_cache.end()) return it->second;
  MapOutcome outcome;
  if (!mb::is_map_file_name(name)) {
    outcome = "\"" + name + "\" is not a map file name";
  } else {
    auto path = e.maps_folder / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      outcome = path.string() + ": " + std::strerror(errno);
    } else {
      std::ostringstream ss;
      ss << in.rdbuf();
      if (in.bad()) {
        outcome = path.string() + ": " + std::strerror(errno);
      } else {
        auto parsed = read_device_map_json(ss.str());
        if (parsed)
          outcome = std::make_shared<const DeviceMap>(std::move(*parsed));
        else
          outcome = name + ": " + parsed.error().text();
      }
    }
  }
  e.map_cache[name] = outcome;
  return outcome;
}

std::shared_ptr<const DeviceMap> map_of(const MapOutcome& o) {
  if (auto* m = std::get_if<std::shared_ptr<const DeviceMap>>(&o)) return *m;
  return nullptr;
}
std::optional<std::string> error_of(const MapOutcome& o) {
  if (auto* s = std::get_if<std::string>(&o)) return *s;
  return std::nullopt;
}

namespace {

void reload_map(ModbusEngine& e, const std::string& name) {
  e.map_cache.erase(name);
  auto outcome = load_map(e, name);
  for (auto& s : e.slots) {
    bool uses = std::any_of(s.profile.devices.begin(), s.profile.devices.end(),
                            [&](auto& d) { return d.map_file == name; });
    if (uses && s.sender) s.sender->send(msg::MapReloaded{name, map_of(outcome)});
  }
  e.shared->publish([&](SharedModel& m) {
    for (auto& c : m.connections)
      for (std::size_t i = 0; i < c.devices.size(); ++i) {
        auto& d = c.devices[i];
        if (d.map_file != name) continue;
        DeviceProfile dp;
        dp.name = d.name;
        dp.map_file = d.map_file;
        dp.enabled = d.enabled;
        dp.unit = d.unit;
        d = new_device_entry(dp, d.interval_ms, map_of(outcome), error_of(outcome));
      }
  });
}

}  // namespace

void handle(ModbusEngine& e, cmd::ReloadMap& c) { reload_map(e, c.map_file); }

void handle(ModbusEngine& e, cmd::SetMapsFolder& c) {
  e.maps_folder = c.folder;
  e.map_cache.clear();
  std::vector<std::string> names;
  for (auto& s : e.slots)
    for (auto& d : s.profile.devices) names.push_back(d.map_file);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (auto& n : names) reload_map(e, n);
}

}  // namespace mb::engine
