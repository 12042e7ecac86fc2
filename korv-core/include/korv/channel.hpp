#pragma once
// An unbounded channel between tasks or threads: many sending ends, one receiving end. A send
// fails once the receiver is gone; the receiver sees the channel ended once every sender is
// gone and nothing is left. The receiver polls, waits on a worker thread, or has a wake-up
// called when an item arrives or the last sender goes.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korv {

template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver = true;
    std::function<void()> wake;
    // Wakes a waiting receiver and calls the wake-up outside the lock.
    void notify(std::unique_lock<std::mutex>& lock) {
      ready.notify_all();
      auto w = wake;
      lock.unlock();
      if (w) w();
    }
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
    ~Sender() { reset(); }
    // False when the receiving end is gone (the item is dropped).
    bool send(T item) const {
      if (!s_) return false;
      std::unique_lock lock(s_->mutex);
      if (!s_->receiver) return false;
      s_->items.push_back(std::move(item));
      s_->notify(lock);
      return true;
    }
    bool closed() const {
      if (!s_) return true;
      std::lock_guard lock(s_->mutex);
      return !s_->receiver;
    }
    // Lets go of this sending end.
    void reset() {
      if (!s_) return;
      auto s = std::exchange(s_, nullptr);
      std::unique_lock lock(s->mutex);
      if (--s->senders == 0) s->notify(lock);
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
      reset();
      s_ = std::move(o.s_);
      return *this;
    }
    Receiver(const Receiver&) = delete;
    ~Receiver() { reset(); }
    // Never waits: an item into `out`, nothing yet, or the end.
    Poll poll(std::optional<T>& out) {
      if (!s_) return Poll::closed;
      std::lock_guard lock(s_->mutex);
      if (!s_->items.empty()) {
        out.emplace(std::move(s_->items.front()));
        s_->items.pop_front();
        return Poll::ready;
      }
      return s_->senders == 0 ? Poll::closed : Poll::waiting;
    }
    // Never waits: the next item, if there is one.
    std::optional<T> try_pop() {
      std::optional<T> out;
      (void)poll(out);
      return out;
    }
    // Waits for the next item; none once every sender is gone and nothing is left.
    std::optional<T> receive() {
      if (!s_) return std::nullopt;
      std::unique_lock lock(s_->mutex);
      s_->ready.wait(lock, [&] { return !s_->items.empty() || s_->senders == 0; });
      if (s_->items.empty()) return std::nullopt;
      T item = std::move(s_->items.front());
      s_->items.pop_front();
      return item;
    }
    // Drained with no sending end left.
    bool ended() const {
      if (!s_) return true;
      std::lock_guard lock(s_->mutex);
      return s_->items.empty() && s_->senders == 0;
    }
    // Something to take, or the end to see.
    bool ready() const {
      if (!s_) return true;
      std::lock_guard lock(s_->mutex);
      return !s_->items.empty() || s_->senders == 0;
    }
    void set_wake(std::function<void()> wake) {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      s_->wake = std::move(wake);
    }
    // Closes the channel: later sends fail and what was queued is dropped.
    void reset() {
      if (!s_) return;
      auto s = std::exchange(s_, nullptr);
      std::lock_guard lock(s->mutex);
      s->receiver = false;
      s->items.clear();
      s->wake = nullptr;
    }

   private:
    std::shared_ptr<State> s_;
  };

  // A new channel: one sending end and its receiving end.
  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<State>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace korv
