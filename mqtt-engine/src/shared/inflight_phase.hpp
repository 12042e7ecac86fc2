#pragma once
// Where an outgoing QoS 1 or 2 PUBLISH stands in its acknowledgement flow, for the client
// session and the bench broker alike.
#include <cstdint>

namespace mqtt::engine {

enum class InflightPhase : std::uint8_t { AwaitingPuback = 0, AwaitingPubrec = 1, AwaitingPubcomp = 2 };

}  // namespace mqtt::engine
