// Map commands: the map cache, a map read again, and a new maps folder.
#include "handlers/handlers.hpp"

#include <algorithm>

#include "korv/read_file.hpp"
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
    // Read the way every configuration file is: a named pipe or a device put in the maps
    // folder is refused, not waited on, so the engine thread never hangs on a file.
    auto text = korv::read_whole_file(e.maps_folder / name);
    if (!text) {
      outcome = std::move(text.error());
    } else {
      auto parsed = read_device_map_json(*text);
      if (parsed)
        outcome = std::make_shared<const DeviceMap>(std::move(*parsed));
      else
        outcome = name + ": " + parsed.error().text();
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
        if (c.profile.transport.kind != TransportProfile::Kind::Simulator) {
          DevicePoll plan;
          build_poll_plan(plan, d.map, c.profile.max_per_read);
          d.read_plan = plan_ranges(plan);
        }
      }
  });
  // The tasks take the map after the entries are made afresh, so that the plan a task
  // publishes is not replaced by an empty one.
  for (auto& s : e.slots) {
    bool uses = std::any_of(s.profile.devices.begin(), s.profile.devices.end(),
                            [&](auto& d) { return d.map_file == name; });
    if (uses && s.sender) s.sender->send(msg::MapReloaded{name, map_of(outcome)});
  }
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
