#include <cmath>
#include <fmt/format.h>

#include "mb/map_json.hpp"
#include "number_text.hpp"

namespace mb {
namespace {

std::string number(double x) { return std::isfinite(x) ? detail::json_float(x) : std::string("null"); }

class Members {
 public:
  void add(std::string_view key, std::string value) {
    if (!text_.empty()) text_ += ", ";
    text_ += json_string_literal(key);
    text_ += ": ";
    text_ += value;
  }
  std::string object() const { return "{ " + text_ + " }"; }

 private:
  std::string text_;
};

std::string register_line(const MapRegister& r) {
  Members m;
  m.add("address", std::to_string(r.address));
  m.add("name", json_string_literal(r.name));
  if (!r.label.empty()) m.add("label", json_string_literal(r.label));
  if (r.kind != RegisterKind::Holding) m.add("kind", json_string_literal(kind_keyword(r.kind)));
  m.add("type", json_string_literal(r.type.text()));
  if (r.order != WordOrder::ABCD) m.add("order", json_string_literal(word_order_text(r.order)));
  if (r.scale.multiplier() != 1.0) {
    Members s;
    s.add(r.scale.keyword(), number(r.scale.factor));
    m.add("scale", s.object());
  }
  if (r.offset != 0.0) m.add("offset", number(r.offset));
  if (!r.unit.empty()) m.add("unit", json_string_literal(r.unit));
  if (r.writable) m.add("writable", "true");
  if (r.min) m.add("min", number(*r.min));
  if (r.max) m.add("max", number(*r.max));
  if (r.step) m.add("step", number(*r.step));
  if (r.accepts) m.add("accepts", "[" + number(r.accepts->first) + ", " + number(r.accepts->second) + "]");
  if (!r.bits.empty()) {
    std::string a = "[";
    for (std::size_t i = 0; i < r.bits.size(); ++i) {
      if (i) a += ", ";
      a += json_string_literal(r.bits[i]);
    }
    m.add("bits", a + "]");
  }
  if (!r.enum_labels.empty()) {
    Members e;
    for (const auto& [value, label] : r.enum_labels) e.add(std::to_string(value), json_string_literal(label));
    m.add("enum", e.object());
  }
  if (!r.sentinel.empty()) {
    std::string a = "[";
    for (std::size_t i = 0; i < r.sentinel.size(); ++i) {
      if (i) a += ", ";
      a += std::to_string(r.sentinel[i]);
    }
    m.add("sentinel", a + "]");
  }
  if (r.invalid_when) {
    Members w;
    w.add("address", std::to_string(r.invalid_when->address));
    w.add("bit", std::to_string(r.invalid_when->bit));
    m.add("invalid_when", w.object());
  }
  if (r.group) m.add("group", json_string_literal(*r.group));
  if (r.note) m.add("note", json_string_literal(*r.note));
  return m.object();
}

}  // namespace

std::string write_device_map_json(const DeviceMap& map) {
  std::vector<std::string> members;
  members.push_back("\"schema\": " + std::to_string(map.schema));
  members.push_back("\"title\": " + json_string_literal(map.title));
  if (!map.category.empty()) members.push_back("\"category\": " + json_string_literal(map.category));
  members.push_back("\"address_base\": " + std::to_string(map.address_base));
  if (map.max_per_read != 64) members.push_back("\"max_per_read\": " + std::to_string(map.max_per_read));
  if (map.note) members.push_back("\"note\": " + json_string_literal(*map.note));
  std::string regs = "\"registers\": [";
  if (map.registers.empty()) {
    regs += "]";
  } else {
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
      regs += i ? ",\n    " : "\n    ";
      regs += register_line(map.registers[i]);
    }
    regs += "\n  ]";
  }
  members.push_back(std::move(regs));
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  ";
    out += members[i];
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out += "}\n";
  return out;
}

std::string MapError::text() const {
  if (kind == Kind::SchemaTooNew) {
    return fmt::format("map schema {} is newer than this version understands ({})", schema, MAP_SCHEMA);
  }
  return "map JSON: " + message;
}

}  // namespace mb
