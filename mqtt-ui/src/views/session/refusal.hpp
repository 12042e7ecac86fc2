#pragma once
// What a CONNACK refusal or a broker's DISCONNECT means for the person at the keyboard: the
// sentences the session page's banner gives under "Last disconnect … CONNACK 0x87 Not
// authorized", with the Reason String the broker gave.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/engine/records.hpp"

namespace mqtt::ui {

// The refusal's meaning and what to check, one sentence without its full stop; a code no
// table names gives a general sentence.
std::string_view refusal_meaning(std::uint8_t code, bool v5);

// The Reason String of the packet that ended the session last, for a refusing CONNACK or the
// broker's DISCONNECT; none when that packet carried none, or for an end of another kind.
std::optional<std::string> broker_reason_string(const mqtt::engine::MqttSessionRecord& session,
                                                const mqtt::engine::SessionError& end);

}  // namespace mqtt::ui
