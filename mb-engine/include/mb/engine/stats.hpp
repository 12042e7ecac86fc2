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

  // The entries that went without a reply, over the same 60 s.
  std::deque<BusTimelineEntry> no_reply_entries;
  // Entries dropped from the front so far: entry i of `entries` is number dropped + i.
  std::uint64_t dropped = 0;
  // Running sums over the 10 s statistics window, kept by compute_bus_stats so that each
  // computation costs the entries that entered or left the window, not the whole window.
  struct UnitSum {
    std::uint8_t unit = 0;
    std::uint64_t busy = 0;
    std::uint32_t count = 0;
  };
  struct WindowSums {
    std::uint64_t begin = 0;  // number of the first entry in the window
    std::uint64_t next = 0;   // number of the next entry to take in
    std::uint64_t start_us = 0;
    std::uint64_t total = 0;
    std::vector<UnitSum> units;  // in unit order
  };
  mutable WindowSums window;
  void set_cycle_time(std::uint8_t unit, std::uint64_t bus_us);
  void remove_cycle_time(std::uint8_t unit);
};

SchedulerStats compute_bus_stats(const BusTimeline& timeline, std::uint64_t now, std::uint32_t inter_frame_us,
                                 float char_time_us);
// The same figures into `out`, whose unit list keeps its room: a poll cycle computes them
// without allocating.
void compute_bus_stats_into(const BusTimeline& timeline, std::uint64_t now, std::uint32_t inter_frame_us,
                            float char_time_us, SchedulerStats& out);

}  // namespace mb::engine
