/*
 * Turns setting keys and environment texts into typed values, and a notation back into its key.
 * Unknown text gives none or a default instead of an error.
 */
#include "store/settings.hpp"

namespace mb::ui {

std::optional<AddressNotation> notation_of_key(std::string_view key) {
  if (key == "0") return AddressNotation::Protocol;
  if (key == "1") return AddressNotation::OneBased;
  if (key == "x") return AddressNotation::Modicon;
  return std::nullopt;
}

std::optional<std::uint64_t> strict_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `value` neither passes `max` nor wraps. With `max` 255, "256"
    // arrives at value 25 and digit 6, and 25 > (255 - 6) / 10 = 24 refuses it, while "255"
    // passes. `max` must be at least 9, or the subtraction wraps.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

DeviceFixtures read_device_fixtures(const korv::EnvLookup& env) {
  DeviceFixtures f;
  if (auto view = env("MB_UI_DEVICE_VIEW")) {
    if (*view == "chart") f.pane = DevicePane::Chart;
    if (*view == "traffic") f.pane = DevicePane::Traffic;
    if (*view == "block") f.pane = DevicePane::Block;
  }
  if (auto sel = env("MB_UI_DEVICE_SEL")) f.selection = strict_unsigned(*sel, UINT64_MAX);
  // A number above 255 is refused rather than truncated, so "300" gives 0.
  if (auto write = env("MB_UI_DEVICE_WRITE")) f.write = static_cast<std::uint8_t>(strict_unsigned(*write, 255).value_or(0));
  if (auto extra = env("MB_UI_DEVICE_BLOCK_EXTRA")) f.block_extra = *extra == "1";
  return f;
}

std::optional<korv::NotationChoice> notation_choice_of(AddressNotation notation) {
  korv::NotationChoice choice;
  choice.title = "Address notation";
  choice.options = {{"0", "Protocol (0-based)"}, {"1", "1-based"}, {"x", "4xxxx"}};
  // These must stay the keys that `notation_of_key` accepts.
  choice.current = notation == AddressNotation::OneBased ? "1" : notation == AddressNotation::Modicon ? "x" : "0";
  return choice;
}

}  // namespace mb::ui
