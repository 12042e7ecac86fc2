#pragma once
// The simulator page's model, apart from drawing: the fault table, the header's counts, the
// own client and the banners, the sections' heights, every cell of the served-topics and
// connected-clients grids, the waiting lines and the requests a fault flip or a row click
// becomes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/severity.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sim.hpp"
#include "actions/ui_request.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

enum class SimFault : std::uint8_t {
  DropSparkplugMessage = 0,
  KillEdgeNode = 1,
  RetainedStorm = 2,
  SlowConsumer = 3,
  BrokerRestart = 4,
};
struct SimFaultText {
  std::string_view label;
  std::string_view description;
};
inline constexpr std::size_t sim_fault_count = 5;
const std::array<SimFaultText, sim_fault_count>& sim_fault_table();
bool fault_active(const mqtt::engine::MqttSimStatus& status, SimFault fault);

// " · MQTT 3.1.1 and 5 · {n} clients · retained {r} · {routed} routed".
std::string sim_header_tail(const mqtt::engine::MqttSimStatus& status);

// The client id the session connected with: the one the broker settled (an assigned id for an
// empty one) when the record holds it, else the CONNECT's; none without either.
std::optional<std::string> session_client_id(const mqtt::engine::MqttSessionRecord* session);
const mqtt::engine::SimClientRow* own_client(const mqtt::engine::MqttSimStatus& status,
                                             const mqtt::engine::MqttSessionRecord* session);

struct SimBanner {
  korv::Severity severity = korv::Severity::warning;
  vantry::Role colour = vantry::Role::warning;
  std::string title;
  std::string body;
  bool tinted = true;
  friend bool operator==(const SimBanner&, const SimBanner&) = default;
};
// Receive Maximum, dead edge node, restarting: those whose condition holds, in that order.
std::vector<SimBanner> sim_banners(const mqtt::engine::MqttSimStatus& status, const mqtt::engine::MqttSessionRecord* session);

// The clients block's body height for n clients (its section bar adds 30).
float clients_block_height(std::size_t clients);
// The faults pane stands at the right in a window wider than this.
inline constexpr float sim_side_pane_width = 960;
inline bool faults_pane_beside(float window_width) { return window_width > sim_side_pane_width; }

// Served topics: the publisher named from the topic, the QoS digit and the rate text.
std::string_view topic_publisher(std::string_view topic);
std::string topic_qos_text(const mqtt::engine::TopicEntry& entry);
std::string topic_rate_text(const mqtt::engine::TopicEntry& entry, std::int64_t now_ms);
// The session's topics in byte order (none without a session).
std::vector<const mqtt::engine::TopicEntry*> served_topics(const mqtt::engine::MqttSessionRecord* session);

// Connected clients: the role and the in-flight cell.
struct ClientCells {
  std::string role;
  std::string in_flight;
  bool warning = false;
  friend bool operator==(const ClientCells&, const ClientCells&) = default;
};
ClientCells client_cells(const mqtt::engine::SimClientRow& client, const std::optional<std::string>& own_id, bool slow_consumer);
std::string keep_alive_text(const mqtt::engine::SimClientRow& client);

// "session of {id} expires in {s} s" or "will of {id} in {s} s".
std::string waiting_text(const mqtt::engine::SimWaitingRow& row);

// The fault command, then the toast "{label}: on" / "off".
void append_fault_flip(std::vector<MqttUiRequest>& actions, std::uint8_t fault, bool on);
// The Topics page of the connection with the topic selected.
void append_open_topic(std::vector<MqttUiRequest>& actions, std::string_view connection, std::string_view topic);

}  // namespace mqtt::ui
