#pragma once
// ValueQueue, a data item's queue of values together with the value it queued last (what the
// filter compares the next sample with). A queue of one or two, what nearly every item asks for,
// holds its values in place: the newest is the last queued, the one before it beside it, each
// marked with the overflow bits on the way out when a value was dropped for it. A longer queue
// keeps its values in a vector, oldest first, made when it first holds three.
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
  // The longest queue held in place, with no allocation.
  static constexpr std::size_t in_place_capacity = 2;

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

  std::size_t size() const { return held_ + (many_ ? many_->size() : 0); }
  bool empty() const { return size() == 0; }
  // The value at `i` (from the oldest) as it will be sent; `i` below size().
  HeldValue at(std::size_t i) const;
  // Takes the oldest value out; the queue is not empty.
  HeldValue take_front();
  // Drops the oldest values until at most `capacity` remain.
  void trim(std::size_t capacity);
  void clear();

 private:
  // Queues in place: the queue holds at most two and no vector values.
  void push_in_place(HeldValue value, std::size_t capacity, bool discard_oldest);
  // Moves the values held in place into the vector, ahead of a longer queue's values.
  void spill();
  std::vector<HeldValue>& many();

  // The flags come last, so that a holder's small fields may sit in the tail padding after them.
  HeldValue older_;  // the value queued before `last_`, while two are held in place
  HeldValue last_;
  std::unique_ptr<std::vector<HeldValue>> many_;  // null until a queue holds three
  std::uint8_t held_ : 2 = 0;  // values queued in place: `last_`, with `older_` ahead of it when two
  bool older_marked_ : 1 = false;  // a value was dropped for `older_`
  bool last_marked_ : 1 = false;   // ... for `last_`
};

}  // namespace ua::server
