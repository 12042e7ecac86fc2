#pragma once
// The small values several MQTT pages show or start from: the new-connection form, a date, a
// profile's colour, a certificate's common name, a recording folder's name and the local
// time texts of the recordings list.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/dialog_states.hpp"

namespace mqtt::ui {

// The New connection form in `site`, with the defaults a connection starts from.
MqttConnectionForm new_profile_with_defaults(std::string site);
// "%Y-%m-%d" in local time; empty for an instant the calendar cannot hold.
std::string date_ms(std::int64_t ms);
// `pattern` of strftime in local time; empty for an instant the calendar cannot hold.
std::string local_time_text(std::int64_t ms, const char* pattern);
// Red, green, blue and 255 of "#RRGGBB" (any number of leading "#"); #6E7380 otherwise.
std::array<std::uint8_t, 4> parse_profile_color(std::string_view text);
// The first "CN=" element of a distinguished name, trimmed; the whole text when none.
std::string dn_common_name(std::string_view dn);
// A connection id as a folder name: letters and digits of any script and "_" kept, every
// other character "-".
std::string sanitise_folder_part(std::string_view id);
// "<sanitised id>-%Y%m%d-%H%M%S" in local time.
std::string recording_folder_name(std::string_view id, std::int64_t now_ms);

}  // namespace mqtt::ui
