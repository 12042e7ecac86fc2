// The connection threads: started on demand, each running its io_context until the engine ends.
#include "conn_threads.hpp"

#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

namespace mb::engine {

ThreadWake::ThreadWake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadWake::~ThreadWake() {
  if (fd_ >= 0) ::close(fd_);
}

void ThreadWake::ring() const {
  if (fd_ >= 0) (void)::eventfd_write(fd_, 1);
}

void ThreadWake::clear() const {
  eventfd_t rings = 0;
  if (fd_ >= 0) (void)::eventfd_read(fd_, &rings);
}

ConnectionThreads::ConnectionThreads(asio::io_context& engine_io, std::size_t most)
    : engine_io_(engine_io), most_(std::max<std::size_t>(most, 1)) {}

std::size_t ConnectionThreads::default_most() {
  return std::max<std::size_t>(std::thread::hardware_concurrency() / 2, 1);
}

std::shared_ptr<ConnectionThread> ConnectionThreads::start_thread() {
  auto t = std::make_shared<ConnectionThread>();
  t->work.emplace(asio::make_work_guard(t->io));
  auto started = korv::start_engine_thread(fmt::format("mb-engine-{}", threads_.size() + 1), [t] {
    // As on the engine thread: a device due every millisecond is polled on time only when the
    // kernel does not hold the thread's timer wake-ups back by its usual slack.
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    t->io.run();
  });
  if (!started) return nullptr;
  t->thread = std::move(*started);
  threads_.push_back(t);
  return t;
}

Placement ConnectionThreads::place() {
  std::shared_ptr<ConnectionThread> least;
  for (const auto& t : threads_)
    if (!least || t->tasks.load(std::memory_order_relaxed) < least->tasks.load(std::memory_order_relaxed)) least = t;
  if (!least || (least->tasks.load(std::memory_order_relaxed) > 0 && threads_.size() < most_))
    if (auto fresh = start_thread()) least = std::move(fresh);
  if (!least) return Placement{engine_io_, nullptr};
  return Placement{least->io, std::make_shared<ThreadSeat>(least)};
}

void ConnectionThreads::stop() {
  for (auto& t : threads_) t->work.reset();
  for (auto& t : threads_) t->thread.join();
  threads_.clear();
}

}  // namespace mb::engine
