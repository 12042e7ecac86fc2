#pragma once
// SharedState<Model>: the model an engine publishes and its views read, versioned, behind a
// reader-writer lock, with the change signal that wakes the repaint task.
//
// Usage:
//   The engine thread (and its tasks) change the model only through `publish`: one call is one
//   change, made under the write lock; the version grows by one, then the lock is released and
//   `change` is notified. A reader never sees half of a change.
//
//     shared->publish([&](Model& m) { m.connections.push_back(std::move(state)); });
//
//   A view reads in two steps, never holding the lock across a frame:
//     1. compare `version()` (no lock) with the version it drew last; equal means nothing changed;
//     2. otherwise copy out what it draws inside one `read`, and keep that copy and the version:
//
//     if (shared->version() != drawn_version) {
//       rows = shared->read([&](const Model& m, std::uint64_t version) {
//         drawn_version = version;  // read under the same lock as the rows: they always match
//         return rows_of(m);
//       });
//     }
//
//   When the model type has a function `stamp_version(Model&, std::uint64_t)` found by argument
//   lookup, `publish` calls it under the write lock after each change with the new version, so the
//   model can carry its version (and, say, its change time) as fields of its own.
//
// This header has no Asio in it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "korv/engine/change_signal.hpp"

namespace korv {

template <class Model>
class SharedState {
 public:
  ChangeSignal change;

  SharedState() = default;
  explicit SharedState(Model initial) : model_(std::move(initial)) {}
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  // One change under the write lock: `change_model(Model&)`, the version, the stamp; then the
  // change signal, outside the lock.
  template <class F>
  void publish(F&& change_model) {
    publish_quietly(std::forward<F>(change_model));
    change.notify();
  }

  // The same change without the change signal: the version moves, so the next frame that
  // something else causes draws it, but nothing is woken for it. For changes that alter nothing
  // shown; the writer decides whether to notify `change` after all.
  template <class F>
  void publish_quietly(F&& change_model) {
    std::unique_lock lock(mutex_);
    std::forward<F>(change_model)(model_);
    const std::uint64_t next = version_.load(std::memory_order_relaxed) + 1;
    if constexpr (requires(Model& m) { stamp_version(m, std::uint64_t{}); }) stamp_version(model_, next);
    version_.store(next, std::memory_order_release);
  }

  // Runs `reader(const Model&)` or `reader(const Model&, std::uint64_t version)` under the read
  // lock and returns what it returns. Copy out what you need; do not keep references.
  template <class F>
  auto read(F&& reader) const {
    std::shared_lock lock(mutex_);
    if constexpr (std::is_invocable_v<F, const Model&, std::uint64_t>)
      return std::forward<F>(reader)(static_cast<const Model&>(model_), version_.load(std::memory_order_relaxed));
    else
      return std::forward<F>(reader)(static_cast<const Model&>(model_));
  }

  // The number of publications so far; read without the lock.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex mutex_;
  Model model_{};
  std::atomic<std::uint64_t> version_{0};
};

}  // namespace korv
