#pragma once
// The bus timeline of a connection and the statistics computed from it.
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "mb/engine/model.hpp"

namespace mb::engine {

struct BusTimelineEntry {
  std::uint64_t start_us = 0;
  std::uint64_t end_us = 0;
  std::uint8_t unit = 0;
  bool no_reply = false;
};

struct BusTimeline {
  std::deque<BusTimelineEntry> entries;
  std::optional<std::uint64_t> first_transaction_us;
  std::vector<std::pair<std::uint8_t, std::uint64_t>> cycle_bus_time;  // unit, µs

  // Appends and drops entries that ended more than 60 s before this one.
  void add(const BusTimelineEntry& entry);
  void set_cycle_time(std::uint8_t unit, std::uint64_t bus_us);
  void remove_cycle_time(std::uint8_t unit);
};

SchedulerStats compute_bus_stats(const BusTimeline& timeline, std::uint64_t now, std::uint32_t inter_frame_us,
                                 float char_time_us);

}  // namespace mb::engine
