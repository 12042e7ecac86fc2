#include "mb/map_diff.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "name_buckets.hpp"

namespace mb {
namespace {

nlohmann::json number(double x) {
  if (!std::isfinite(x)) return nullptr;
  return nlohmann::json(x);  // a float: dumps with a fractional part
}

}  // namespace

nlohmann::json register_json_value(const MapRegister& r) {
  nlohmann::json j = nlohmann::json::object();
  if (r.accepts) j["accepts"] = nlohmann::json::array({number(r.accepts->first), number(r.accepts->second)});
  j["address"] = r.address;
  if (!r.bits.empty()) j["bits"] = r.bits;
  if (!r.enum_labels.empty()) {
    nlohmann::json e = nlohmann::json::object();
    for (const auto& [value, label] : r.enum_labels) e[std::to_string(value)] = label;
    j["enum"] = std::move(e);
  }
  if (r.group) j["group"] = *r.group;
  if (r.invalid_when) j["invalid_when"] = {{"address", r.invalid_when->address}, {"bit", r.invalid_when->bit}};
  if (r.kind != RegisterKind::Holding) j["kind"] = std::string(kind_keyword(r.kind));
  if (!r.label.empty()) j["label"] = r.label;
  if (r.max) j["max"] = number(*r.max);
  if (r.min) j["min"] = number(*r.min);
  j["name"] = r.name;
  if (r.note) j["note"] = *r.note;
  if (r.offset != 0.0) j["offset"] = number(r.offset);
  if (r.order != WordOrder::ABCD) j["order"] = std::string(word_order_text(r.order));
  if (r.scale.multiplier() != 1.0) j["scale"] = {{std::string(r.scale.keyword()), number(r.scale.factor)}};
  if (!r.sentinel.empty()) j["sentinel"] = r.sentinel;
  if (r.step) j["step"] = number(*r.step);
  j["type"] = r.type.text();
  if (!r.unit.empty()) j["unit"] = r.unit;
  if (r.writable) j["writable"] = true;
  return j;
}

namespace {

// JSON equality with integers and floats kept apart.
bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  const bool a_float = a.is_number_float();
  const bool b_float = b.is_number_float();
  if (a.is_number() || b.is_number()) {
    if (!a.is_number() || !b.is_number() || a_float != b_float) return false;
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !same_json(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

std::string compact(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::vector<DeviceMapChange> diff_device_maps(const DeviceMap& old_map, const DeviceMap& new_map) {
  std::vector<DeviceMapChange> out;
  auto field = [&](const char* name, std::string a, std::string b) {
    if (a != b) out.push_back(FieldChanged{name, std::move(a), std::move(b)});
  };
  field("schema", std::to_string(old_map.schema), std::to_string(new_map.schema));
  field("title", old_map.title, new_map.title);
  field("category", old_map.category, new_map.category);
  field("address_base", std::to_string(old_map.address_base), std::to_string(new_map.address_base));
  field("max_per_read", std::to_string(old_map.max_per_read), std::to_string(new_map.max_per_read));
  field("note", old_map.note.value_or(""), new_map.note.value_or(""));

  // Registers paired by name: a new register pairs with the first old one of its name; an
  // old one is kept when any new one has its name.
  const auto& olds = old_map.registers;
  const auto& news = new_map.registers;
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> old_of_new(news.size(), none);
  std::vector<bool> old_kept(olds.size(), false);
  {
    const std::hash<std::string_view> hash;
    const auto hashes = [&hash](const std::vector<MapRegister>& regs) {
      std::vector<detail::NameHash> out(regs.size());
      for (std::size_t k = 0; k < regs.size(); ++k)
        out[k] = detail::NameHash(hash(regs[k].name), static_cast<std::uint32_t>(k), regs[k].name);
      return out;
    };
    detail::pair_names(
        hashes(olds), [&olds](std::uint32_t k) -> std::string_view { return olds[k].name; }, hashes(news),
        [&news](std::uint32_t k) -> std::string_view { return news[k].name; }, old_of_new, old_kept);
  }
  auto find_old = [&](std::size_t new_index) -> const MapRegister* {
    return old_of_new[new_index] == none ? nullptr : &olds[old_of_new[new_index]];
  };
  for (std::size_t k = 0; k < news.size(); ++k) {
    const MapRegister& n = news[k];
    const MapRegister* o = find_old(k);
    if (!o) {
      out.push_back(RegisterAdded{n});
      continue;
    }
    if (*o == n) continue;
    const nlohmann::json a = register_json_value(*o);
    const nlohmann::json b = register_json_value(n);
    std::set<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) keys.insert(it.key());
    for (auto it = b.begin(); it != b.end(); ++it) keys.insert(it.key());
    for (const auto& key : keys) {
      const auto ia = a.find(key);
      const auto ib = b.find(key);
      const bool has_a = ia != a.end();
      const bool has_b = ib != b.end();
      if (has_a && has_b && same_json(*ia, *ib)) continue;
      out.push_back(RegisterFieldChanged{n.name, key, has_a ? compact(*ia) : std::string(),
                                         has_b ? compact(*ib) : std::string()});
    }
  }
  for (std::size_t k = 0; k < olds.size(); ++k) {
    if (!old_kept[k]) out.push_back(RegisterRemoved{olds[k]});
  }
  return out;
}

}  // namespace mb
