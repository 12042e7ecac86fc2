#pragma once
// What a connected client's packets do to the broker: publications with their aliases and
// acknowledgements, the broker's outgoing QoS flows, subscriptions, PINGREQ and DISCONNECT.
#include <cstdint>
#include <string>

#include "mqtt/packet.hpp"
#include "sim/broker/state.hpp"

namespace mqtt::engine::sim {

enum class PacketOutcome : std::uint8_t { Continue, EndWithoutWill, EndWithWill };

PacketOutcome handle_client_packet(BrokerState& state, const std::string& client_id, std::uint64_t serial,
                                   MqttPacket packet);

// With the state lock held: does any stored subscription match the topic?
bool has_matching_subscription(const BrokerState& state, std::string_view topic);

PacketOutcome handle_subscribe(BrokerState& state, const std::string& client_id, const Subscribe& subscribe);
PacketOutcome handle_unsubscribe(BrokerState& state, const std::string& client_id, const Unsubscribe& unsubscribe);

}  // namespace mqtt::engine::sim
