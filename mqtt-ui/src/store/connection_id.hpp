#pragma once
// A free connection id derived from a display name.
#include <span>
#include <string>
#include <string_view>

#include "store/profile.hpp"

namespace mqtt::ui {

// The name with ASCII letters lower-cased, digits kept and every other character (a multi-byte
// one counting once) made "-", runs of "-" collapsed and edge dashes dropped; "broker" when
// nothing is left. Then "-2", "-3" … until neither a saved profile nor `in_use` has it
// (compared byte for byte).
std::string unique_connection_id(std::span<const MqttProfile> profiles, std::string_view name,
                                 std::span<const std::string> in_use);

}  // namespace mqtt::ui
