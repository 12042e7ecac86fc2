#pragma once
// The bench broker's two simulated JSON sensors: a temperature (3.1.1, QoS 1) and a flow
// meter (5.0, QoS 0), their value model and their publishing task.
#include <asio.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/broker/lifecycle.hpp"

namespace mqtt::engine::sim {

// The value model of publisher 1 or 2: one step per message, carried across reconnects.
struct JsonPublisherModel {
  explicit JsonPublisherModel(std::uint8_t i) : index(i), x(101ull * i) {}
  std::uint8_t index;
  double n = 0;
  std::uint64_t x;
  // The next value, rounded to hundredths.
  double next_value();
  // The next message's JSON object.
  std::string next_payload();
};

// The shortest fixed decimal that reads back as `v` ("21", "21.5"); null where it is not finite.
std::string json_number_text(double v);

// max(base × max(scale, 0.01), 20) whole milliseconds.
std::uint64_t sim_period_ms(std::uint64_t base_ms, double scale);

asio::awaitable<void> json_publisher_task(std::shared_ptr<SimShared> sim, std::uint8_t index);

}  // namespace mqtt::engine::sim
