#pragma once
// One saved MQTT connection (`MqttProfile`) with its nested records, and its copies.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mqtt/types.hpp"

namespace mqtt::ui {

// How a connection is treated on the workbench; the numbers are the stored codes.
enum class SafetyLevel : std::uint8_t { bench = 0, live = 1, read_only = 2 };

struct Anonymous {
  friend bool operator==(const Anonymous&, const Anonymous&) = default;
};
struct Username {
  std::string user;  // the password lives in the secret store
  friend bool operator==(const Username&, const Username&) = default;
};
struct Certificate {
  std::string cert;  // client certificate file; may start with "~/"
  std::string key;   // client key file; its passphrase lives in the secret store
  friend bool operator==(const Certificate&, const Certificate&) = default;
};
using Identity = std::variant<Anonymous, Username, Certificate>;

struct Tls {
  bool verify = true;
  std::string ca;          // CA file; blank: none given
  std::string sni;         // server name; blank: the URL's host
  std::string min = "1.2"; // lowest TLS version, "1.2" or "1.3"
  friend bool operator==(const Tls&, const Tls&) = default;
};

struct Will {
  std::string topic;
  std::string payload;  // UTF-8 text
  std::uint8_t qos = 0;
  bool retain = false;
  std::optional<std::uint32_t> delay_s;
  std::optional<std::uint32_t> expiry_s;
  friend bool operator==(const Will&, const Will&) = default;
};

struct Sparkplug {
  bool on = true;
  std::optional<std::string> primary_host;  // acts as primary host application when on and not empty
  friend bool operator==(const Sparkplug&, const Sparkplug&) = default;
};

struct Sub {
  std::uint32_t id = 0;  // Subscription Identifier (MQTT 5.0)
  std::string filter;
  std::uint8_t qos = 0;
  bool nl = false;   // No Local
  bool rap = false;  // Retain As Published
  std::uint8_t rh = 0;  // Retain Handling
  std::string note;
  friend bool operator==(const Sub&, const Sub&) = default;
};

// An IPv4 or IPv6 address with a port, held without any socket library.
struct SocketAddress {
  std::variant<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 16>> ip;
  std::uint16_t port = 0;
  // The address as text: dotted decimal, or IPv6's standard form without brackets.
  std::string ip_text() const;
  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// TLS material held in memory as PEM text instead of the files a profile names.
struct TlsMaterial {
  std::string ca_pem;
  std::optional<std::string> cert_pem;
  std::optional<std::string> key_pem;
  friend bool operator==(const TlsMaterial&, const TlsMaterial&) = default;
};

struct MqttProfile {
  std::string id;
  std::string name;
  std::string initials;
  std::string color;
  std::string site;
  SafetyLevel safety = SafetyLevel::bench;
  std::string url;
  mqtt::MqttVersion version = mqtt::MqttVersion::V5;  // saved as its protocol level, 4 or 5
  std::string client_id;
  bool clean = true;
  std::optional<std::uint32_t> session_expiry_s;
  std::uint16_t keep_alive_s = 60;
  std::optional<std::uint16_t> receive_maximum;
  std::optional<std::uint32_t> maximum_packet_size;
  std::optional<std::uint16_t> topic_alias_maximum;
  bool request_problem_info = false;
  bool send_topic_aliases = true;
  Identity identity = Anonymous{};
  std::optional<Tls> tls;
  std::optional<Will> will;
  Sparkplug sparkplug;
  std::vector<Sub> subs;
  bool sim = false;

  // Held in memory only: never read from or written to a file.
  std::optional<SocketAddress> broker_address_override;  // connect here instead of the URL's host
  std::optional<TlsMaterial> tls_material_override;      // PEM text instead of the named files

  friend bool operator==(const MqttProfile&, const MqttProfile&) = default;
};

// The stored text of a safety level: "bench", "live", "read-only".
const char* safety_text(SafetyLevel level);
// The stored text of an identity's kind: "anonymous", "username", "certificate".
const char* identity_kind_text(const Identity& identity);

// Deep copies, the in-memory members included.
MqttProfile clone_connection_profile(const MqttProfile& profile);
std::vector<Sub> clone_subscription_list(const std::vector<Sub>& subs);

// Writes the whole profile list; the writer's error text when it failed.
using ProfilesSaver = std::function<std::expected<void, std::string>(const std::vector<MqttProfile>&)>;

}  // namespace mqtt::ui
