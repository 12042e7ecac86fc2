#pragma once
// A one-way channel between a worker and the user-interface thread: the worker sends, the UI
// polls without waiting and sees when every sender has gone without a message.
//
//   auto [tx, rx] = opc::ui::make_channel<Outcome>();
//   spawn_job([tx = std::move(tx)]() mutable { tx.send(work()); });
//   ... each frame: if (auto v = rx.try_take()) show(*v); else if (rx.closed()) fail();
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace opc::ui {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  int senders = 0;
  bool receiver = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // False when the receiver is gone (the value is dropped). Never blocks beyond a short lock.
  bool send(T value) {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver) return false;
    state_->queue.push_back(std::move(value));
    return true;
  }
  void reset() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
    state_.reset();
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { drop(); }

  // The oldest value sent, or nothing yet.
  std::optional<T> try_take() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> out(std::move(state_->queue.front()));
    state_->queue.pop_front();
    return out;
  }
  // Nothing is queued and no sender is left: no message will come.
  bool closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && state_->senders == 0;
  }

 private:
  void drop() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver = false;
    state_->queue.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace opc::ui
