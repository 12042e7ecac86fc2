#pragma once
// What the bench broker shows of itself: connected clients, waiting sessions, retained
// topics, counters, and the statistics it publishes under $SYS.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/broker/state.hpp"

namespace mqtt::engine::sim {

struct SimClientRow {
  std::string client_id;
  std::string role;
  std::string version;  // "5.0" or "3.1.1"
  std::uint64_t subscriptions = 0;
  std::uint64_t inflight = 0;
  std::uint64_t queued = 0;
  std::uint16_t keep_alive = 0;
  std::uint16_t receive_maximum = 0;
  bool operator==(const SimClientRow&) const = default;
};

struct SimWaitingRow {
  std::string client_id;
  std::uint64_t seconds = 0;
  std::uint8_t kind = 0;  // 0: the delayed will is due; 1: the session expires
  bool operator==(const SimWaitingRow&) const = default;
};

struct BrokerStatusRows {
  std::vector<SimClientRow> clients;
  std::vector<std::string> retained_topics;
  std::uint64_t routed = 0;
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
