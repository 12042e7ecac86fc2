// Waiting awake for a client's next request: the socket's read and the count of waits in vain.
#include "sim/awake_wait.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace mb::engine {

long AwakeWait::try_read(int fd, std::span<std::uint8_t> into) {
  const ssize_t n = ::recv(fd, into.data(), into.size(), MSG_DONTWAIT);
  if (n > 0) return static_cast<long>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
  return 0;
}

AwakeWait::Result AwakeWait::finish(Read r) {
  switch (r) {
    case Read::bytes:
      misses_ = 0;
      return Result::read;
    case Read::off_cpu:  // the thread lost its CPU: counted as a wait in vain
    case Read::nothing:
      // Each wait in vain in a row doubles the requests served before the next one is tried.
      misses_ = std::min<std::uint32_t>(misses_ + 1, 7);
      skip_ = (1u << misses_) / 2;
      return Result::none;
    case Read::other:
      return Result::none;
  }
  return Result::none;
}

}  // namespace mb::engine
