#pragma once
// The side panel of the map editor's Table tab, as texts: which connections use the map ("Used
// by") and every field of the selected register, each with the colour of its key.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// "{id} · serves unit {u}" for a simulator serving the map, "{id} · unit {u}" for each device
// polling it; a connection and unit pair once, the first kind found kept.
std::vector<std::string> map_used_by(std::span<const engine::ConnectionState> connections, std::string_view map_file);

// "1 device", "3 devices".
std::string used_by_subtitle(std::size_t count);

// The decimals a range is written with: from the effective factor of the scale, 0 for a
// factor of magnitude 1 or more (or not finite), else round(-log10 |f|) kept to 0..4.
int range_decimals(const Scale& scale);

struct RegisterPanelRow {
  std::string_view key;
  std::string text;
  bool operator==(const RegisterPanelRow&) const = default;
};
// The rows that describe the register, in their order, the ones that say nothing left out.
std::vector<RegisterPanelRow> register_panel_rows(const MapRegister& reg, AddressNotation notation);
// The colour role of a row's value, by its key.
vantry::Role register_panel_colour(std::string_view key);

}  // namespace mb::ui
