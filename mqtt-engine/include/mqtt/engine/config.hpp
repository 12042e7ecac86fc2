#pragma once
// What opens an MQTT client session: the session configuration, its TLS options, will and
// wanted subscriptions, and the message record a publish carries.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mqtt/engine/secret.hpp"
#include "mqtt/packet.hpp"

namespace mqtt::engine {

// One wanted subscription. `opts.qos` is the requested maximum QoS.
struct SubRequest {
  std::string filter;
  SubOptions opts;
  std::optional<std::uint32_t> id;  // Subscription Identifier
  bool operator==(const SubRequest&) const = default;
};

// A message to publish.
struct Outgoing {
  std::string topic;
  Bytes payload;
  std::uint8_t qos = 0;
  bool retain = false;
  Properties props;  // MQTT 5.0 only
  bool operator==(const Outgoing&) const = default;
};

// PEM material: a file read when the TLS configuration is built, or the bytes themselves.
struct PemFile {
  std::filesystem::path path;
  bool operator==(const PemFile&) const = default;
};
struct PemInline {
  Bytes pem;
  bool operator==(const PemInline&) const = default;
};
using PemSource = std::variant<PemFile, PemInline>;

// Present in a configuration means TLS. `verify` false accepts any server certificate (the
// handshake signatures are still checked).
struct TlsOptions {
  std::vector<Bytes> alpn;                  // offered in this order
  std::optional<std::string> server_name;  // default: the configured host
  std::optional<PemSource> ca;             // replaces the system roots
  std::optional<PemSource> client_cert;
  std::optional<PemSource> client_key;
  bool verify = true;
  std::optional<std::string> min_version;  // "1.2" or "1.3"; absent allows both
};

struct WillSettings {
  std::string topic;
  Bytes payload;
  std::optional<std::string> content_type;
  std::optional<std::uint32_t> delay_s;
  std::optional<std::uint32_t> expiry_s;
  bool retain = false;
  bool payload_is_utf8 = false;
  std::uint8_t qos = 0;
};

// The session as the engine runs it. Never logged: the password is a secret.
struct MqttSessionConfig {
  std::string name;
  std::string host;
  std::uint16_t port = 1883;
  bool mqtt5 = true;
  std::string client_id;
  bool clean = true;
  std::uint16_t keep_alive_s = 60;
  std::optional<std::uint32_t> session_expiry_s;
  std::optional<std::uint32_t> maximum_packet_size;
  std::optional<std::uint16_t> receive_maximum;
  std::optional<std::uint16_t> topic_alias_maximum;
  bool send_topic_aliases = true;
  std::optional<std::uint8_t> request_problem_info;
  std::vector<std::pair<std::string, std::string>> user_properties;
  std::optional<std::string> username;
  std::optional<SecretBytes> password;
  std::optional<WillSettings> will;
  std::vector<SubRequest> subscriptions;
  std::optional<TlsOptions> tls;
  std::optional<std::string> sparkplug_host_id;
  std::uint64_t reconnect_initial_ms = 1000;
  std::uint64_t reconnect_max_ms = 30000;
  bool reconnect = true;
  std::uint64_t connect_timeout_ms = 10000;
};

// The largest packet a session takes from its broker when its profile sets none; under
// MQTT 5.0 the CONNECT tells the broker so.
inline constexpr std::uint32_t default_maximum_packet_size = 16'777'216;

// The session's own Maximum Packet Size: the profile's, else the default.
inline std::uint32_t maximum_packet_size_of(const MqttSessionConfig& c) {
  return c.maximum_packet_size.value_or(default_maximum_packet_size);
}

}  // namespace mqtt::engine
