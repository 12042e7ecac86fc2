#pragma once
// What a CONNACK refusal means for the person at the keyboard: the sentence the session
// page's banner gives under "Last disconnect … CONNACK 0x87 Not authorized".
#include <cstdint>
#include <string_view>

namespace mqtt::ui {

// The refusal's meaning and what to check, one sentence without its full stop; a code no
// table names gives a general sentence.
std::string_view refusal_meaning(std::uint8_t code, bool v5);

}  // namespace mqtt::ui
