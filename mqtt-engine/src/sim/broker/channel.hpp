#pragma once
// The outgoing channel of one broker connection (encoded frames and the close marker) and
// the kick that ends a connection's packet loop.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "mqtt/types.hpp"

namespace mqtt::engine::sim {

// What a channel or a kick calls to wake its connection: a plain function and its context,
// which cost no allocation.
struct Wake {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;
  void operator()() const {
    if (call) call(context);
  }
};

// A lock of one byte for a channel's few short steps (a push, a take): a broker holds a
// channel for every connection, and a mutex costs forty bytes. A waiter sleeps on the flag.
class ByteLock {
 public:
  void lock() noexcept {
    while (flag_.test_and_set(std::memory_order_acquire)) flag_.wait(true, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    flag_.clear(std::memory_order_release);
    flag_.notify_one();
  }

 private:
  std::atomic_flag flag_;
};

// Unbounded: pushing never waits. The writer takes everything queued at once.
class OutChannel {
 public:
  // False when the channel is closed or its writer has gone (the frame is dropped).
  bool push(Bytes frame);
  // The close marker: the writer sends what it holds, then closes.
  void close();
  // Bytes pushed and not yet written, counted up to 4 GiB (what reads it compares it with a
  // limit far below).
  std::size_t unsent() const;

  // Writer side.
  struct Batch {
    std::vector<Bytes> frames;
    bool closing = false;
  };
  Batch take();
  void written(std::size_t bytes);
  // Called after each push and the close, outside the channel's lock.
  void set_wake(Wake wake);
  void writer_gone();

 private:
  // Ordered so that the count, the lock and the flags share one word.
  std::vector<Bytes> frames_;
  Wake wake_;
  std::uint32_t unsent_ = 0;
  mutable ByteLock m_;
  bool closing_ = false;
  bool gone_ = false;
};

// One-shot: whoever fires it ends the connection without its will.
struct Kick {
  Wake wake;
  bool fired = false;  // last: what holds a kick in place may use the bytes after it
  void fire() {
    if (fired) return;
    fired = true;
    wake();
  }
};

}  // namespace mqtt::engine::sim
