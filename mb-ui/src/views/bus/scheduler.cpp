// The bus view's cache, back-off steps, bus shares and the scheduler inspector's rows.
#include "views/bus/scheduler.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "mb/engine/scheduler.hpp"
#include "views/bus/timeline.hpp"
#include "dialogs/register_write/register_write.hpp"
#include "views/traffic/fmt.hpp"

namespace mb::ui {

using vantry::Role;

// Counter 0 rebuilds on each call. While a non-zero counter stands still, the timeouts and the
// average keep the now_us of the last build, so they do not age between two publishes.
void refresh_bus_cache(BusCache& cache, const engine::ConnectionState& c, std::uint64_t counter, std::uint64_t now_us) {
  if (cache.valid && counter != 0 && cache.stamp == counter) return;
  // The plans are appended below, so the old ones must go first; the other fields are simply
  // overwritten.
  cache.plans.clear();
  // The engine's own plan, the reads it sends: within its read limit and split where the
  // device refused a read over addresses it does not have.
  for (const auto& d : c.devices) cache.plans.emplace_back(d.unit, d.read_plan);
  cache.recent = recent_timeouts(c, now_us);
  // Wire time means something only where frames share a serial line, so other transports leave the
  // average empty.
  cache.average_turnaround_us = shares_a_line(c.profile.transport) ? average_turnaround_us(c, now_us) : std::nullopt;
  cache.stamp = counter;
  cache.valid = true;
  ++cache.builds;
}

// Subtracts the wire time of request and reply from each good frame's duration: 30,000 µs with
// 8,000 out and 7,000 back adds 15,000 µs to the sum.
std::optional<double> average_turnaround_us(const engine::ConnectionState& c, std::uint64_t now_us) {
  // The times are unsigned, so an engine clock still under 10 s starts the span at 0 instead of
  // wrapping to a huge value.
  const std::uint64_t since = now_us > 10'000'000 ? now_us - 10'000'000 : 0;
  const auto& line = c.profile.transport.line;
  double sum = 0;
  std::uint64_t n = 0;
  for (auto it = c.frame_log.rbegin(); it != c.frame_log.rend(); ++it) {
    // The walk goes from the newest entry back and stops at the first older one, which relies on
    // the log being in start order.
    if (it->sent_us < since) break;
    if (it->outcome.kind != ExchangeOutcome::Kind::Ok) continue;
    std::uint64_t wire = frame_tx_us(line, it->request.size());
    if (it->reply) wire += frame_tx_us(line, it->reply->size());
    const std::uint64_t took = it->done_us > it->sent_us ? it->done_us - it->sent_us : 0;
    // A frame that took less than its computed wire time adds 0, and still counts in n.
    sum += static_cast<double>(took > wire ? took - wire : 0);
    ++n;
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n);
}

std::uint32_t backoff_step(const std::map<std::uint8_t, RecentTimeouts>& recent, const engine::DeviceEntry& d) {
  const auto it = recent.find(d.unit);
  // The times are used only when the next try lies after the newest timeout, so the gap handed on
  // is positive: a timeout ending at 10 s with the next try at 14 s leaves 4 s. Otherwise the
  // failures in a row decide.
  if (it != recent.end() && it->second.newest_end_us < d.status.backoff_until_us) {
    return backoff_from_times(it->second.newest_end_us, d.status.backoff_until_us);
  }
  return backoff_from_failures(d.status.no_replies);
}

// Divides the unit's busy time by that of all units: 30 ms of 120 ms is 25 %, a bar of 15 points.
// A unit without statistics gets zeros, and a sum of 0 leaves the share at 0 while the engine's
// own figure is still passed on.
Occupancy unit_occupancy(const engine::SchedulerStats& stats, std::uint8_t unit) {
  float sum = 0;
  for (const auto& u : stats.units) sum += u.busy_ms;
  const auto it = std::find_if(stats.units.begin(), stats.units.end(), [&](const auto& u) { return u.unit == unit; });
  Occupancy o;
  if (it == stats.units.end()) return o;
  o.engine_share = it->share;
  if (sum > 0) o.share = it->busy_ms / sum * 100.0f;
  o.bar = std::clamp(o.share / 100.0f * 60.0f, 0.0f, 60.0f);
  // A small share stays visible: 0.5 % would be 0.3 points and is drawn as 2, while a share of 0
  // keeps no bar.
  if (o.share > 0) o.bar = std::max(o.bar, 2.0f);
  return o;
}

namespace {

// Zero stands for no measurement and gives a dash; 12,345 µs gives "12.3 ms".
std::string latency_text(std::uint32_t us) {
  if (us == 0) return "\u2014";
  return fmt::format("{:.1f} ms", us / 1000.0);
}

}  // namespace

std::vector<ParamRow> scheduler_rows(const engine::ConnectionProfile& p, const engine::DeviceEntry& d, bool shared_line,
                                     const std::vector<ReadRange>& plan, AddressNotation notation) {
  std::vector<ParamRow> rows;
  const auto own = std::find_if(p.devices.begin(), p.devices.end(), [&](const auto& dev) { return dev.unit == d.unit; });
  // The value shown comes from the live entry, but only the profile tells whether the device sets
  // its own interval, so the note is decided there.
  const bool device_interval = own != p.devices.end() && own->interval_ms.has_value();
  rows.push_back({"interval", fmt::format("{} ms", d.interval_ms), Role::value2, device_interval ? "device" : "connection"});
  rows.push_back({"timeout", fmt::format("{} ms", p.timeout_ms), Role::value2, "per device"});
  if (!shared_line) {
    rows.push_back({"inter_frame_delay", "n/a on TCP", Role::text_faint, std::nullopt});
  } else if (p.inter_frame_us) {
    rows.push_back({"inter_frame_delay", t3_5_texts(p.transport.line, p.inter_frame_us).value, Role::value2, "configured"});
  } else {
    rows.push_back({"inter_frame_delay", "t3.5 \u00B7 " + t3_5_texts(p.transport.line, std::nullopt).value, Role::value2, "default"});
  }
  rows.push_back({"backoff", "1, 2, 4, 8 s", Role::value2, "cap 8 s"});
  rows.push_back({"retries", fmt::format("{}", p.retries), Role::value2, p.retries > 0 ? "then backoff" : "backoff instead"});
  if (p.transport.kind == engine::TransportProfile::Kind::Rtu) {
    rows.push_back({"discard_echo", p.transport.echo ? "true" : "false", Role::value3,
                    p.transport.echo ? "2-wire adapter echoes" : "no local echo"});
  }
  // The limit the engine reads with: the smaller of the connection's and the map's.
  const bool connection_limits = d.map && p.max_per_read < d.map->max_per_read;
  const std::uint16_t limit = d.map ? engine::read_limit(p.max_per_read, d.map->max_per_read) : p.max_per_read;
  // The comparison is strict, so equal limits name the map's file: 60 on the connection against
  // 125 in the map notes "connection", 125 against 125 notes the file.
  rows.push_back({"max_registers_per_read", fmt::format("{}", limit), Role::value2,
                  connection_limits ? std::string("connection") : d.map_file});
  // One line per planned read, with a break before each but the first, all in a single value. The
  // plan is the caller's; nothing is planned here, and an empty one shows a dash.
  std::string reads;
  for (const ReadRange& b : plan) {
    if (!reads.empty()) reads.push_back('\n');
    fmt::format_to(std::back_inserter(reads), "FC{:02} ", table_read_function(b.table));
    push_register_range(b.start, b.count, b.table, notation, reads);
    fmt::format_to(std::back_inserter(reads), " ({})", b.count);
  }
  rows.push_back({"reads", reads.empty() ? "\u2014" : reads, Role::value2, "per cycle"});
  return rows;
}

std::vector<ParamRow> live_rows(const engine::DeviceEntry& d, bool shared_line, const engine::SchedulerStats& stats) {
  std::vector<ParamRow> rows;
  using Kind = engine::DeviceStatus::Kind;
  // Tested before the other kinds, so a unit that is switched off reads "disabled" whatever status
  // its last poll left.
  if (!d.enabled || d.status.kind == Kind::Disabled) {
    rows.push_back({"state", "disabled", Role::value3, std::nullopt});
  } else if (d.status.kind == Kind::NoReply) {
    rows.push_back({"state", fmt::format("no reply \u00B7 {} in a row", d.status.no_replies), Role::danger, std::nullopt});
  } else if (d.status.kind == Kind::Exception) {
    rows.push_back({"state", fmt::format("answering \u00B7 exception {:02X}", d.status.exception), Role::warning, std::nullopt});
  } else if (d.status.kind == Kind::Ok) {
    rows.push_back({"state", "answering", Role::success, std::nullopt});
  } else {
    rows.push_back({"state", "not polled yet", Role::text_faint, std::nullopt});
  }
  rows.push_back({"latency_avg", latency_text(d.average_latency_us), Role::value2, std::nullopt});
  rows.push_back({"latency_p95", latency_text(d.p95_latency_us), Role::value2, std::nullopt});
  if (shared_line) {
    // Stays 0 for a unit the statistics do not list, so the row shows "0 ms" rather than going
    // missing.
    float busy = 0;
    for (const auto& u : stats.units) {
      if (u.unit == d.unit) busy = u.busy_ms;
    }
    rows.push_back({"bus_time", fmt::format("{:.0f} ms", busy), Role::value2, "last 10 s"});
  }
  // A single counted error is enough for the warning colour, however many good reads stand beside
  // it.
  rows.push_back({"ok \u00B7 fail", fmt::format("{} \u00B7 {}", grouped_number(d.ok_count), grouped_number(d.error_count)),
                  d.error_count > 0 ? Role::warning : Role::value2, std::nullopt});
  return rows;
}

}  // namespace mb::ui
