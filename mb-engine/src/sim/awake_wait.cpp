// Waiting awake for a client's next request: the socket's read, the count of waits in vain and
// the thread's waits for a CPU.
#include "sim/awake_wait.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mb::engine {

AwakeWait::AwakeWait() = default;

AwakeWait::~AwakeWait() {
  if (schedstat_ >= 0) ::close(schedstat_);
}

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

std::uint64_t AwakeWait::cpu_wait_ns() {
  if (!opened_) {
    opened_ = true;
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  }
  if (schedstat_ < 0) return 0;
  // "time on a CPU, time waiting for one, time slices", in nanoseconds.
  char text[96];
  const ssize_t n = ::pread(schedstat_, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  char* rest = nullptr;
  (void)std::strtoull(text, &rest, 10);
  return std::strtoull(rest, nullptr, 10);
}

void AwakeWait::judge_cpu_waits(Clock::time_point now) {
  if (!opened_) {  // the thread's waits so far are not this client's
    judged_wait_ns_ = cpu_wait_ns();
    judged_at_ = now;
    return;
  }
  if (now - judged_at_ < judged_over) return;
  const std::uint64_t waited = cpu_wait_ns();
  const auto span_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - judged_at_).count();
  const bool crowded = waited >= judged_wait_ns_ && (waited - judged_wait_ns_) * 16 >= static_cast<std::uint64_t>(span_ns);
  judged_at_ = now;
  judged_wait_ns_ = waited;
  if (crowded) asleep_until_ = now + asleep_for;
}

}  // namespace mb::engine
