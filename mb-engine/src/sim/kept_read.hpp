#pragma once
// Reading the next request of a client whose serving thread is kept on the client's CPU
// (client_cpu): one blocking read of bounded time, where the reactor takes two calls (its wait
// and then the read).
//
// Kept on the client's CPU, the thread and its client take turns on that CPU, and each request
// costs the sum of their CPU time: a call less a request is a request sooner. While it reads
// this way the client's socket is blocking, so every other use of the socket must not block:
// a write asks for MSG_DONTWAIT, and `leave` makes the socket non-blocking again before the
// reactor waits on it. A read returns within `bound` when no request comes, and a task reading
// this way takes a turn through the reactor at least every `stretch`, so that the thread's
// timers and posted work (the idle watch, a client placed on it) are not held back, and a
// stopped simulator is seen within the bound.
//
// Who calls: the task of one client, on its serving thread, only while the thread is kept on
// the client's CPU and the client is its only one. Blocks for at most `bound` a read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mb::engine {

class KeptRead {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds bound{1};
  static constexpr std::chrono::milliseconds stretch{1};

  enum class Result : std::uint8_t {
    read,   // bytes came: `got` of them are in the buffer
    none,   // nothing came within the bound, or the read failed: wait on the reactor
    ended,  // the client closed its side
  };

  KeptRead() = default;
  KeptRead(const KeptRead&) = delete;
  KeptRead& operator=(const KeptRead&) = delete;

  // Makes `fd` blocking (its reads bounded) if it is not yet, and reads into `into`.
  Result read(int fd, std::span<std::uint8_t> into, std::size_t& got);
  // Makes `fd` non-blocking again if a read made it blocking.
  void leave(int fd);
  // Whether the task is due a turn through the reactor; the turn is counted as taken.
  bool turn_due(Clock::time_point now);
  bool blocking() const { return blocking_; }

 private:
  bool blocking_ = false;
  bool bounded_ = false;  // the socket's read bound is set: it stays with the socket
  Clock::time_point turn_at_{};
};

}  // namespace mb::engine
