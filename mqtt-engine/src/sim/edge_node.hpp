#pragma once
// The bench broker's simulated Sparkplug B edge node with its two devices: births, device
// data on two timers, rebirth on command, death by the kill switch and the dropped DDATA.
#include <asio.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/sparkplug/model.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "sim/broker/lifecycle.hpp"

namespace mqtt::engine::sim {

struct SimClient;

struct SimMetricSpec {
  std::string_view name;
  double base = 0;
  std::uint32_t datatype = 0;
  double spread = 0;
};

struct SimDevice {
  std::string_view name;
  std::uint64_t first_alias = 0;
  std::vector<SimMetricSpec> metrics;
};

const std::vector<SimDevice>& edge_node_devices();

struct EdgeNodeState {
  std::string group;
  std::string edge_node_id;
  std::uint64_t bdseq = 0;
  std::uint64_t ddata_count = 0;
  std::uint64_t rng = 23;
  std::uint8_t seq = 0;
};

std::string edge_node_topic(const EdgeNodeState& node, sparkplug::SparkplugMessageType type,
                            std::optional<std::string_view> device = std::nullopt);

// One message of the node: its topic and its encoded payload.
struct EdgeMessage {
  std::string topic;
  Bytes payload;
};

// The NDEATH that travels as the CONNECT's will.
Bytes edge_death_payload(const EdgeNodeState& node, std::uint64_t now_ms);
// The NBIRTH, then a DBIRTH per device; the births restart the seq.
std::vector<EdgeMessage> edge_births(EdgeNodeState& node, std::uint64_t now_ms);
// The next DDATA of the device at `index`: none beyond the table or when the drop fault
// takes it (it has used its seq all the same).
std::optional<EdgeMessage> edge_device_data(EdgeNodeState& node, std::size_t index, bool drop, std::uint64_t now_ms);
// A connection was accepted with the node's bdSeq: the next one takes the following bdSeq.
void edge_connection_accepted(EdgeNodeState& node, SimShared& sim);
// Whether a command payload asks for a rebirth.
bool rebirth_requested(ByteView payload);

// True when the NBIRTH was handed to the client.
bool publish_births(EdgeNodeState& node, SimClient& client);
// False only when the DDATA was not handed to the client.
bool publish_device_data(EdgeNodeState& node, SimClient& client, std::size_t index, bool drop);

asio::awaitable<void> edge_node_task(std::shared_ptr<SimShared> sim);

}  // namespace mqtt::engine::sim
