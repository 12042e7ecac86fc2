#pragma once
// Session state that holds no memory until it is first used: most of a broker's sessions
// never queue, alias a topic or receive at QoS 2, so each such part costs one pointer until then.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace mqtt::engine::sim {

// A container made on the first `get()`; `find()` looks without making it.
template <class T>
class Lazy {
 public:
  T& get() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  T* find() const { return p_.get(); }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<T> p_;
};

// A first-in first-out queue that gives its memory back whenever it empties.
template <class T>
class LazyQueue {
 public:
  std::size_t size() const { return q_ ? q_->size() : 0; }
  bool empty() const { return !q_ || q_->empty(); }
  void push_back(T value) {
    if (!q_) q_ = std::make_unique<std::deque<T>>();
    q_->push_back(std::move(value));
  }
  // Not empty.
  T& front() { return q_->front(); }
  void pop_front() {
    q_->pop_front();
    if (q_->empty()) q_.reset();
  }
  void clear() { q_.reset(); }
  // Takes out the first element that `pred` holds for, if any.
  template <class Pred>
  std::optional<T> take_first_if(Pred pred) {
    if (!q_) return std::nullopt;
    for (auto it = q_->begin(); it != q_->end(); ++it)
      if (pred(*it)) {
        std::optional<T> taken(std::move(*it));
        q_->erase(it);
        if (q_->empty()) q_.reset();
        return taken;
      }
    return std::nullopt;
  }

 private:
  std::unique_ptr<std::deque<T>> q_;
};

}  // namespace mqtt::engine::sim
