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
};

struct SimTopicRow {
  std::string topic;
  std::string publisher;
  std::string last_payload;
  bool operator==(const SimTopicRow&) const = default;
};

// What the simulator shows of itself; two statuses are equal only when every field is.
struct MqttSimStatus {
  std::string url;  // "mqtt://127.0.0.1:40123", "mqtts://…" with TLS
  std::vector<SimTopicRow> topics;
  std::vector<std::string> clients;
  std::vector<std::uint8_t> faults;  // on, ascending
  std::uint64_t routed = 0;          // messages the broker routed
  bool operator==(const MqttSimStatus&) const = default;
};

}  // namespace mqtt::engine
