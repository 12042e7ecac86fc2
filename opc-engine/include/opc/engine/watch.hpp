#pragma once
// Watch<T>: a value that one side publishes and others read and wait on, with a change count and
// an end; listeners are called (outside the lock) after each change and at the close.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace opc {

template <class T>
class Watch {
 public:
  Watch() = default;
  explicit Watch(T initial) : value_(std::move(initial)) {}

  // Any thread. Changes the value under the write lock, then calls every listener.
  template <class F>
  void modify(F&& change) {
    {
      std::unique_lock lock(mutex_);
      if (closed_) return;
      std::forward<F>(change)(value_);
      ++version_;
    }
    notify();
  }
  void publish(T value) {
    modify([&](T& v) { v = std::move(value); });
  }
  // Runs `reader(const T&)` under the read lock.
  template <class F>
  auto read(F&& reader) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(reader)(static_cast<const T&>(value_));
  }
  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  std::uint64_t version() const {
    std::shared_lock lock(mutex_);
    return version_;
  }
  bool closed() const {
    std::shared_lock lock(mutex_);
    return closed_;
  }
  // Ends the watch: the value stays readable, nothing changes it any more.
  void close() {
    {
      std::unique_lock lock(mutex_);
      if (closed_) return;
      closed_ = true;
    }
    notify();
  }

  // The listener runs on the changing thread; it must be short and must not change the watch.
  int subscribe(std::function<void()> listener) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.emplace(next_id_, std::move(listener));
    return next_id_++;
  }
  void unsubscribe(int id) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(id);
  }

 private:
  void notify() {
    std::lock_guard lock(listeners_mutex_);
    for (auto& [id, listener] : listeners_) listener();
  }

  mutable std::shared_mutex mutex_;
  T value_{};
  std::uint64_t version_ = 0;
  bool closed_ = false;
  std::mutex listeners_mutex_;
  std::map<int, std::function<void()>> listeners_;
  int next_id_ = 1;
};

}  // namespace opc
