#pragma once
// The ranges a connection's advanced settings are brought into, with one note per change.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/profile.hpp"

namespace opc {

// Replaces `value` by the nearest bound when outside [lowest, highest] and appends
// "{label} {old}{sep}{unit} is outside {lowest} to {highest}{sep}{unit}; {new}{sep}{unit} is used".
void clamp_profile_limit(std::vector<std::string>& notes, std::string_view label, std::string_view unit,
                         std::uint32_t& value, std::uint32_t lowest, std::uint32_t highest);

// Every range in order, the lifetime rule after the keep-alive count and the reconnect-order
// rule after both pauses. Locale ids are passed on unchanged. Returns the notes.
std::vector<std::string> normalise_advanced_settings(AdvancedSettings& settings);

}  // namespace opc
