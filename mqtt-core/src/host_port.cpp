/*
 * Joins host and port, bracketing an unbracketed host that contains a colon: "::1" becomes
 * "[::1]:1883".
 */
#include "mqtt/host_port.hpp"

#include <fmt/format.h>

namespace mqtt {

std::string host_port_text(std::string_view host, std::uint16_t port) {
  const bool bare_v6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  return bare_v6 ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

}  // namespace mqtt
