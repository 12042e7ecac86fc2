/*
 * Converts the settings to JSON text and back. Writing assembles the fixed layout by hand; reading
 * parses a tree and then takes the members by their position in the key table. Both directions go
 * through `notation_keys`, so the enum's values must follow that table's order.
 */
#include "store/settings_json.hpp"

#include <charconv>
#include <cmath>

#include "korv/json/record.hpp"
#include "korv/json/string.hpp"
#include "store/profile_json.hpp"

namespace mb::ui {
namespace {

namespace json = korv::json;

// The positions are the indexes 0, 1 and 2 given to `or_default` below; reorder both together.
constexpr std::array<std::string_view, 3> settings_keys = {"notation", "polling", "inspector_width"};

// The shortest text that reads back to the same float, always with a decimal or an exponent.
std::string width_text(float width) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(width)) width = default_inspector_width;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, width);
  std::string out(buf, ec == std::errc() ? end : buf);
  // 380 is printed as "380" and becomes "380.0"; "1e+20" already has its exponent and stays.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string settings_json_text(const ModbusSettings& s) {
  std::string out = "{\n  \"notation\": ";
  // The modulo keeps an out-of-range enum value inside the table: 3 is written as "protocol".
  korv::append_json_string(out, notation_keys[static_cast<std::size_t>(s.notation) % notation_keys.size()]);
  out += ",\n  \"polling\": ";
  out += s.polling ? "true" : "false";
  out += ",\n  \"inspector_width\": ";
  out += width_text(s.inspector_width);
  out += "\n}";
  return out;
}

std::expected<ModbusSettings, std::string> read_settings_json(std::string_view text) {
  auto tree = json::parse_tree(text, store_parse_options);
  if (!tree) return std::unexpected(tree.error().text(text));
  if (tree->kind != json::Value::Kind::Object) {
    return std::unexpected(json::invalid_type(*tree, "struct ModbusSettings").text(text));
  }
  auto record = json::Record::open(*tree, "struct ModbusSettings", settings_keys);
  json::Fields f(*record);
  ModbusSettings s;
  s.notation = static_cast<AddressNotation>(f.or_default(
      0, std::size_t{0}, [](const json::Value& v) { return json::read_unit_variant(v, notation_keys); }));
  s.polling = f.or_default(1, true, json::read_bool);
  s.inspector_width = f.or_default(2, default_inspector_width, json::read_f32);
  // One check after the last member covers all three reads.
  if (f.error) return std::unexpected(f.error->text(text));
  return s;
}

}  // namespace mb::ui
