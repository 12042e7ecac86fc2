#pragma once
// What the bus view derives from the engine: the cache of read plans, recent timeouts and the
// average turnaround rebuilt only when the engine publishes, the back-off step, a unit's share
// of the bus, and the scheduler inspector's rows for the selected unit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/plan.hpp"
#include "views/bus/bus_view.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

struct BusCache {
  bool valid = false;
  std::uint64_t stamp = 0;
  std::optional<double> average_turnaround_us;
  std::vector<std::pair<std::uint8_t, std::vector<ReadRange>>> plans;  // per device, in device order
  std::map<std::uint8_t, RecentTimeouts> recent;
  std::uint64_t builds = 0;  // how often it was made, for tests
};
// Makes the cache again when `counter` is 0 or moved since the last build.
void refresh_bus_cache(BusCache& cache, const engine::ConnectionState& connection, std::uint64_t counter, std::uint64_t now_us);
// The mean of (end − start − wire time) over the good frames of the last 10 s; none without one.
std::optional<double> average_turnaround_us(const engine::ConnectionState& connection, std::uint64_t now_us);
// The back-off in seconds: from the newest timeout's end to the next try when that is known,
// else from the failures in a row.
std::uint32_t backoff_step(const std::map<std::uint8_t, RecentTimeouts>& recent, const engine::DeviceEntry& device);

struct Occupancy {
  float share = 0;         // of the sum of all units' bus time, in %
  float bar = 0;           // points of a 60-pt track
  float engine_share = 0;  // the engine's own figure
};
Occupancy unit_occupancy(const engine::SchedulerStats& stats, std::uint8_t unit);

struct ParamRow {
  std::string label;
  std::string value;
  vantry::Role colour = vantry::Role::value2;  // the number colour
  std::optional<std::string> note;
  bool operator==(const ParamRow&) const = default;
};
// The "Scheduler" section: interval, timeout, inter-frame delay, back-off, retries, echo,
// register limit and the reads of one cycle.
std::vector<ParamRow> scheduler_rows(const engine::ConnectionProfile& profile, const engine::DeviceEntry& device,
                                     bool shared_line, const std::vector<ReadRange>& plan, AddressNotation notation);
// The "Live" section: state, latencies, bus time and counts.
std::vector<ParamRow> live_rows(const engine::DeviceEntry& device, bool shared_line, const engine::SchedulerStats& stats);

}  // namespace mb::ui
