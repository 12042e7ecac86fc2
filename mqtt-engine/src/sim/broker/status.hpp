#pragma once
// What the bench broker shows of itself: connected clients, waiting sessions, retained
// topics, counters, and the statistics it publishes under $SYS.
#include <cstdint>
#include <string>
#include <vector>

#include "mqtt/engine/sim.hpp"
#include "sim/broker/state.hpp"

namespace mqtt::engine::sim {

using mqtt::engine::SimClientRow;
using mqtt::engine::SimWaitingRow;

struct BrokerStatusRows {
  std::vector<SimClientRow> clients;
  std::vector<std::string> retained_topics;
  std::uint64_t routed = 0;
  std::uint64_t queued_bytes = 0;
  std::uint64_t queue_drops = 0;
  std::uint64_t session_drops = 0;
  bool restarting = false;
  std::vector<SimWaitingRow> waiting;
  bool operator==(const BrokerStatusRows&) const = default;
};

BrokerStatusRows broker_status_rows(BrokerState& state);

// "mqtt://host:port", or "mqtts://" with TLS; an IPv6 host in brackets.
std::string broker_url(const BrokerState& state);

// The three $SYS statistics of one cycle, routed through the broker.
void publish_sys_stats(BrokerState& state);

}  // namespace mqtt::engine::sim
