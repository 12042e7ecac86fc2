#pragma once
// EngineLink<Handle, Model>: a front end's hold on its engine: the handle that takes the
// commands and the shared state the views read, or no engine at all (not started, or stopped).
//
// Usage:
//   korv::EngineLink<MyEngineHandle, MyModel> link(std::move(handle), shared);
//   link.send(cmd::Connect{"plc-1"});   // any thread; dropped when no engine runs
//   auto rows = link.read([](const MyModel& m) { return rows_of(m); });
//   if (link.version() != drawn_version) { ... }
//   link.stop();                        // or let the destructor do it
//
//   Without an engine, `read` runs on an empty model of the link's own and `version` is 0, so a
//   view draws the same way whether the engine started or not. `stop` stops the handle (for
//   korv::EngineHandle: the shutdown behind what was sent, then a join of at most the exit
//   limit) and leaves the link without an engine; a second stop does nothing.
//
//   Handle is anything with `send(Command)` and `stop()`, `stop` returning whether the thread
//   ended in time (or nothing). The state is korv::SharedState<Model> unless an engine wraps it
//   in a type of its own (the third parameter) with the same `read`, and `version()` where the
//   link's `version` is called. `send`, `stop`, `running`, `state` and `version` may be called
//   from any thread; `read` copies the state's pointer under the link's lock and reads without
//   it, so a read never waits on a send. Moves and `handle` are for the owner's thread only.
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "korv/engine/shared_state.hpp"

namespace korv {

template <class Handle, class Model, class State = SharedState<Model>>
class EngineLink {
 public:
  // No engine: sends are dropped and reads see the empty model.
  EngineLink() = default;
  EngineLink(Handle handle, std::shared_ptr<State> shared) : handle_(std::move(handle)), shared_(std::move(shared)) {}
  EngineLink(EngineLink&& other) noexcept {
    std::lock_guard lock(other.mutex_);
    handle_ = std::move(other.handle_);
    shared_ = std::move(other.shared_);
  }
  // Stops the engine this link held first.
  EngineLink& operator=(EngineLink&& other) noexcept {
    if (this == &other) return *this;
    stop();
    std::scoped_lock lock(mutex_, other.mutex_);
    handle_ = std::move(other.handle_);
    shared_ = std::move(other.shared_);
    return *this;
  }
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;
  ~EngineLink() { stop(); }

  // Whether an engine runs behind the link (started and not stopped).
  bool running() const {
    std::lock_guard lock(mutex_);
    return shared_ != nullptr;
  }

  // Queues a command; dropped when no engine runs. Never blocks on the engine, only on a stop
  // in progress.
  template <class Command>
  void send(Command&& command) {
    std::lock_guard lock(mutex_);
    if (shared_) handle_.send(std::forward<Command>(command));
  }

  // Runs `reader(const Model&)` (or `reader(const Model&, std::uint64_t version)`) under the
  // state's read lock, or on the empty model when no engine runs, and returns what it returns.
  template <class F>
  auto read(F&& reader) const {
    if (const auto shared = state()) return shared->read(std::forward<F>(reader));
    if constexpr (std::is_invocable_v<F, const Model&, std::uint64_t>)
      return std::forward<F>(reader)(empty_, std::uint64_t{0});
    else
      return std::forward<F>(reader)(empty_);
  }

  // The state's number of publications; 0 when no engine runs.
  std::uint64_t version() const {
    const auto shared = state();
    return shared ? shared->version() : 0;
  }

  // The shared state while an engine runs, else null.
  std::shared_ptr<State> state() const {
    std::lock_guard lock(mutex_);
    return shared_;
  }

  // The handle, for an engine's calls beyond `send` (ids, typed requests). The owner's thread
  // only; after a stop it is an empty handle.
  Handle& handle() { return handle_; }
  const Handle& handle() const { return handle_; }

  // Stops the engine and leaves the link without one. True when the engine's thread ended in
  // time, or nothing ran.
  bool stop() {
    std::lock_guard lock(mutex_);
    if (!shared_) return true;
    bool joined = true;
    if constexpr (std::same_as<decltype(handle_.stop()), bool>)
      joined = handle_.stop();
    else
      handle_.stop();
    handle_ = Handle();
    shared_.reset();
    return joined;
  }

 private:
  mutable std::mutex mutex_;
  Handle handle_{};
  std::shared_ptr<State> shared_;
  Model empty_{};
};

}  // namespace korv
