#pragma once
// A profile's broker URL read as host, port and TLS choice, and "~/" paths expanded.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mqtt::ui {

struct BrokerEndpoint {
  std::string host;  // as written; a bracketed IPv6 address without its brackets
  std::uint16_t port = 1883;
  bool tls = false;
  friend bool operator==(const BrokerEndpoint&, const BrokerEndpoint&) = default;
};

// "mqtt://" and "tcp://" plain, "mqtts://", "ssl://" and "tls://" with TLS (the scheme in any
// case); the port after the last ":" (1883 or 8883 when none); trailing "/" dropped, anything
// else kept in the host. A bracketed host takes its port only from a ":" right after "]".
// Fails with the sentence to show.
std::expected<BrokerEndpoint, std::string> parse_broker_url(std::string_view url);

// The trimmed text, with a leading "~/" replaced by the home folder when HOME is known (set and
// absolute); a lone "~", "~\" or "~user" stays as it is.
std::filesystem::path expand_home_path(std::string_view text);

}  // namespace mqtt::ui
