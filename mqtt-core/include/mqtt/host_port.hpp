#pragma once
// A broker's address as "host:port", an IPv6 address in brackets, as URLs and logs write it.
#include <cstdint>
#include <string>
#include <string_view>

namespace mqtt {

// "localhost:1883", "127.0.0.1:1883", "[::1]:1883": a host that holds a ":" is an IPv6
// address and is bracketed (one already bracketed is kept as it is).
std::string host_port_text(std::string_view host, std::uint16_t port);

}  // namespace mqtt
