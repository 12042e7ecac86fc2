#pragma once
// DueWheel, the monitored items holding a value their next sample is to take, filed by the timer
// tick that sample falls in, round a wheel of slots one tick wide. A tick looks at the items of
// the slots it reached alone, not at every item of a plant-sized subscription; an item filed a
// turn or more ahead is looked at once a turn. The item keeps where it is filed.
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace ua::server {

struct MonitoredItem;

class DueWheel {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr std::size_t slot_count = 1024;

  // Slots `tick` wide; the wheel starts at `start`.
  DueWheel(std::chrono::steady_clock::duration tick, Time start);

  // Files an item not filed by its `next_sample`; one due before the slot reached is filed in it.
  void add(MonitoredItem& item);
  // Takes a filed item out; nothing for one not filed.
  void remove(MonitoredItem& item);
  // Takes out every item of the slots from the last reached up to `now`'s (at most one turn)
  // and hands each to `visit`, which may file it again; the slot of `now` is looked at again
  // by each tick until the wheel passes it.
  template <class Visit>
  void reach(Time now, Visit&& visit) {
    const std::int64_t target = tick_of(now);
    std::int64_t from = reached_ + static_cast<std::int64_t>(slot_count) <= target
                            ? target - static_cast<std::int64_t>(slot_count) + 1
                            : reached_;
    if (from > target) from = target;
    for (std::int64_t n = from; n <= target; ++n) {
      reached_ = n;
      auto& slot = slots_[static_cast<std::size_t>(n) % slot_count];
      if (slot.empty()) continue;
      // The slot gives up its storage with its items: a slot holds room for the items filed
      // in it now, not for the most it ever held.
      std::vector<MonitoredItem*> batch = std::exchange(slot, {});
      for (auto* item : batch) unfile(*item);
      for (auto* item : batch) visit(*item);
    }
  }
  std::size_t size() const { return filed_; }

 private:
  std::int64_t tick_of(Time t) const;
  void unfile(MonitoredItem& item);

  std::chrono::steady_clock::duration tick_;
  std::int64_t reached_;
  std::vector<std::vector<MonitoredItem*>> slots_;
  std::size_t filed_ = 0;
};

}  // namespace ua::server
