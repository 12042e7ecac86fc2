// Broker URLs and home-relative paths.
#include "store/broker_url.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "korv/text/unicode.hpp"

namespace mqtt::ui {
namespace {

using korv::text::trim_white_space;

struct Scheme {
  bool known = false;
  bool tls = false;
};

Scheme scheme_of(std::string_view lower) {
  if (lower == "mqtt" || lower == "tcp") return {true, false};
  if (lower == "mqtts" || lower == "ssl" || lower == "tls") return {true, true};
  return {};
}

std::expected<std::uint16_t, std::string> port_of(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  unsigned value = 0;
  const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (all_digits) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size() && value <= 65535) {
      return static_cast<std::uint16_t>(value);
    }
  }
  // An empty port would read " is not a port", a sentence without its subject.
  if (text.empty()) return std::unexpected(std::string("The URL has no port after its colon"));
  return std::unexpected(std::string(text) + " is not a port");
}

std::string_view without_brackets(std::string_view host) {
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  return host;
}

struct HostPort {
  std::string_view host;
  std::optional<std::string_view> port;  // the port text, when the text has one
};

// Where the port stands. "[v6]" and "[v6]:port" keep the colons inside the brackets to the
// address; otherwise the last colon separates the port unless a "]" stands right before it.
HostPort split_host_port(std::string_view rest) {
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close != std::string_view::npos && close + 1 == rest.size()) return {rest.substr(1, close - 1), std::nullopt};
    if (close != std::string_view::npos && rest[close + 1] == ':') {
      return {without_brackets(rest.substr(0, close + 1)), rest.substr(close + 2)};
    }
  }
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return {rest, std::nullopt};
  if (colon == 0 || rest[colon - 1] != ']' || rest.starts_with('[')) {
    return {without_brackets(rest.substr(0, colon)), rest.substr(colon + 1)};
  }
  return {rest, std::nullopt};
}

}  // namespace

std::expected<BrokerEndpoint, std::string> parse_broker_url(std::string_view url) {
  url = trim_white_space(url);
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) {
    return std::unexpected(std::string("Write the URL as mqtt://host:port or mqtts://host:port"));
  }
  const std::string scheme = korv::text::ascii_lower(url.substr(0, separator));
  const Scheme kind = scheme_of(scheme);
  if (!kind.known) {
    if (scheme == "ws" || scheme == "wss") {
      return std::unexpected(std::string("WebSocket brokers (ws://, wss://) are not supported yet"));
    }
    return std::unexpected("Unknown scheme " + scheme + "://: use mqtt:// or mqtts://");
  }
  std::string_view rest = url.substr(separator + 3);
  while (rest.ends_with('/')) rest.remove_suffix(1);

  const HostPort split = split_host_port(rest);
  BrokerEndpoint out;
  out.tls = kind.tls;
  out.port = kind.tls ? 8883 : 1883;
  if (split.port) {
    auto port = port_of(*split.port);
    if (!port) return std::unexpected(std::move(port.error()));
    out.port = *port;
  }
  if (split.host.empty()) return std::unexpected(std::string("The URL has no host"));
  out.host = std::string(split.host);
  return out;
}

std::filesystem::path expand_home_path(std::string_view text) {
  text = trim_white_space(text);
  if (text.size() > 1 && text.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / text.substr(2);
  }
  return std::filesystem::path(text);
}

}  // namespace mqtt::ui
