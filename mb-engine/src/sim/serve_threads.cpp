// The simulator's serving threads: started as clients come, stopped with the simulator.
#include "sim/serve_threads.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "sim/thread_slice.hpp"

namespace mb::engine {

ServeThreads::ServeThreads(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}

std::size_t ServeThreads::default_most() {
  return std::max<std::size_t>(std::thread::hardware_concurrency() / 2, 1);
}

std::shared_ptr<ServeThread> ServeThreads::start_thread() {
  auto t = std::make_shared<ServeThread>();
  t->work.emplace(asio::make_work_guard(*t->io));
  auto started = korv::start_engine_thread(fmt::format("mb-sim-{}", threads_.size() + 1), [t] {
    // Woken for each request, the thread asks to be run at once rather than after the busy
    // thread on its CPU; it serves as well without, only later while every CPU is busy.
    (void)ask_thread_slice(shortest_slice);
    t->io->run();
  });
  if (!started) return nullptr;
  t->thread = std::move(*started);
  threads_.push_back(t);
  return t;
}

std::shared_ptr<ServeSeat> ServeThreads::place() {
  std::shared_ptr<ServeThread> least;
  for (const auto& t : threads_)
    if (!least || t->clients->load(std::memory_order_relaxed) < least->clients->load(std::memory_order_relaxed))
      least = t;
  if (!least || (least->clients->load(std::memory_order_relaxed) > 0 && threads_.size() < most_))
    if (auto fresh = start_thread()) least = std::move(fresh);
  if (!least) return nullptr;
  return std::make_shared<ServeSeat>(*least);
}

void ServeThreads::stop() {
  for (auto& t : threads_) {
    t->work.reset();
    t->io->stop();
  }
  // A thread that ended lets its io_context go here, and with it the tasks it still held; one
  // that did not end within the limit keeps it.
  for (auto& t : threads_)
    if (t->thread.join()) t->io.reset();
  threads_.clear();
}

}  // namespace mb::engine
