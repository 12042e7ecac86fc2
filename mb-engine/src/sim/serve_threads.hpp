#pragma once
// The threads a simulator serves its TCP clients on: each runs an io_context of its own, a
// client stays on the thread it was placed on for its life, and a new thread is started while
// every thread has a client and fewer than the most run. Eight clients of one simulator so
// spread over several CPUs, and a client alone on its thread may wait for its next request
// without holding any other client back.
//
// Who calls: the engine thread only (place, stop). Stopping ends every thread at once: the
// tasks still waiting on a thread are dropped with its io_context, their sockets closed.
#include <asio.hpp>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "korv/engine/engine_thread.hpp"

namespace mb::engine {

// One serving thread. Its body holds it too, so a thread left running never outlives its
// io_context. The tasks on the io_context hold their seats, and a seat holds only the count,
// so that dropping the io_context drops the tasks.
struct ServeThread {
  std::optional<asio::io_context> io{std::in_place, 1};
  // The clients placed on the thread and not yet ended.
  std::shared_ptr<std::atomic<std::size_t>> clients = std::make_shared<std::atomic<std::size_t>>(0);
  korv::EngineThread thread;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
};

// A client's place on its thread, counted while it is held. The thread's io_context outlives
// every task placed on it, and so the seats those tasks hold.
class ServeSeat {
 public:
  explicit ServeSeat(ServeThread& t) : io_(*t.io), clients_(t.clients) {
    clients_->fetch_add(1, std::memory_order_relaxed);
  }
  ServeSeat(const ServeSeat&) = delete;
  ServeSeat& operator=(const ServeSeat&) = delete;
  ~ServeSeat() { clients_->fetch_sub(1, std::memory_order_relaxed); }
  asio::io_context& io() const { return io_; }
  // Whether the holder is the thread's only client.
  bool alone() const { return clients_->load(std::memory_order_relaxed) == 1; }

 private:
  asio::io_context& io_;
  std::shared_ptr<std::atomic<std::size_t>> clients_;
};

class ServeThreads {
 public:
  explicit ServeThreads(std::size_t most = default_most());
  ServeThreads(const ServeThreads&) = delete;
  ServeThreads& operator=(const ServeThreads&) = delete;
  ~ServeThreads() { stop(); }

  // A seat on the thread with the fewest clients, a new thread while that one has any and
  // fewer than the most run; null when the system refuses every thread.
  std::shared_ptr<ServeSeat> place();
  // Stops every thread, joins it and drops its io_context with the tasks it still held.
  void stop();

  static std::size_t default_most();

 private:
  std::shared_ptr<ServeThread> start_thread();

  std::size_t most_;
  std::vector<std::shared_ptr<ServeThread>> threads_;
};

}  // namespace mb::engine
