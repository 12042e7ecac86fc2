#include "ua/endpoint_url.hpp"

#include <charconv>

namespace ua {

std::expected<EndpointAddress, Error> parse_opc_tcp_url(std::string_view url) {
  auto invalid = [&] {
    return std::unexpected(
        Error{status::BadTcpEndpointUrlInvalid, "`" + std::string(url) + "` is not an opc.tcp URL with a host"});
  };
  constexpr std::string_view scheme = "opc.tcp://";
  if (url.size() < scheme.size()) return invalid();
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return invalid();
  std::string_view rest = url.substr(scheme.size());
  EndpointAddress out;
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) out.path = std::string(rest.substr(slash));
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return invalid();
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid();
      port_text = after.substr(1);
      if (port_text.empty()) return invalid();
    }
  } else {
    const auto colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return invalid();
    }
  }
  if (out.host.empty()) return invalid();
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc{} || p != port_text.data() + port_text.size() || value == 0 || value > 65535) return invalid();
    out.port = static_cast<std::uint16_t>(value);
  }
  return out;
}

}  // namespace ua
