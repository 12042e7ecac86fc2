#pragma once
// Our own multicast DNS querier: legacy-unicast PTR queries for the MQTT service types on
// every multicast interface, follow-up queries for what an instance still lacks, and one
// answer per instance once it has its SRV and an address.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "mqtt/engine/discover.hpp"

namespace mqtt::engine {

class MdnsQuerier {
 public:
  // The sockets, one per family and interface; "no interface is up with multicast" or the
  // system's text when none can be opened.
  static std::expected<MdnsQuerier, std::string> open(bool loopback_only);
  MdnsQuerier(MdnsQuerier&&) noexcept;
  MdnsQuerier& operator=(MdnsQuerier&&) noexcept;
  ~MdnsQuerier();

  // Queries and collects until the deadline; `found` returns false once nobody listens,
  // which ends the run early with false.
  bool run(std::chrono::steady_clock::time_point deadline, const std::function<bool(DiscoveredBroker)>& found);

  struct State;

 private:
  MdnsQuerier();
  std::unique_ptr<State> state_;
};

}  // namespace mqtt::engine
