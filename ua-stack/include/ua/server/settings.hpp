#pragma once
// Everything a server is built from but its node managers: identity, addresses, certificates,
// users, endpoints and limits, with the stack's defaults.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ua/types/generated.hpp"

namespace ua::server {

// A user the default authenticator admits: by password, by certificate, or both.
struct UserToken {
  std::string key;  // the id endpoints list, "operator"
  std::string user_name;
  std::optional<std::string> password;
  std::optional<std::filesystem::path> certificate;  // DER or PEM, relative to the PKI folder
  bool diagnostics = false;
};

struct EndpointConfig {
  std::string key;   // "none", "basic256sha256_sign"
  std::string path;  // "/korvel", or empty
  std::string security_policy_uri;
  MessageSecurityMode mode = MessageSecurityMode::None;
  // "ANONYMOUS" or user keys, in the order their token policies are offered.
  std::vector<std::string> user_token_ids;
  // The security policy a password travels under on this endpoint (its URI or its name,
  // "None"); unset: the token policy's default.
  std::optional<std::string> password_security_policy;
};

// An hour: what this stack's client asks for.
inline constexpr std::uint32_t default_max_token_lifetime_ms = 3'600'000;

struct ServerSettings {
  std::string application_name = "Korvel OPC UA server";
  std::string application_uri = "urn:korvel:server";
  std::string product_uri = "urn:korvel:server";
  BuildInfo build_info;
  std::string host = "127.0.0.1";  // in the advertised URLs
  std::uint16_t port = 0;          // the advertised port; 0: the listener's
  std::vector<std::string> discovery_urls;  // empty: the first endpoint's URL
  std::filesystem::path pki_folder;
  bool create_own_certificate = true;
  bool trust_unknown_client_certificates = true;
  std::optional<std::filesystem::path> certificate_path;  // relative to the PKI folder
  std::optional<std::filesystem::path> private_key_path;
  // The subscription service's settings, kept for it.
  std::uint32_t subscription_timer_ms = 10;
  double min_sampling_interval_ms = 10;
  double min_publishing_interval_ms = 250;
  std::uint32_t max_monitored_items_per_subscription = 0;
  std::uint32_t max_monitored_items_per_call = 1000;
  // The longest secure-channel token lifetime granted (a request of 0 or above it gets this);
  // unset: `default_max_token_lifetime_ms`. A channel that stays silent past its token's lifetime
  // is closed, so a client cannot hold its place for longer by asking for more.
  std::optional<std::uint32_t> max_token_lifetime_ms;
  std::vector<UserToken> user_tokens;
  std::vector<EndpointConfig> endpoints;
  // The stack's own limits.
  std::uint32_t max_sessions = 100;
  double min_session_timeout_ms = 10'000;
  double max_session_timeout_ms = 3'600'000;
  std::uint32_t max_browse_continuation_points = 10;
  std::uint32_t max_history_continuation_points = 10;
  std::uint32_t receive_buffer_size = 65'535;
  std::uint32_t send_buffer_size = 65'535;
  std::uint32_t max_message_size = 16 * 1024 * 1024;
  std::uint32_t max_chunk_count = 4096;
  // Client connections held at once. When all are held, the oldest connection whose channel is
  // open and never carried a session is closed to make room for the new one (such a client has
  // only asked for endpoints, or nothing, and otherwise keeps its place for its whole token
  // lifetime); when there is none, the new one is answered with ERR Bad_TcpNotEnoughResources.
  std::size_t max_connections = 256;
  // A connection that has not sent its HEL by then, or its first OPN that long after its ACK,
  // is closed; an opened channel that sends nothing within its token's lifetime is closed too.
  std::uint32_t hello_timeout_ms = 10'000;
};

}  // namespace ua::server
