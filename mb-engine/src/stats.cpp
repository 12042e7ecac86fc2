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
  while (!entries.empty() && entries.front().end_us + timeline_span_us < entry.end_us) {
    entries.pop_front();
    ++dropped;
  }
  if (entry.no_reply) no_reply_entries.push_back(entry);
  while (!no_reply_entries.empty() && no_reply_entries.front().end_us + timeline_span_us < entry.end_us)
    no_reply_entries.pop_front();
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
  compute_bus_stats_into(timeline, now, inter_frame_us, char_time_us, s);
  return s;
}

void compute_bus_stats_into(const BusTimeline& timeline, std::uint64_t now, std::uint32_t inter_frame_us,
                            float char_time_us, SchedulerStats& s) {
  std::uint64_t wstart = now > window_us ? now - window_us : 0;
  std::uint64_t wlen = window_us;
  if (timeline.first_transaction_us) {
    std::uint64_t from = std::max(wstart, *timeline.first_transaction_us);
    wlen = now > from ? now - from : 0;
    if (wlen == 0) wlen = 1;
  }
  // Entries end in the order they were added (one transaction at a time per connection), so
  // the window is a run of entries that only moves forward: take in the new ones, let go of
  // those that ended before the window's start.
  auto& w = timeline.window;
  auto busy_of = [](const BusTimelineEntry& e) { return e.end_us > e.start_us ? e.end_us - e.start_us : 0; };
  // The units stay in unit order, so the shares come out sorted without a sort.
  auto sum_of = [&](std::uint8_t unit) -> BusTimeline::UnitSum& {
    auto at = std::lower_bound(w.units.begin(), w.units.end(), unit,
                               [](const BusTimeline::UnitSum& u, std::uint8_t x) { return u.unit < x; });
    if (at == w.units.end() || at->unit != unit) at = w.units.insert(at, BusTimeline::UnitSum{unit, 0, 0});
    return *at;
  };
  const std::uint64_t end_number = timeline.dropped + timeline.entries.size();
  if (wstart < w.start_us || w.begin < timeline.dropped || w.next > end_number) {
    w = BusTimeline::WindowSums{};
    w.begin = w.next = timeline.dropped;
  }
  w.start_us = wstart;
  for (; w.next < end_number; ++w.next) {
    const auto& e = timeline.entries[w.next - timeline.dropped];
    auto& u = sum_of(e.unit);
    u.busy += busy_of(e);
    ++u.count;
    w.total += busy_of(e);
  }
  bool emptied = false;  // a unit's last entry left the window
  for (; w.begin < w.next; ++w.begin) {
    const auto& e = timeline.entries[w.begin - timeline.dropped];
    if (e.end_us > wstart) break;
    auto& u = sum_of(e.unit);
    u.busy -= busy_of(e);
    emptied |= --u.count == 0;
    w.total -= busy_of(e);
  }
  if (emptied) std::erase_if(w.units, [](auto& u) { return u.count == 0; });
  // Entries that began before the window's start count from the start on: [w.begin, cut_end).
  std::uint64_t total = w.total;
  std::uint64_t cut_end = w.begin;
  for (; cut_end < w.next; ++cut_end) {
    const auto& e = timeline.entries[cut_end - timeline.dropped];
    if (e.start_us >= wstart) break;
    total -= wstart - e.start_us;
  }
  s.units.clear();
  for (const auto& u : w.units) {
    std::uint64_t busy = u.busy;
    for (std::uint64_t k = w.begin; k < cut_end; ++k) {
      const auto& e = timeline.entries[k - timeline.dropped];
      if (e.unit == u.unit) busy -= wstart - e.start_us;
    }
    UnitBusShare share;
    share.unit = u.unit;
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
  for (const auto& e : timeline.no_reply_entries) {
    if (e.end_us < lost_from) continue;
    lost += e.end_us > e.start_us ? e.end_us - e.start_us : 0;
    ++count;
  }
  s.time_lost_ms = static_cast<float>(lost / 1000.0);
  s.no_replies = count;
  s.inter_frame_us = inter_frame_us;
  s.char_time_us = char_time_us;
}

}  // namespace mb::engine
