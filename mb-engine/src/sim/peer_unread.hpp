#pragma once
// How many of the bytes written to a TCP client it has not taken yet: those still in this side's
// socket and, for a client on this host, those lying in its own receive buffer unread.
#include <cstddef>
#include <optional>

namespace mb::engine {

// The bytes written on the connected TCP socket `fd` that its peer's program has not read, as far
// as this host can see: all of them for a peer on a loopback address, only those not yet handed
// to the peer's host for any other. Nullopt when the socket cannot tell. A few system calls; no
// call blocks.
std::optional<std::size_t> unread_by_peer(int fd);

}  // namespace mb::engine
