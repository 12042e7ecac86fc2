#include "server/subscriptions/value_queue.hpp"

#include <algorithm>
#include <utility>

namespace ua::server {

void ValueQueue::push(HeldValue value, std::size_t capacity, bool discard_oldest) {
  capacity = std::max<std::size_t>(capacity, 1);
  if (capacity == 1 && (!many_ || many_->empty())) {
    // Either way a full queue of one keeps the newest value, marked.
    one_overflowed_ = one_;
    one_ = true;
    last_ = std::move(value);
    return;
  }
  spill();
  auto& values = many();
  last_ = value;
  if (values.size() < capacity) {
    values.push_back(std::move(value));
    return;
  }
  if (discard_oldest) {
    values.erase(values.begin());
    values.push_back(std::move(value));
    (capacity > 1 ? values.front() : values.back()).add_status_bits(overflow_bits);
    return;
  }
  value.add_status_bits(overflow_bits);
  values.back() = std::move(value);
}

void ValueQueue::forget_last() {
  spill();
  last_ = HeldValue();
}

HeldValue ValueQueue::at(std::size_t i) const { return one_ ? implied() : (*many_)[i]; }

HeldValue ValueQueue::take_front() {
  if (one_) {
    HeldValue out = implied();
    one_ = false;
    one_overflowed_ = false;
    return out;
  }
  HeldValue out = std::move(many_->front());
  many_->erase(many_->begin());
  return out;
}

void ValueQueue::trim(std::size_t capacity) {
  if (many_ && many_->size() > capacity)
    many_->erase(many_->begin(), many_->end() - static_cast<std::ptrdiff_t>(capacity));
}

void ValueQueue::clear() {
  if (many_) many_->clear();
  one_ = false;
  one_overflowed_ = false;
}

HeldValue ValueQueue::implied() const {
  HeldValue out = last_;
  if (one_overflowed_) out.add_status_bits(overflow_bits);
  return out;
}

void ValueQueue::spill() {
  if (!one_) return;
  many().push_back(implied());
  one_ = false;
  one_overflowed_ = false;
}

std::vector<HeldValue>& ValueQueue::many() {
  if (!many_) many_ = std::make_unique<std::vector<HeldValue>>();
  return *many_;
}

}  // namespace ua::server
