/*
 * Files items in the slots of a wheel by the tick of their next sample. Each item records its slot
 * and place, so removal needs no search.
 */
#include "server/subscriptions/due_wheel.hpp"

#include <algorithm>

#include "server/subscriptions/subscription.hpp"

namespace ua::server {

static_assert(DueWheel::slot_count <= MonitoredItem::not_due, "an item keeps its slot in 16 bits");

DueWheel::DueWheel(std::chrono::steady_clock::duration tick, Time start)
    : tick_(std::max(tick, std::chrono::steady_clock::duration(1))), reached_(0), slots_(slot_count) {
  reached_ = tick_of(start);
}

std::int64_t DueWheel::tick_of(Time t) const { return t.time_since_epoch() / tick_; }

void DueWheel::add(MonitoredItem& item) {
  if (item.due_slot != MonitoredItem::not_due) return;
  // An overdue item goes in the slot reached now. Tick 1030 falls in slot 6 of 1024.
  const auto n = std::max(tick_of(item.next_sample), reached_);
  auto& slot = slots_[static_cast<std::size_t>(n) % slot_count];
  item.due_slot = static_cast<std::uint16_t>(static_cast<std::size_t>(n) % slot_count);
  item.due_place = static_cast<std::uint32_t>(slot.size());
  slot.push_back(&item);
  ++filed_;
}

void DueWheel::remove(MonitoredItem& item) {
  if (item.due_slot == MonitoredItem::not_due) return;
  auto& slot = slots_[item.due_slot];
  // The slot's last item fills the gap and must learn its new place.
  auto* last = slot.back();
  slot[item.due_place] = last;
  last->due_place = item.due_place;
  slot.pop_back();
  item.due_slot = MonitoredItem::not_due;
  --filed_;
}

// Leaves the slot alone, as reach() has already emptied it.
void DueWheel::unfile(MonitoredItem& item) {
  item.due_slot = MonitoredItem::not_due;
  --filed_;
}

}  // namespace ua::server
