#pragma once
// An opc.tcp endpoint URL taken apart into host, port and path.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ua/types/error.hpp"

namespace ua {

// The parts of `opc.tcp://host[:port][/path]`; the port is 4840 when absent.
struct EndpointAddress {
  std::string host;  // an IPv6 literal without its brackets
  std::uint16_t port = 4840;
  std::string path;  // from the first "/" after the host, empty when there is none
};

std::expected<EndpointAddress, Error> parse_opc_tcp_url(std::string_view url);

}  // namespace ua
