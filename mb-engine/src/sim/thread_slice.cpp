// A thread's own time slice, asked for and read back through the scheduler's attributes.
#include "sim/thread_slice.hpp"

#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mb::engine {

namespace {

// The kernel's scheduling attributes, as the calls take them (glibc has no wrapper).
struct SchedAttr {
  std::uint32_t size = sizeof(SchedAttr);
  std::uint32_t policy = 0;
  std::uint64_t flags = 0;
  std::int32_t nice = 0;
  std::uint32_t priority = 0;
  std::uint64_t runtime_ns = 0;  // the slice, for the normal classes
  std::uint64_t deadline_ns = 0;
  std::uint64_t period_ns = 0;
};

std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<SchedAttr, std::error_code> attributes_of(pid_t tid) {
  SchedAttr a;
  if (::syscall(SYS_sched_getattr, tid, &a, static_cast<unsigned>(sizeof a), 0u) != 0) return std::unexpected(last_error());
  return a;
}

}  // namespace

std::expected<void, std::error_code> ask_thread_slice(std::chrono::microseconds slice) {
  auto a = attributes_of(0);
  if (!a) return std::unexpected(a.error());
  if (a->policy != SCHED_OTHER && a->policy != SCHED_BATCH) return {};
  a->size = sizeof(SchedAttr);
  a->flags = 0;
  a->runtime_ns = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
  a->deadline_ns = a->period_ns = 0;
  if (::syscall(SYS_sched_setattr, 0, &*a, 0u) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::chrono::microseconds, std::error_code> thread_slice(pid_t tid) {
  auto a = attributes_of(tid);
  if (!a) return std::unexpected(a.error());
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(a->runtime_ns));
}

}  // namespace mb::engine
