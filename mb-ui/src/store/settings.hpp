#pragma once
// The Modbus front end's settings beyond their file: the notation keys of set_notation, the
// shell's address-notation choice and the developer variables that preset a device tab.
#include <cstdint>
#include <optional>
#include <string_view>

#include "korv/config_dir.hpp"
#include "korv/records.hpp"
#include "store/settings_json.hpp"

namespace mb::ui {

// The notation of a set_notation key: "0", "1" or "x" exactly; none for anything else.
std::optional<AddressNotation> notation_of_key(std::string_view key);
// The shell's "Address notation" choice with its three keys, the given one current.
std::optional<korv::NotationChoice> notation_choice_of(AddressNotation notation);

// A decimal read strictly: an optional leading "+", then digits only, at most `max`.
std::optional<std::uint64_t> strict_unsigned(std::string_view text, std::uint64_t max);

enum class DevicePane : std::uint8_t { Registers = 0, Chart = 1, Traffic = 2, Block = 3 };

// MB_UI_DEVICE_VIEW ("chart", "traffic", "block"; else the tables), MB_UI_DEVICE_SEL (64-bit),
// MB_UI_DEVICE_WRITE (0..255, else 0) and MB_UI_DEVICE_BLOCK_EXTRA (exactly "1").
struct DeviceFixtures {
  DevicePane pane = DevicePane::Registers;
  std::optional<std::uint64_t> selection;
  std::uint8_t write = 0;
  bool block_extra = false;
  bool operator==(const DeviceFixtures&) const = default;
};
DeviceFixtures read_device_fixtures(const korv::EnvLookup& env);

}  // namespace mb::ui
