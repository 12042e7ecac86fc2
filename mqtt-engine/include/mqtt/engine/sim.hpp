#pragma once
// The bench broker simulator as the front end starts it and sees it: its start options and
// the status the engine keeps in the shared state while it runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/engine/secret.hpp"

namespace asio::ssl {
class context;
}

namespace mqtt::engine {

struct SimCredentials {
  std::string user;
  SecretBytes password;
};

// The listen address: an IP address literal (or "localhost") and a port, 0 for one the
// system picks.
struct SimAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  bool operator==(const SimAddress&) const = default;
};

// The options of a simulator start. The engine reads `bind`, `tls`, `sys_interval_ms`,
// `restart_delay_ms` and `clients`; the rest belong to the broker and its simulated clients.
struct MqttSimOptions {
  std::string group = "Bench";
  std::string edge_node = "bench-edge";
  std::optional<SimCredentials> credentials;  // a CONNECT must carry both, byte-equal
  std::optional<std::uint32_t> max_session_expiry_s;
  std::optional<std::uint32_t> maximum_packet_size;
  SimAddress bind;
  // A server context: the main listener serves TLS and a plain one is opened beside it.
  std::shared_ptr<asio::ssl::context> tls;
  std::optional<std::uint16_t> server_keep_alive_s;
  double interval_scale = 1.0;
  std::uint64_t restart_delay_ms = 1800;
  std::uint64_t sys_interval_ms = 10000;  // 0: no $SYS messages
  std::uint16_t server_receive_maximum = 100;
  std::uint16_t server_topic_alias_maximum = 32;
  bool send_topic_aliases = true;
  bool retain_available = true;
  bool shared_subscriptions = true;
  bool clients = true;  // the simulated edge node and the two JSON publishers
  std::uint8_t maximum_qos = 2;
  // What the broker queues for sessions away or behind, each message counted at what its
  // entry takes in memory: at most this much for one session and over all of them; past it
  // the oldest queued QoS 1 message goes.
  std::uint64_t session_queue_bytes = 16u << 20;
  std::uint64_t queue_bytes = 256u << 20;
  // The sessions the broker keeps, connected or away: a CONNECT that needs one more ends the
  // session away longest, and is refused while every session is connected.
  std::uint32_t max_sessions = 10000;
};

// A connected client as the broker sees it.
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

// What a disconnected session waits for: its delayed will to be due, or its expiry.
enum class SimWaitKind : std::uint8_t { WillDue = 0, SessionExpires = 1 };

// A disconnected session that still waits for something.
struct SimWaitingRow {
  std::string client_id;
  std::uint64_t seconds = 0;
  SimWaitKind kind = SimWaitKind::WillDue;
  bool operator==(const SimWaitingRow&) const = default;
};

// What the simulator shows of itself; two statuses are equal only when every field is.
struct MqttSimStatus {
  std::string url;  // "mqtt://127.0.0.1:40123", "mqtts://…" with TLS
  std::vector<SimClientRow> clients;
  std::vector<std::string> retained_topics;
  std::vector<std::uint8_t> faults;  // on, ascending
  std::vector<SimWaitingRow> waiting;
  std::string address_host;
  std::uint16_t address_port = 0;
  std::uint16_t plain_port = 0;  // the plain listener beside a TLS one, else the main port
  std::uint64_t edge_bdseq = 0;
  std::uint64_t routed = 0;  // messages the broker routed
  std::uint64_t queued_bytes = 0;  // what its sessions' queues hold, counted as the limits count it
  std::uint64_t queue_drops = 0;  // queued messages dropped to keep the queue limits
  std::uint64_t session_drops = 0;  // sessions away ended to keep the session limit
  bool restarting = false;
  bool edge_online = false;
  bool operator==(const MqttSimStatus&) const = default;
};

}  // namespace mqtt::engine
