#pragma once
// A channel between threads: many senders, one receiver, unbounded. A send fails once the
// receiver is gone; the receiver sees the channel closed once every sender is gone and the
// queue is empty. The GUI side only polls; a worker may wait.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mqtt::ui {

template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    int senders = 0;
    bool receiver = true;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
      std::swap(s_, o.s_);
      return *this;
    }
    ~Sender() {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      --s_->senders;
      s_->ready.notify_all();
    }
    // False when the receiver is gone (the value is dropped).
    bool send(T value) const {
      if (!s_) return false;
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver) return false;
      s_->items.push_back(std::move(value));
      s_->ready.notify_one();
      return true;
    }

   private:
    void attach() {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
    std::shared_ptr<State> s_;
  };

  enum class Poll { ready, waiting, closed };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
      close();
      s_ = std::move(o.s_);
      return *this;
    }
    ~Receiver() { close(); }
    // Never waits.
    Poll poll(std::optional<T>& out) {
      std::lock_guard lock(s_->mutex);
      if (!s_->items.empty()) {
        out.emplace(std::move(s_->items.front()));
        s_->items.pop_front();
        return Poll::ready;
      }
      return s_->senders == 0 ? Poll::closed : Poll::waiting;
    }
    // Waits for the next value; none once every sender is gone and nothing is left.
    std::optional<T> receive() {
      std::unique_lock lock(s_->mutex);
      s_->ready.wait(lock, [&] { return !s_->items.empty() || s_->senders == 0; });
      if (s_->items.empty()) return std::nullopt;
      T value = std::move(s_->items.front());
      s_->items.pop_front();
      return value;
    }

   private:
    void close() {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      s_->receiver = false;
      s_->items.clear();
    }
    std::shared_ptr<State> s_;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<State>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace mqtt::ui
