// The tap sink: the bounded hand-off from the transport to the session task.
#include "stack/tap_sink.hpp"

namespace opc {

// Hands captured chunks from the transport's threads to a consumer that drains them. A chunk takes
// the queue if the byte budget and capacity allow, else fallback keeps it on the side list or
// counts it. Two mutexes guard the two lists, and the callback is copied under the lock but run
// after it.
void TapSink::push(CapturedChunk chunk) {
  const std::uint64_t size = chunk.bytes.size();
  const std::uint64_t before = in_flight_.load();
  const std::uint64_t total = before + size < before ? UINT64_MAX : before + size;
  if (total > budget_) return fallback(std::move(chunk));
  // Reserved before queueing, so a drain never subtracts bytes that were not yet added; both early
  // exits below give them back.
  in_flight_.fetch_add(size);
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      in_flight_.fetch_sub(size);
      return;
    }
    if (queue_.size() >= capacity_) {
      // Released first because fallback may call wake, which takes this same mutex.
      lock.unlock();
      in_flight_.fetch_sub(size);
      return fallback(std::move(chunk));
    }
    queue_.push_back(std::move(chunk));
  }
  wake();
}

void TapSink::fallback(CapturedChunk&& chunk) {
  if (chunk.carries_facts()) {
    std::unique_lock lock(side_mutex_);
    if (side_.size() < side_limit) {
      side_.push_back(std::move(chunk));
      lock.unlock();
      wake();
      return;
    }
  }
  dropped_.fetch_add(1);
}

void TapSink::drain(std::vector<CapturedChunk>& out, std::size_t max) {
  std::uint64_t taken = 0;
  {
    std::lock_guard lock(mutex_);
    while (max > 0 && !queue_.empty()) {
      taken += queue_.front().bytes.size();
      out.push_back(std::move(queue_.front()));
      queue_.pop_front();
      --max;
    }
  }
  in_flight_.fetch_sub(taken);
  std::vector<CapturedChunk> side;
  {
    std::lock_guard lock(side_mutex_);
    side.swap(side_);
  }
  // Side records come after queued ones, so the output need not follow capture order.
  for (auto& chunk : side) out.push_back(std::move(chunk));
}

void TapSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  wake_ = nullptr;
}

void TapSink::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void TapSink::wake() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  if (wake) wake();
}

bool TapSink::pending() {
  // Drops count as pending so that their number gets collected even when both lists are empty.
  if (dropped_.load() > 0) return true;
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) return true;
  }
  std::lock_guard lock(side_mutex_);
  return !side_.empty();
}

std::size_t TapSink::side_size() {
  std::lock_guard lock(side_mutex_);
  return side_.size();
}

}  // namespace opc
