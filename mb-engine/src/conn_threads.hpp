#pragma once
// The threads the connection tasks run on: each with an io_context of its own, started as
// connections come, and shared out so that no thread carries more connections than another.
//
// Who calls: the engine thread only (place, stop). A connection stays on the thread it was
// placed on for the life of its task; a thread, once started, runs until the engine ends. The
// most threads is half the machine's hardware threads (at least one), so eight connections on a
// busy machine still spread over several CPUs while the front end and the peers keep theirs.
#include <asio.hpp>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "korv/engine/engine_thread.hpp"

namespace mb::engine {

// What wakes a task of the thread out of a wait on the thread itself (a reply's wait outside
// the reactor): an eventfd, rung when a message comes for a task that waits so or a task is
// placed on the thread. No fd (-1) when the system refused one: the tasks then wait through
// the reactor only.
class ThreadWake {
 public:
  ThreadWake();
  ThreadWake(const ThreadWake&) = delete;
  ThreadWake& operator=(const ThreadWake&) = delete;
  ~ThreadWake();
  int fd() const { return fd_; }
  void ring() const;
  // Takes the rings that came, so that the next wait waits.
  void clear() const;

 private:
  int fd_ = -1;
};

// One thread and its io_context. The thread's body holds it too, so a thread left running at
// exit never outlives its io_context.
struct ConnectionThread {
  asio::io_context io{1};
  // Its own: the channels of the thread's tasks hold it, not the thread and its queue.
  std::shared_ptr<const ThreadWake> wake = std::make_shared<const ThreadWake>();
  // The connections placed on the thread and not yet stopped (their seats).
  std::atomic<std::size_t> tasks{0};
  korv::EngineThread thread;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;  // the engine thread's
};

// A connection's place on its thread, counted while the seat is held.
struct ThreadSeat {
  std::shared_ptr<ConnectionThread> thread;
  ThreadSeat(const ThreadSeat&) = delete;
  ThreadSeat& operator=(const ThreadSeat&) = delete;
  explicit ThreadSeat(std::shared_ptr<ConnectionThread> t) : thread(std::move(t)) {
    thread->tasks.fetch_add(1, std::memory_order_relaxed);
  }
  ~ThreadSeat() { thread->tasks.fetch_sub(1, std::memory_order_relaxed); }
};

struct Placement {
  asio::io_context& io;
  std::shared_ptr<ThreadSeat> seat;  // null when the task runs on the engine's own io_context
};

class ConnectionThreads {
 public:
  // `engine_io` takes the tasks when the system refuses every thread.
  ConnectionThreads(asio::io_context& engine_io, std::size_t most = default_most());
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;
  ~ConnectionThreads() { stop(); }

  // The thread with the fewest live tasks, a new one while that one has any and fewer than the
  // most run.
  Placement place();
  // Lets each thread end once its tasks have ended, and joins it (at most the exit limit each).
  void stop();

  std::size_t count() const { return threads_.size(); }
  static std::size_t default_most();

 private:
  std::shared_ptr<ConnectionThread> start_thread();

  asio::io_context& engine_io_;
  std::size_t most_;
  std::vector<std::shared_ptr<ConnectionThread>> threads_;
};

}  // namespace mb::engine
