#pragma once
// Loopback ports for tests: one that is free now, and whether a given one can be bound.
#include <cstdint>

namespace korv_test {

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none could be had).
int free_port();

// Whether a listening socket can be bound to 127.0.0.1:port right now.
bool loopback_port_free(std::uint16_t port);

}  // namespace korv_test
