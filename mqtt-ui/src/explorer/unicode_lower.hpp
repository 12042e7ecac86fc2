#pragma once
// Full Unicode lower-casing of UTF-8 text, as the explorer search and the Browse filter match.
#include <string>
#include <string_view>

namespace mqtt::ui {

// Ill-formed bytes become U+FFFD.
std::string full_lower(std::string_view text);

}  // namespace mqtt::ui
