// The bus timeline and its statistics: occupancy, shares, cycle bus time, time lost.
#include "mb/engine/stats.hpp"

#include <algorithm>

namespace mb::engine {

namespace {
constexpr std::uint64_t timeline_span_us = 60'000'000;
constexpr std::uint64_t window_us = 10'000'000;
}  // namespace

void BusTimeline::add(const BusTimelineEntry& entry) {
  if (!first_transaction_us) first_transaction_us = entry.start_us;
  entries.push_back(entry);
  while (!entries.empty() && entries.front().end_us + timeline_span_us < entry.end_us) entries.pop_front();
}

void BusTimeline::set_cycle_time(std::uint8_t unit, std::uint64_t bus_us) {
  for (auto& [u, t] : cycle_bus_time)
    if (u == unit) {
      t = bus_us;
      return;
    }
  cycle_bus_time.emplace_back(unit, bus_us);
}

void BusTimeline::remove_cycle_time(std::uint8_t unit) {
  std::erase_if(cycle_bus_time, [&](auto& p) { return p.first == unit; });
}

SchedulerStats compute_bus_stats(const BusTimeline& timeline, std::uint64_t now, std::uint32_t inter_frame_us,
                                 float char_time_us) {
  SchedulerStats s;
  std::uint64_t wstart = now > window_us ? now - window_us : 0;
  std::uint64_t wlen = window_us;
  if (timeline.first_transaction_us) {
    std::uint64_t from = std::max(wstart, *timeline.first_transaction_us);
    wlen = now > from ? now - from : 0;
    if (wlen == 0) wlen = 1;
  }
  std::uint64_t total = 0;
  std::vector<std::pair<std::uint8_t, std::uint64_t>> per_unit;
  for (const auto& e : timeline.entries) {
    if (e.end_us <= wstart) continue;
    std::uint64_t st = std::max(e.start_us, wstart);
    std::uint64_t busy = e.end_us > st ? e.end_us - st : 0;
    total += busy;
    auto it = std::find_if(per_unit.begin(), per_unit.end(), [&](auto& p) { return p.first == e.unit; });
    if (it == per_unit.end())
      per_unit.emplace_back(e.unit, busy);
    else
      it->second += busy;
  }
  std::stable_sort(per_unit.begin(), per_unit.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [u, busy] : per_unit) {
    UnitBusShare share;
    share.unit = u;
    share.busy_ms = static_cast<float>(busy / 1000.0);
    share.share = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(busy) / static_cast<double>(total) * 100.0);
    s.units.push_back(share);
  }
  s.occupancy = static_cast<float>(std::min(static_cast<double>(total) / static_cast<double>(wlen) * 100.0, 100.0));
  std::uint64_t cycle = 0;
  for (auto& p : timeline.cycle_bus_time) cycle += p.second;
  s.cycle_bus_time_ms = static_cast<float>(cycle / 1000.0);
  std::uint64_t lost = 0;
  std::uint32_t count = 0;
  std::uint64_t lost_from = now > timeline_span_us ? now - timeline_span_us : 0;
  for (const auto& e : timeline.entries) {
    if (!e.no_reply || e.end_us < lost_from) continue;
    lost += e.end_us > e.start_us ? e.end_us - e.start_us : 0;
    ++count;
  }
  s.time_lost_ms = static_cast<float>(lost / 1000.0);
  s.no_replies = count;
  s.inter_frame_us = inter_frame_us;
  s.char_time_us = char_time_us;
  return s;
}

}  // namespace mb::engine
