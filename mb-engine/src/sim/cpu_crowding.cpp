// A serving thread's verdict on its CPUs' crowding, from the scheduler's figures for it.
#include "sim/cpu_crowding.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mb::engine {

CpuCrowding& CpuCrowding::of_this_thread() {
  thread_local CpuCrowding crowding;
  return crowding;
}

CpuCrowding::~CpuCrowding() {
  if (schedstat_ >= 0) ::close(schedstat_);
}

std::uint64_t CpuCrowding::cpu_wait_ns() {
  if (!opened_) {
    opened_ = true;
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  }
  // A failed open is not tried again: the wait stays 0 and the thread is never judged crowded.
  if (schedstat_ < 0) return 0;
  // "time on a CPU, time waiting for one, time slices", in nanoseconds.
  char text[96];
  // Reading from offset 0 brings fresh figures through the same open file each time.
  const ssize_t n = ::pread(schedstat_, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  char* rest = nullptr;
  (void)std::strtoull(text, &rest, 10);
  // `rest` stands just after the first number, so this reads the second one.
  return std::strtoull(rest, nullptr, 10);
}

void CpuCrowding::judge_anew(Clock::time_point now) {
  judged_wait_ns_ = cpu_wait_ns();
  judged_at_ = now;
  crowded_until_ = {};
}

void CpuCrowding::judge(Clock::time_point now) {
  if (!opened_) {
    judged_wait_ns_ = cpu_wait_ns();
    judged_at_ = now;
    return;
  }
  if (now - judged_at_ < judged_over) return;
  const std::uint64_t waited = cpu_wait_ns();
  const auto span_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - judged_at_).count();
  // Over a span of 10 ms, 625,000 ns of waiting is just enough, as 16 times that is 10,000,000. A
  // count below the last one, as after a failed read, is not crowded, and the subtraction never
  // wraps.
  const bool now_crowded =
      waited >= judged_wait_ns_ && (waited - judged_wait_ns_) * 16 >= static_cast<std::uint64_t>(span_ns);
  judged_at_ = now;
  judged_wait_ns_ = waited;
  if (now_crowded) crowded_until_ = now + crowded_for;
}

}  // namespace mb::engine
