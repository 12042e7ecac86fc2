#pragma once
// The differences between two versions of a device map, register by register by name.
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mb/map.hpp"

namespace mb {

struct FieldChanged {
  std::string field;
  std::string old_text;
  std::string new_text;
  bool operator==(const FieldChanged&) const = default;
};
struct RegisterAdded {
  MapRegister reg;
  bool operator==(const RegisterAdded&) const = default;
};
struct RegisterRemoved {
  MapRegister reg;
  bool operator==(const RegisterRemoved&) const = default;
};
struct RegisterFieldChanged {
  std::string name;
  std::string key;
  std::string old_text;  // compact JSON, empty when the key is absent
  std::string new_text;
  bool operator==(const RegisterFieldChanged&) const = default;
};

using DeviceMapChange = std::variant<FieldChanged, RegisterAdded, RegisterRemoved, RegisterFieldChanged>;

std::vector<DeviceMapChange> diff_device_maps(const DeviceMap& old_map, const DeviceMap& new_map);
// The register's JSON form that the diff compares key by key.
nlohmann::json register_json_value(const MapRegister& reg);

}  // namespace mb
