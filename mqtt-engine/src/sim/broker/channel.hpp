#pragma once
// The outgoing channel of one broker connection (encoded frames and the close marker) and
// the kick that ends a connection's packet loop.
#include <cstddef>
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

// Unbounded: pushing never waits. The writer takes everything queued at once.
class OutChannel {
 public:
  // False when the channel is closed or its writer has gone (the frame is dropped).
  bool push(Bytes frame);
  // The close marker: the writer sends what it holds, then closes.
  void close();
  // Bytes pushed and not yet written.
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
  mutable std::mutex m_;
  std::vector<Bytes> frames_;
  std::size_t unsent_ = 0;
  bool closing_ = false;
  bool gone_ = false;
  Wake wake_;
};

// One-shot: whoever fires it ends the connection without its will.
struct Kick {
  bool fired = false;
  Wake wake;
  void fire() {
    if (fired) return;
    fired = true;
    wake();
  }
};

}  // namespace mqtt::engine::sim
