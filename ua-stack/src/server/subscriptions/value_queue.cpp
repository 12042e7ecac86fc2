/*
 * Queues values either in place, in `older_` and `last_`, or in the vector, and never in both at
 * once: values go in place only while the vector is empty, and spill moves them out before the
 * vector is used. `last_` also outlives its sending, as the value the next sample is compared
 * with. held_ therefore tells whether it is still queued.
 */
#include "server/subscriptions/value_queue.hpp"

#include <algorithm>
#include <utility>

namespace ua::server {

namespace {

// `value` as it will be sent: with the overflow bits when a value was dropped for it.
HeldValue marked(HeldValue value, bool overflowed) {
  if (overflowed) value.add_status_bits(overflow_bits);
  return value;
}

}  // namespace

void ValueQueue::push(HeldValue value, std::size_t capacity, bool discard_oldest) {
  capacity = std::max<std::size_t>(capacity, 1);
  // A small queue stays in the vector until that drains; a value put in place earlier would be
  // taken ahead of older ones.
  if (capacity <= in_place_capacity && (!many_ || many_->empty())) {
    push_in_place(std::move(value), capacity, discard_oldest);
    return;
  }
  spill();
  auto& values = many();
  // Copied before any marking, so the overflow bits do not reach the value used for comparison.
  last_ = value;
  if (values.size() < capacity) {
    values.push_back(std::move(value));
    return;
  }
  // With a capacity of 3 holding 1, 2, 3, pushing 4 leaves 2 (marked), 3, 4; when the newest is
  // discarded instead it leaves 1, 2, 4 (marked).
  if (discard_oldest) {
    values.erase(values.begin());
    values.push_back(std::move(value));
    (capacity > 1 ? values.front() : values.back()).add_status_bits(overflow_bits);
    return;
  }
  value.add_status_bits(overflow_bits);
  values.back() = std::move(value);
}

void ValueQueue::push_in_place(HeldValue value, std::size_t capacity, bool discard_oldest) {
  trim(capacity);
  if (held_ < capacity) {
    // With nothing held, `last_` is a value already sent and is simply overwritten.
    if (held_ == 1) {
      older_ = std::exchange(last_, HeldValue());
      older_marked_ = last_marked_;
    }
    ++held_;
    last_ = std::move(value);
    last_marked_ = false;
    return;
  }
  // Full. A queue of one keeps the newest value either way, marked; a queue of two drops the
  // oldest, marking the value that is now the oldest, or replaces the newest, marking it.
  if (capacity > 1 && discard_oldest) {
    older_ = std::exchange(last_, HeldValue());
    older_marked_ = true;
    last_ = std::move(value);
    last_marked_ = false;
    return;
  }
  last_ = std::move(value);
  last_marked_ = true;
}

void ValueQueue::forget_last() {
  // The newest queued value may live in `last_` itself, so it must move to the vector before
  // `last_` is emptied.
  spill();
  last_ = HeldValue();
}

HeldValue ValueQueue::at(std::size_t i) const {
  if (held_ == 0) return (*many_)[i];
  return i == 0 && held_ == 2 ? marked(older_, older_marked_) : marked(last_, last_marked_);
}

HeldValue ValueQueue::take_front() {
  if (held_ == 2) {
    held_ = 1;
    const bool overflowed = older_marked_;
    older_marked_ = false;
    return marked(std::exchange(older_, HeldValue()), overflowed);
  }
  if (held_ == 1) {
    held_ = 0;
    const bool overflowed = last_marked_;
    last_marked_ = false;
    // Copied rather than moved out, because `last_` is still needed for the next comparison.
    return marked(last_, overflowed);
  }
  HeldValue out = std::move(many_->front());
  many_->erase(many_->begin());
  return out;
}

void ValueQueue::trim(std::size_t capacity) {
  if (many_ && many_->size() > capacity)
    many_->erase(many_->begin(), many_->end() - static_cast<std::ptrdiff_t>(capacity));
  if (held_ == 2 && capacity < 2) {
    older_ = HeldValue();
    older_marked_ = false;
    held_ = 1;
  }
  if (held_ == 1 && capacity == 0) {
    last_marked_ = false;
    held_ = 0;
  }
}

void ValueQueue::clear() {
  if (many_) many_->clear();
  older_ = HeldValue();
  held_ = 0;
  older_marked_ = false;
  last_marked_ = false;
}

void ValueQueue::spill() {
  if (held_ == 0) return;
  auto& values = many();
  if (held_ == 2) values.push_back(marked(std::exchange(older_, HeldValue()), older_marked_));
  // The marks are written into the values here, since the vector has no flags beside it.
  values.push_back(marked(last_, last_marked_));
  held_ = 0;
  older_marked_ = false;
  last_marked_ = false;
}

std::vector<HeldValue>& ValueQueue::many() {
  if (!many_) many_ = std::make_unique<std::vector<HeldValue>>();
  return *many_;
}

}  // namespace ua::server
