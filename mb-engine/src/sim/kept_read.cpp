// A kept thread's blocking read of its client's socket, and the socket made non-blocking again.
#include "sim/kept_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace mb::engine {

// Sets the receive timeout before clearing O_NONBLOCK, so a failed setsockopt never leaves the
// socket blocking without limit. The two flags belong to the object, not to `fd`, so one KeptRead
// serves one socket.
KeptRead::Result KeptRead::read(int fd, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!bounded_) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(bound).count();
    // A bound of 1 ms gives 0 s and 1000 us; a zero timeval would mean no timeout.
    const timeval limit{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return Result::none;
    bounded_ = true;
  }
  if (!blocking_) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Result::none;
    blocking_ = true;
  }
  const ssize_t n = ::recv(fd, into.data(), into.size(), 0);
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    return Result::read;
  }
  // recv also returns 0 for an empty buffer, which says nothing about the client.
  if (n == 0 && !into.empty()) return Result::ended;
  return Result::none;
}

void KeptRead::leave(int fd) {
  if (!blocking_) return;
  blocking_ = false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool KeptRead::turn_due(Clock::time_point now) {
  // A refused call leaves turn_at_ alone, so frequent calls cannot put the turn off.
  if (now - turn_at_ < stretch) return false;
  turn_at_ = now;
  return true;
}

}  // namespace mb::engine
