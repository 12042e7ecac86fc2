#pragma once
// ValueQueue, a data item's queue of values together with the value it queued last (what the
// filter compares the next sample with). A queue of one, the default, holds nothing of its own:
// its one value is the last queued, marked with the overflow bits on the way out when one was
// dropped for it. A longer queue keeps its values in a vector, oldest first, made when it first
// holds two.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "server/subscriptions/held_value.hpp"

namespace ua::server {

// The InfoBits of a DataValue whose queue overflowed: InfoType DataValue and Overflow.
inline constexpr std::uint32_t overflow_bits = 0x00000480;

class ValueQueue {
 public:
  // Queues `value` in a queue of `capacity` values (at least one), dropping by discardOldest
  // when full and marking the value that remains next to the gap; `value` becomes the last one
  // queued.
  void push(HeldValue value, std::size_t capacity, bool discard_oldest);
  // The value queued last, though it may have been sent since; empty when none was queued
  // since the last `forget_last`.
  const HeldValue& last() const { return last_; }
  // Forgets the value queued last, so that the next sample passes whatever it is; the values
  // still queued stay.
  void forget_last();

  std::size_t size() const { return one_ ? 1 : many_ ? many_->size() : 0; }
  bool empty() const { return size() == 0; }
  // The value at `i` (from the oldest) as it will be sent; `i` below size().
  HeldValue at(std::size_t i) const;
  // Takes the oldest value out; the queue is not empty.
  HeldValue take_front();
  // Drops the oldest values until at most `capacity` remain.
  void trim(std::size_t capacity);
  void clear();

 private:
  // The implied value as it will be sent.
  HeldValue implied() const;
  // Moves the implied value into the vector, ahead of a longer queue's values.
  void spill();
  std::vector<HeldValue>& many();

  HeldValue last_;
  std::unique_ptr<std::vector<HeldValue>> many_;  // null until a queue holds two
  bool one_ = false;           // the queue is `last_` alone (`many_` is then empty)
  bool one_overflowed_ = false;  // ... which is marked: a value was dropped for it
};

}  // namespace ua::server
