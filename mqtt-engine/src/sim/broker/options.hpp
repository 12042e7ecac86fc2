#pragma once
// The options the bench broker is started with, and the version text it announces.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/engine/secret.hpp"

namespace asio::ssl {
class context;
}

namespace mqtt::engine::sim {

inline constexpr std::string_view broker_version_text = "korvel-sim 0.2.0";

struct SimCredentials {
  std::string user;
  SecretBytes password;
};

struct MqttSimOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t port = 0;
  bool simulated_clients = true;
  double interval_scale = 1.0;
  std::uint64_t restart_pause_ms = 1800;
  std::uint64_t sys_interval_ms = 10000;
  // A server context for TLS 1.2 and 1.3; absent: plain TCP.
  std::shared_ptr<asio::ssl::context> tls;
  bool send_topic_aliases = true;
  std::optional<SimCredentials> credentials;
  std::optional<std::uint32_t> max_session_expiry_s;
  std::optional<std::uint32_t> maximum_packet_size;
  std::optional<std::uint16_t> server_keep_alive_s;
  std::uint16_t server_receive_maximum = 100;
  std::uint16_t server_topic_alias_maximum = 32;
  bool retain_available = true;
  bool shared_subscriptions = true;
  std::uint8_t maximum_qos = 2;
};

}  // namespace mqtt::engine::sim
