#pragma once
// Loopback ports for tests: one that is free now, whether a given one can be bound, and whether
// something accepts connections on it.
#include <cstdint>

namespace korv_test {

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none could be had).
int free_port();

// Whether a listening socket can be bound to 127.0.0.1:port right now.
bool loopback_port_free(std::uint16_t port);

// Whether a connection to 127.0.0.1:port is accepted right now (a server is up, or not gone).
bool loopback_port_open(std::uint16_t port);

}  // namespace korv_test
