#pragma once
// The bench broker's address of this run, and a connection pointed at it: the broker listens
// on a port the system picks at each start, so the simulator's connection follows it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "mqtt/engine/shared.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// The host and port the running simulator listens on; none while it is down or starting.
std::optional<std::pair<std::string, std::uint16_t>> simulator_address(const mqtt::engine::MqttSharedModel& model);

// "mqtt://localhost:{port}" and the address itself as the connection's override (127.0.0.1
// for a host that is not an IPv4 address).
void point_at_simulator(MqttProfile& profile, const std::string& host, std::uint16_t port);

}  // namespace mqtt::ui
