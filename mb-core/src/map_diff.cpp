/*
 * Compares two device maps and lists what changed from the old one to the new one. The map's own
 * fields are compared first, as text; registers are then paired by name and reported as added,
 * changed field by field, or removed. Field changes are found by turning both registers into JSON
 * and comparing the values under each key. The list follows the order of the new map, with
 * removals at the end in the order of the old one.
 */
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
#include "register_fields.hpp"

namespace mb {
namespace {

// A register's JSON value, built as the fields are written.
class JsonValue final : public detail::JsonSink {
 public:
  nlohmann::json value;

  void begin_object() override { open(nlohmann::json::object()); }
  // The key waits here until the next value, object or array takes it in slot().
  void key(std::string_view key) override { key_ = key; }
  void end_object() override { open_.pop_back(); }
  void begin_array() override { open(nlohmann::json::array()); }
  void end_array() override { open_.pop_back(); }
  void integer(std::int64_t v) override { slot() = v; }
  void number(double v) override {
    // A float: dumps with a fractional part.
    if (std::isfinite(v)) {
      slot() = v;
    } else {
      slot() = nullptr;
    }
  }
  void string(std::string_view v) override { slot() = std::string(v); }
  void boolean(bool v) override { slot() = v; }
  void null() override { slot() = nullptr; }

 private:
  // These point into the value tree. They stay good because a container gains members only while
  // it is the innermost open one, so nothing moves an element that is still open.
  std::vector<nlohmann::json*> open_;  // the open objects and arrays, innermost last
  std::string key_;

  // Where the next value goes: the open array's next element or the open object's pending key.
  nlohmann::json& slot() {
    if (open_.empty()) return value;
    nlohmann::json& into = *open_.back();
    if (into.is_array()) {
      into.push_back(nullptr);
      return into.back();
    }
    // Members come in key order: each goes at the end.
    auto& members = into.get_ref<nlohmann::json::object_t&>();
    // The end position is a hint for speed. The map keeps its keys sorted even if one arrives out
    // of order.
    return members.emplace_hint(members.end(), std::move(key_), nullptr)->second;
  }

  void open(nlohmann::json empty) {
    // The slot is made in the parent first and filled in place, so the address kept is the one
    // inside the tree and not that of the argument.
    nlohmann::json& at = slot();
    at = std::move(empty);
    open_.push_back(&at);
  }
};

}  // namespace

nlohmann::json register_json_value(const MapRegister& r) {
  JsonValue out;
  // Key order is what lets slot() append each member at the end.
  detail::write_register(r, out, detail::FieldOrder::Key);
  return std::move(out.value);
}

namespace {

// JSON equality with integers and floats kept apart.
bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  const bool a_float = a.is_number_float();
  const bool b_float = b.is_number_float();
  // The library's own comparison finds 1 and 1.0 equal; here they differ, at any depth, because
  // arrays and objects are walked by this function. Numbers are handled before the type check
  // below, since signed and unsigned integers have different types but may hold the same value.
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
    // Keys are unique within an object, so equal sizes and each key of one found in the other mean
    // the key sets are the same.
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !same_json(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

std::string compact(const nlohmann::json& j) {
  // Writes one line without spaces, and replaces invalid UTF-8 where the default would throw.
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
  // A missing note and an empty one compare as equal, so going from one to the other gives no
  // entry.
  field("note", old_map.note.value_or(""), new_map.note.value_or(""));

  // Registers paired by name: a new register pairs with the first old one of its name; an
  // old one is kept when any new one has its name.
  const auto& olds = old_map.registers;
  const auto& news = new_map.registers;
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> old_of_new(news.size(), none);
  // Names may repeat. If both maps hold two registers named a, both new ones are compared with the
  // first old one, and neither old one is reported as removed.
  std::vector<bool> old_kept(olds.size(), false);
  {
    // Both sides must be hashed the same way, or equal names would not meet.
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
    // Equal registers skip the JSON work.
    if (*o == n) continue;
    const nlohmann::json a = register_json_value(*o);
    const nlohmann::json b = register_json_value(n);
    // The union of both key sets, sorted, so a field present on one side alone is also reported
    // and the entries come in key order.
    std::set<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) keys.insert(it.key());
    for (auto it = b.begin(); it != b.end(); ++it) keys.insert(it.key());
    for (const auto& key : keys) {
      const auto ia = a.find(key);
      const auto ib = b.find(key);
      const bool has_a = ia != a.end();
      const bool has_b = ib != b.end();
      if (has_a && has_b && same_json(*ia, *ib)) continue;
      // An empty string marks a key that is absent on that side. It cannot be mistaken for a
      // value, since empty text is written as two quotes and null as the word null.
      out.push_back(RegisterFieldChanged{n.name, key, has_a ? compact(*ia) : std::string(),
                                         has_b ? compact(*ib) : std::string()});
    }
  }
  // Runs after the new registers are done, so removals close the list.
  for (std::size_t k = 0; k < olds.size(); ++k) {
    if (!old_kept[k]) out.push_back(RegisterRemoved{olds[k]});
  }
  return out;
}

}  // namespace mb
