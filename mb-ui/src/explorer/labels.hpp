#pragma once
// The short texts and tests the explorer, the status bar and the notices share: a link's
// summary, an interval in seconds, the device search and the address tool's connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "mb/map.hpp"
#include "explorer/rows.hpp"

namespace mb::ui {

// "RTU · 9600 8E1", "RTU over TCP · host:port", "TCP · host:port", "Simulator · RTU + TCP",
// or "Simulator · TCP" for a simulator without its RTU side.
std::string link_summary(const SidebarNode& node, bool serving_rtu);
// Milliseconds as the shortest decimal of seconds: 1, 0.5, 0.25, 2.5.
std::string seconds_text(std::uint32_t ms);
// Whether the device's name or map file, lower-cased, holds the text, or the text ("unit 3",
// "3", "+3") names its unit; an empty text matches.
bool device_matches(const SidebarDevice& device, std::string_view search);
// The connection the address tool reads through: the given id, else the active tab's saved
// connection unless it is a simulator, else the first saved connection that is not one.
std::optional<std::string> resolve_address_connection(std::optional<std::string_view> explicit_id,
                                                      const std::vector<engine::ConnectionProfile>& profiles,
                                                      const std::optional<korv::TabRef>& active_tab);

// The register of a Modbus address in the map: the first input or holding register there, else
// the first coil or discrete input; none when no register has it.
const MapRegister* register_at(const DeviceMap& map, std::uint16_t address);
// Appends the register's address in the notation, and for a value of more than one word an en
// dash and its last word's address: 40001–40002.
void push_register_address(std::string& out, const MapRegister& reg, AddressNotation notation);
// The device's name as a tag prefix: "Cold room 2" gives "cold_room_2".
std::string device_slug(std::string_view name);

}  // namespace mb::ui
