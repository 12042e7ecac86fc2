#pragma once
// The Modbus front end's own preferences and their file, settings.json in the Modbus folder.
#include <expected>
#include <string>
#include <string_view>

#include "mb/address.hpp"

namespace mb::ui {

struct ModbusSettings {
  AddressNotation notation = AddressNotation::Protocol;
  bool polling = true;
  float inspector_width = 380.0f;  // points
  bool operator==(const ModbusSettings&) const = default;
};

// The fallback inspector width, also written in place of a width that is not finite.
inline constexpr float default_inspector_width = 380.0f;

// The file text: one member per line in the order notation, polling, inspector_width, the
// width in its shortest form with a decimal ("380.0"), no line feed after the brace.
std::string settings_json_text(const ModbusSettings& settings);
// The settings from an object with any of the three keys (others skipped, missing ones at
// their defaults), or the first fault as "<message> at line L column C".
std::expected<ModbusSettings, std::string> read_settings_json(std::string_view text);

}  // namespace mb::ui
