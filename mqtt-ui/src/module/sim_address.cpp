/*
 * Takes the simulator's host and port from the shared model and writes them into a connection
 * profile as its URL and its broker address override.
 */
#include "module/sim_address.hpp"

#include <array>
#include <cstdio>

#include <fmt/format.h>

namespace mqtt::ui {

std::optional<std::pair<std::string, std::uint16_t>> simulator_address(const mqtt::engine::MqttSharedModel& model) {
  // A status with port 0 counts as not listening yet, so callers can go on asking until a real
  // port appears.
  if (!model.sim_status || model.sim_status->address_port == 0) return std::nullopt;
  return std::pair{model.sim_status->address_host, model.sim_status->address_port};
}

void point_at_simulator(MqttProfile& profile, const std::string& host, std::uint16_t port) {
  profile.url = fmt::format("mqtt://localhost:{}", port);
  SocketAddress address;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(host.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 && c < 256 && d < 256) {
    address.ip = std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                             static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
  } else {
    address.ip = std::array<std::uint8_t, 4>{127, 0, 0, 1};
  }
  address.port = port;
  profile.broker_address_override = address;
}

}  // namespace mqtt::ui
