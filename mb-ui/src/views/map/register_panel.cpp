/*
 * Turns connections and a single register into the texts of a side panel. `map_used_by` walks the
 * connections and keeps one line for each pair of profile id and unit that uses the map.
 * `register_panel_rows` builds pairs of key and text, and `register_panel_colour` picks a colour
 * from the key alone, so the key strings link the two and have to match. Nothing is kept between
 * calls.
 */
#include "views/map/register_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "korv/text/shortest_decimal.hpp"
#include "views/map/diff_lines.hpp"
#include "views/map/table_cells.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

constexpr std::string_view dash = "\u2014";

std::string_view order_description(WordOrder order) {
  switch (order) {
    case WordOrder::ABCD: return "big endian, high word first";
    case WordOrder::CDAB: return "word swap, low word first";
    case WordOrder::BADC: return "byte swap inside each word";
    case WordOrder::DCBA: return "little endian, fully reversed";
  }
  return "";
}

template <class T>
std::string joined(const T& items, auto&& text) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += text(item);
  }
  return out;
}

}  // namespace

// Lines follow the order of the connections. Within one, the simulator check runs before the
// devices, so if a simulator serves unit 1 and a device of the same profile has unit 1 with this
// map, only the "serves unit 1" line stays.
std::vector<std::string> map_used_by(std::span<const engine::ConnectionState> connections, std::string_view map_file) {
  std::vector<std::string> out;
  // Pairs are compared, not texts, as the two wordings differ for the same unit. The ids are views
  // into `connections`, which outlives the call.
  std::vector<std::pair<std::string_view, std::uint8_t>> seen;
  auto add = [&](std::string_view id, std::uint8_t unit, std::string text) {
    if (std::find(seen.begin(), seen.end(), std::pair{id, unit}) != seen.end()) return;
    seen.emplace_back(id, unit);
    out.push_back(std::move(text));
  };
  for (const auto& c : connections) {
    const auto& profile = c.profile;
    const auto& t = profile.transport;
    if (t.kind == engine::TransportProfile::Kind::Simulator && t.map_file == map_file)
      add(profile.id, t.unit, fmt::format("{} \u00B7 serves unit {}", profile.id, t.unit));
    for (const auto& d : profile.devices)
      if (d.map_file == map_file) add(profile.id, d.unit, fmt::format("{} \u00B7 unit {}", profile.id, d.unit));
  }
  return out;
}

std::string used_by_subtitle(std::size_t count) { return fmt::format("{} device{}", count, count == 1 ? "" : "s"); }

int range_decimals(const Scale& scale) { return scale_decimals(scale.multiplier()); }

std::vector<RegisterPanelRow> register_panel_rows(const MapRegister& reg, AddressNotation notation) {
  std::vector<RegisterPanelRow> rows;
  // The row keeps the key as a view, so pass string literals; the text is moved in.
  auto add = [&](std::string_view key, std::string text) { rows.push_back({key, std::move(text)}); };
  std::string address;
  register_address_text(reg, notation, address);
  add("address", std::move(address));
  add("name", reg.name);
  if (!reg.label.empty()) add("label", reg.label);
  add("kind", std::string(kind_keyword(reg.kind)));
  add("type", reg.type.text());
  // The same test as the table's order cell, which shows a dash where this row is left out.
  if (word_order_matters(reg))
    add("order", fmt::format("{} \u00B7 {}", word_order_text(reg.order), order_description(reg.order)));
  add("scale", reg.scale.text());
  if (reg.offset != 0) add("offset", korv::text::shortest_decimal(reg.offset));
  if (!reg.unit.empty()) add("unit", reg.unit);
  add("access", reg.writable ? "rw" : "r");
  // One bound is enough for the row. Both use the decimals of the scale, one for a factor of 0.1,
  // and a missing bound becomes a dash.
  if (reg.min || reg.max) {
    const int decimals = range_decimals(reg.scale);
    auto bound = [&](const std::optional<double>& v) { return v ? format_decimals(*v, decimals) : std::string(dash); };
    add("range", fmt::format("{} \u2026 {}", bound(reg.min), bound(reg.max)));
  }
  if (reg.step) add("step", korv::text::shortest_decimal(*reg.step));
  if (reg.extras->accepts)
    add("accepts", fmt::format("{} \u2026 {}", korv::text::shortest_decimal(reg.extras->accepts->first), korv::text::shortest_decimal(reg.extras->accepts->second)));
  if (!reg.extras->sentinel.empty()) add("sentinel", joined(reg.extras->sentinel, [](std::int64_t v) { return std::to_string(v); }));
  if (reg.extras->invalid_when)
    add("invalid when", fmt::format("bit {} of {}", reg.extras->invalid_when->bit,
                                    format_register_address(reg.extras->invalid_when->address, reg.kind, notation)));
  if (reg.extras->group) add("group", *reg.extras->group);
  if (!reg.extras->bits.empty()) add("bits", joined(reg.extras->bits, [](const std::string& b) { return b; }));
  if (!reg.extras->enum_labels.empty())
    add("enum", joined(reg.extras->enum_labels, [](const auto& e) { return fmt::format("{} {}", e.first, e.second); }));
  if (reg.extras->note) add("note", *reg.extras->note);
  return rows;
}

// Keys in none of the lists, such as name, bits, enum and invalid when, get the plain text role;
// so would a key renamed only in `register_panel_rows`.
vantry::Role register_panel_colour(std::string_view key) {
  using vantry::Role;
  for (std::string_view k : {"address", "scale", "offset", "range", "step", "accepts", "sentinel"})
    if (key == k) return Role::value2;
  for (std::string_view k : {"kind", "type", "order", "access"})
    if (key == k) return Role::value3;
  for (std::string_view k : {"label", "unit", "group", "note"})
    if (key == k) return Role::value1;
  return Role::text;
}

}  // namespace mb::ui
