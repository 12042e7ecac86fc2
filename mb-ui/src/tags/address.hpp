#pragma once
// Tags on Modbus registers: the label of a tag's address, the registers a tag can point at, a
// typed address read back, and the action that opens the address tool.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "store/store.hpp"

namespace mb::ui {

// "unit 10 · 40001 temp_room" when the connection's device has a register there, else the unit
// and the holding-register address alone; empty for a tag on another protocol.
std::string tag_address_label(const ModbusStore& store, AddressNotation notation, const korv::Tag& tag);
// One draft per mapped register of the connection's devices, named "<device slug>.<register>".
std::vector<korv::TagDraft> tag_address_choices(const ModbusStore& store, AddressNotation notation,
                                                std::string_view connection);
// "unit 10 · 12", "10 temp_room" and the like read back against the connection's devices and
// maps; the sentence that says what is wrong otherwise.
std::expected<korv::TagAddress, std::string> parse_tag_address(const ModbusStore& store, AddressNotation notation,
                                                              std::string_view connection, std::string_view text);
// "Read or write a Modbus address…", which opens the address tool.
std::optional<korv::Action> address_tool_action();

}  // namespace mb::ui
