#pragma once
// Whose listener is on a loopback port. A port a test picks free and hands to a program to bind
// later can be taken meanwhile by another process on a busy machine: a connection that is
// accepted proves only that something listens there, not that the program does.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace korv_test {

// The process that holds a TCP socket listening on `port` (on a loopback or any address, IPv4
// or IPv6), when one of this user's processes does; nothing when none listens or its owner
// cannot be seen.
std::optional<pid_t> tcp_listener_pid(std::uint16_t port);

// Whether the process `pid` holds a TCP socket listening on `port`.
bool listens_on(pid_t pid, std::uint16_t port);

// Waits until the process `pid` listens on `port`. Fails at once, naming the other process,
// when another process holds the port, and when `pid` ends; after `timeout`, with what was seen.
std::expected<void, std::string> wait_for_own_listener(pid_t pid, std::uint16_t port,
                                                       std::chrono::milliseconds timeout);

}  // namespace korv_test
