#pragma once
// Waiting for a TCP client's next request awake: after a reply, the serving thread reads the
// client's socket without blocking for a short while before it sleeps on the reactor.
//
// On a machine whose idle CPUs halt (a virtual machine's), putting a thread to sleep and waking
// it again costs more than a client's whole turn between a reply and its next request: the
// thread that sleeps pays for its own wake-up, and the client's send pays for waking it. A
// client that asks again at once finds the serving thread awake; one that asks seldom costs one
// short wait and then, after each wait in vain, more requests served without one (up to 64).
// On a machine with more to run than CPUs, waiting awake takes a CPU others wait for, and a
// thread that used up its share waiting waits for its turn behind the busy ones, where a thread
// woken from its sleep is run ahead of them: a thread its verdict finds crowded (cpu_crowding)
// waits asleep, and a wait in which it lost its CPU counts as one in vain.
//
// Who calls: the task of one client, on its serving thread, only while it is the thread's only
// client (a wait would hold the others back). Never blocks; each wait is at most `limit` long.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/cpu_crowding.hpp"

namespace mb::engine {

class AwakeWait {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds limit{50};
  // The longest stretch of waits awake without a turn through the reactor, so that the thread's
  // timers and posted work (the idle watch, a client placed on it) are not held back.
  static constexpr std::chrono::milliseconds stretch{1};

  enum class Result : std::uint8_t {
    read,   // bytes came: `got` of them are in the buffer
    none,   // nothing came within the limit, or no wait was tried: wait on the reactor
    yield,  // the stretch is over: take a turn through the reactor, then wait awake again
  };

  AwakeWait() = default;
  AwakeWait(const AwakeWait&) = delete;
  AwakeWait& operator=(const AwakeWait&) = delete;

  // Reads into `into` from the connected socket `fd` without blocking, until bytes come, the
  // socket reports its end or an error (left for the reactor's read to report), the limit
  // passes or `stopped` reads true. The thread's crowding is judged first, whether its waits
  // found their requests, were in vain or were not tried: a thread whose waits are mostly in
  // vain, or that waits asleep, is judged as often as one whose waits find their requests.
  template <class Stopped>
  Result wait(int fd, std::span<std::uint8_t> into, std::size_t& got, Stopped&& stopped) {
    got = 0;
    const auto start = Clock::now();
    auto& crowding = CpuCrowding::of_this_thread();
    crowding.judge(start);
    if (crowding.crowded(start)) return Result::none;
    if (skip_ != 0) {
      --skip_;
      return Result::none;
    }
    if (start - stretch_since_ >= stretch) {
      stretch_since_ = start;
      return Result::yield;
    }
    return finish(read_for(fd, into, got, start, stopped));
  }

  // The task went through the reactor: a new stretch begins.
  void through_reactor() { stretch_since_ = Clock::now(); }

 private:
  enum class Read : std::uint8_t { bytes, nothing, off_cpu, other };
  // A read tried again after longer than this: the thread was off its CPU in between.
  static constexpr std::chrono::microseconds off_cpu{20};

  template <class Stopped>
  static Read read_for(int fd, std::span<std::uint8_t> into, std::size_t& got, Clock::time_point start,
                       Stopped& stopped) {
    for (auto last = start;;) {
      const long n = try_read(fd, into);
      if (n > 0) {
        got = static_cast<std::size_t>(n);
        return Read::bytes;
      }
      if (n == 0) return Read::other;  // the end, or an error: the reactor's read reports it
      const auto now = Clock::now();
      if (now - last >= off_cpu) return Read::off_cpu;
      if (stopped() || now - start >= limit) return Read::nothing;
      last = now;
    }
  }
  // The bytes read, 0 at the socket's end or on an error, -1 while nothing is there.
  static long try_read(int fd, std::span<std::uint8_t> into);
  Result finish(Read r);

  std::uint32_t skip_ = 0;    // requests to wait for on the reactor before the next wait awake
  std::uint32_t misses_ = 0;  // waits in vain in a row
  Clock::time_point stretch_since_ = Clock::now();
};

}  // namespace mb::engine
