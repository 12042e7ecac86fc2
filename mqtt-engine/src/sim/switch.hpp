#pragma once
// A watched on/off switch of the simulator (the edge node's kill switch): its latest value,
// a count of its changes, and the wake-ups of the tasks that wait on it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace mqtt::engine::sim {

class SimSwitch {
 public:
  bool value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Counts the changes: a waiter compares it with the count it last saw.
  std::uint64_t version() const {
    std::lock_guard lock(mutex_);
    return version_;
  }
  // Setting the value it already has changes nothing.
  void set(bool v) {
    {
      std::lock_guard lock(mutex_);
      if (v == value_) return;
      value_ = v;
      ++version_;
    }
    wake();
  }
  // Tells every waiter to stop.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      ++version_;
    }
    wake();
  }
  // `wake` runs at every change until the waiter is removed.
  std::uint64_t add_waiter(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    waiters_.emplace(++next_waiter_, std::move(wake));
    return next_waiter_;
  }
  void remove_waiter(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    waiters_.erase(id);
  }

 private:
  void wake() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, w] : waiters_) calls.push_back(w);
    }
    for (auto& c : calls) c();
  }
  mutable std::mutex mutex_;
  bool value_ = false;
  bool closed_ = false;
  std::uint64_t version_ = 0;
  std::uint64_t next_waiter_ = 0;
  std::map<std::uint64_t, std::function<void()>> waiters_;
};

}  // namespace mqtt::engine::sim
