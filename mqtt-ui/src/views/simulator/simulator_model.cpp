/*
 * Works out what the simulator page shows and what its clicks ask for, from the status and session
 * records, without drawing. The session's client id is matched against the status rows to find the
 * user's own client, and the banners follow from that row and the active faults. Flips and row
 * clicks become requests appended to the caller's list. Some results are pointers into the records
 * passed in, so they must not outlive them.
 */
#include "views/simulator/simulator_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "views/common/glyph.hpp"
#include "views/common/arrivals.hpp"
#include "views/common/topic_request.hpp"

namespace mqtt::ui {

// The position in the table is the fault's number, which the faults pane and append_fault_flip use
// as index. A new fault needs its row at the place of its SimFault value and a higher
// sim_fault_count.
const std::array<SimFaultText, sim_fault_count>& sim_fault_table() {
  static constexpr std::array<SimFaultText, sim_fault_count> table{{
      {"Drop a Sparkplug message", "Every 7th DDATA is lost: the next one shows a seq gap"},
      {"Kill the edge node", "The broker publishes the node's will: NDEATH with its bdSeq"},
      {"Retained storm", "200 retained messages under bench/storm/#"},
      {"Slow consumer", "This client stops acknowledging: Receive Maximum fills up"},
      {"Broker restart", "DISCONNECT 0x8B, sessions lost, back after a moment"},
  }};
  return table;
}

// The status lists the numbers of the faults that are on; one that is absent is off.
bool fault_active(const mqtt::engine::MqttSimStatus& status, SimFault fault) {
  return std::find(status.faults.begin(), status.faults.end(), static_cast<std::uint8_t>(fault)) != status.faults.end();
}

std::string sim_header_tail(const mqtt::engine::MqttSimStatus& status) {
  return fmt::format(" \u00b7 MQTT 3.1.1 and 5 \u00b7 {} clients \u00b7 retained {} \u00b7 {} routed", status.clients.size(),
                     status.retained_topics.size(), korv::group_digits(status.routed));
}

// An empty id counts as missing in both places, so the result is either a usable id or none.
std::optional<std::string> session_client_id(const mqtt::engine::MqttSessionRecord* session) {
  if (!session) return std::nullopt;
  if (session->negotiated && !session->negotiated->client_id.empty()) return session->negotiated->client_id;
  if (session->connect_request && !session->connect_request->client_id.empty()) return session->connect_request->client_id;
  return std::nullopt;
}

// Gives null without an id, so a row with an empty id is not mistaken for this session. The
// pointer goes into status.clients and holds while that vector is unchanged.
const mqtt::engine::SimClientRow* own_client(const mqtt::engine::MqttSimStatus& status,
                                             const mqtt::engine::MqttSessionRecord* session) {
  const auto id = session_client_id(session);
  if (!id) return nullptr;
  for (const auto& c : status.clients)
    if (c.client_id == *id) return &c;
  return nullptr;
}

std::vector<SimBanner> sim_banners(const mqtt::engine::MqttSimStatus& status, const mqtt::engine::MqttSessionRecord* session) {
  std::vector<SimBanner> out;
  const auto* own = own_client(status, session);
  // Either condition is enough: the banner appears as soon as the fault is on, even with nothing
  // queued, and stays after it is switched off until the queue is empty. Without a row for this
  // session there is no banner.
  if (own && (fault_active(status, SimFault::SlowConsumer) || own->queued != 0))
    out.push_back({korv::Severity::warning, vantry::Role::warning,
                   fmt::format("Receive Maximum reached: {} of {} QoS 1 messages unacknowledged.", own->inflight,
                               own->receive_maximum),
                   fmt::format("The broker may not send more QoS 1 or 2 until a PUBACK frees a slot; it holds {} message{} "
                               "for this session.",
                               own->queued, own->queued == 1 ? "" : "s"),
                   true});
  if (fault_active(status, SimFault::KillEdgeNode))
    out.push_back({korv::Severity::warning, vantry::Role::warning, "bench-edge is dead.",
                   fmt::format("NDEATH bdSeq {} came from the broker, not from the node: it is the will the node "
                               "registered in CONNECT.",
                               status.edge_bdseq),
                   true});
  if (status.restarting)
    out.push_back({korv::Severity::info, vantry::Role::link, "The broker is restarting.",
                   "It sent DISCONNECT 0x8B to every client and refuses connections for a moment; sessions are lost.", false});
  return out;
}

// Each client adds 24 to a base of 60: 3 clients give 132 and 5 give 180, while 6 would give 204
// and are held at 200. The sum is made in double and capped before it is narrowed to float.
float clients_block_height(std::size_t clients) {
  const double h = 24.0 * static_cast<double>(clients) + 60.0;
  return static_cast<float>(std::min(h, 200.0));
}

// The prefixes are tested before the substrings, so "spBv1.0/x/temp" belongs to the edge node and
// not to json-pub-1. A topic with both "temp" and "flow" goes to json-pub-1, and one that matches
// nothing gets an empty name.
std::string_view topic_publisher(std::string_view topic) {
  if (topic.starts_with("spBv1.0/")) return "bench-edge";
  if (topic.starts_with("bench/storm/")) return "storm fault";
  if (topic.find("temp") != std::string_view::npos) return "json-pub-1";
  if (topic.find("flow") != std::string_view::npos) return "json-pub-2";
  return "";
}

// A topic with no last message shows 0, the same as a QoS 0 one.
std::string topic_qos_text(const mqtt::engine::TopicEntry& entry) {
  return fmt::format("{}", entry.last ? static_cast<int>(entry.last->qos) : 0);
}

// The count over a 30,000 ms window is divided by 30 seconds: 45 arrivals read "1.50". The divisor
// is a double, so the fraction survives.
std::string topic_rate_text(const mqtt::engine::TopicEntry& entry, std::int64_t now_ms) {
  return fmt::format("{:.2f}", ring_arrivals(entry.arrivals, now_ms, 30'000) / 30.0);
}

// The rows are pointers into the session's own topics and follow the container's order; they are
// meant for use within the frame, before the topics change.
std::vector<const mqtt::engine::TopicEntry*> served_topics(const mqtt::engine::MqttSessionRecord* session) {
  std::vector<const mqtt::engine::TopicEntry*> out;
  if (!session) return out;
  out.reserve(session->topics.size());
  for (const auto& [name, entry] : session->topics) out.push_back(&entry);
  return out;
}

// The session's own row shows its limit as well, such as "3 / 20", and is the one that can carry
// the warning. Other rows show the role from the status and a plain count, even while the slow
// consumer fault is on.
ClientCells client_cells(const mqtt::engine::SimClientRow& client, const std::optional<std::string>& own_id, bool slow_consumer) {
  if (own_id && client.client_id == *own_id)
    return {"this session", fmt::format("{} / {}", client.inflight, client.receive_maximum), slow_consumer};
  return {client.role, fmt::format("{}", client.inflight), false};
}

std::string keep_alive_text(const mqtt::engine::SimClientRow& client) { return fmt::format("{} s", client.keep_alive); }

// Any kind other than SessionExpires is worded as a will.
std::string waiting_text(const mqtt::engine::SimWaitingRow& row) {
  if (row.kind == mqtt::engine::SimWaitKind::SessionExpires) return fmt::format("session of {} expires in {} s", row.client_id, row.seconds);
  return fmt::format("will of {} in {} s", row.client_id, row.seconds);
}

void append_fault_flip(std::vector<MqttUiRequest>& actions, std::uint8_t fault, bool on) {
  actions.emplace_back(ui_request::Engine{mqtt::engine::cmd::SetSimFault{fault, on}});
  // The command above is queued even for an unknown number; the toast needs a table row, so the
  // index is checked before the lookup.
  if (fault >= sim_fault_count) return;
  const SimFaultText& t = sim_fault_table()[fault];
  actions.emplace_back(ui_request::Notice{fmt::format("{}: {}", t.label, on ? "on" : "off"), std::string(t.description),
                                          MQ_GLYPH("flask-conical")});
}

void append_open_topic(std::vector<MqttUiRequest>& actions, std::string_view connection, std::string_view topic) {
  actions.emplace_back(topics_page_request(connection, topic));
}

}  // namespace mqtt::ui
