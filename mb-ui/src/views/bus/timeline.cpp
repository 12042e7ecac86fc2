// The bus timeline's window, frames, spans, hover text and subtitle.
#include "views/bus/timeline.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "views/bus/bus_view.hpp"

namespace mb::ui {

using engine::FrameLogEntry;
using engine::TransportProfile;

// A simulator counts only when it serves RTU. The answer decides whether split_frame computes wire
// times at all and whether the bus cache has an average turnaround.
bool shares_a_line(const TransportProfile& t) {
  return t.kind == TransportProfile::Kind::Rtu || t.kind == TransportProfile::Kind::RtuOverTcp ||
         (t.kind == TransportProfile::Kind::Simulator && t.rtu);
}

// The live window is the 2 s before now, also used for the last cycle while the log is empty. The
// last cycle runs from the newest frame of the first unit in use to the end of the newest frame in
// the log.
BusWindow bus_timeline_window(const engine::ConnectionState& c, std::uint64_t now_us, bool last_cycle) {
  if (!last_cycle || c.frame_log.empty()) return {now_us > 2'000'000 ? now_us - 2'000'000 : 0, now_us, true};
  const std::uint64_t end = c.frame_log.back().done_us;
  std::optional<std::uint64_t> start;
  // The first device that is not disabled marks where a cycle begins, so its latest request is
  // taken as the start.
  const auto first = std::find_if(c.devices.begin(), c.devices.end(), [](const engine::DeviceEntry& d) {
    return d.enabled && d.status.kind != engine::DeviceStatus::Kind::Disabled;
  });
  if (first != c.devices.end()) {
    for (auto it = c.frame_log.rbegin(); it != c.frame_log.rend(); ++it) {
      if (it->unit != first->unit) continue;
      if (it->sent_us < end) start = it->sent_us;
      // Only that unit's newest frame is considered; if it does not start before the end, the
      // start comes from the statistics below.
      break;
    }
  }
  if (!start) {
    // At least 1 ms is assumed, so a cycle time of 0 does not shrink the window to nothing.
    const double cycle_us = std::max(static_cast<double>(c.stats.cycle_bus_time_ms), 1.0) * 1000.0;
    start = static_cast<double>(end) > cycle_us ? end - static_cast<std::uint64_t>(cycle_us) : 0;
  }
  // The margin is 3 % of the cycle but no less than 2 ms: 400 ms gives 12 ms on each side, 20 ms
  // would give 0.6 and gets 2.
  const std::uint64_t margin = std::max<std::uint64_t>(static_cast<std::uint64_t>(0.03 * static_cast<double>(end - *start)), 2000);
  return {*start > margin ? *start - margin : 0, end + margin, false};
}

std::size_t first_frame_at(const std::deque<FrameLogEntry>& log, std::uint64_t from_us) {
  // Needs the log ordered by sent_us. When all entries are older, the result is the log's size,
  // which ends a caller's loop at once.
  const auto it = std::partition_point(log.begin(), log.end(), [&](const FrameLogEntry& e) { return e.sent_us < from_us; });
  return static_cast<std::size_t>(it - log.begin());
}

FrameSplit split_frame(const engine::ConnectionState& c, const FrameLogEntry& e) {
  const std::uint64_t duration = e.done_us > e.sent_us ? e.done_us - e.sent_us : 0;
  const auto& t = c.profile.transport;
  if (!shares_a_line(t)) return {0, duration, 0};
  FrameSplit s;
  // Sending is cut to the duration first, the reply to what remains, and waiting takes the rest,
  // so the parts add up to the duration and no subtraction wraps. With 8 ms out and 12 ms back, a
  // 50 ms frame waits 30 ms; a 10 ms frame gives 8, 0 and 2.
  s.tx = std::min(duration, frame_tx_us(t.line, e.request.size()));
  if (e.outcome.kind != ExchangeOutcome::Kind::NoReply && e.reply && !e.reply->empty()) {
    s.rx = std::min(duration - s.tx, frame_tx_us(t.line, e.reply->size()));
  }
  s.wait = duration - s.tx - s.rx;
  return s;
}

std::vector<BusSpan> bus_timeline_spans(const engine::ConnectionState& c, const BusWindow& w) {
  std::vector<BusSpan> out;
  // The search goes by start time, so it begins 10 s early to catch a frame sent before the window
  // that ends inside it.
  const std::uint64_t from = w.start > 10'000'000 ? w.start - 10'000'000 : 0;
  for (std::size_t i = first_frame_at(c.frame_log, from); i < c.frame_log.size(); ++i) {
    const FrameLogEntry& e = c.frame_log[i];
    if (e.sent_us > w.end) break;
    if (e.done_us < w.start) continue;
    const FrameSplit s = split_frame(c, e);
    const bool timeout = e.outcome.kind == ExchangeOutcome::Kind::NoReply;
    std::uint8_t rx_kind = span_rx;
    if (e.outcome.kind == ExchangeOutcome::Kind::Exception) rx_kind = span_exception;
    if (e.outcome.kind == ExchangeOutcome::Kind::CrcMismatch || e.outcome.kind == ExchangeOutcome::Kind::Failed) rx_kind = span_bad;
    // Stays empty for a unit that is no longer among the devices; its frames then appear on the
    // bus lane alone.
    std::optional<std::uint64_t> lane;
    for (std::size_t d = 0; d < c.devices.size(); ++d) {
      if (c.devices[d].unit == e.unit) {
        lane = d + 1;
        break;
      }
    }
    // Lays the parts end to end from sent_us and leaves out empty ones. The id is the log position
    // that bus_span_hover takes as its index.
    const auto add = [&](std::uint64_t on) {
      const std::uint64_t a = e.sent_us, b = a + s.tx, c2 = b + s.wait, d = c2 + s.rx;
      if (s.tx > 0) out.push_back({a, b, on, span_tx, i});
      if (s.wait > 0) out.push_back({b, c2, on, timeout ? span_timeout : span_wait, i});
      if (s.rx > 0) out.push_back({c2, d, on, rx_kind, i});
    };
    add(0);
    if (lane) add(*lane);
  }
  return out;
}

std::string bus_span_hover(const engine::ConnectionState& c, std::size_t index, AddressNotation notation) {
  // A position past the log's end gives an empty text instead of reading outside it.
  if (index >= c.frame_log.size()) return {};
  const FrameLogEntry& e = c.frame_log[index];
  const FrameSplit s = split_frame(c, e);
  std::string outcome;
  exception_text(e.outcome, e.unit, outcome);
  std::string out = fmt::format("unit {} \u00B7 {} \u00B7 {:.1f} ms (tx {:.2f}, wait {:.1f}, rx {:.2f})\n", e.unit, outcome,
                                static_cast<double>(s.tx + s.wait + s.rx) / 1000.0, static_cast<double>(s.tx) / 1000.0,
                                static_cast<double>(s.wait) / 1000.0, static_cast<double>(s.rx) / 1000.0);
  const DeviceMap* map = nullptr;
  for (const auto& d : c.devices) {
    if (d.unit == e.unit) {
      map = d.map.get();
      break;
    }
  }
  frame_summary(e.request, e.unit, false, notation, map, out);
  return out;
}

std::string bus_timeline_subtitle(const engine::ConnectionState& c, const std::optional<SerialPortLabel>& port, bool last_cycle) {
  const auto& t = c.profile.transport;
  std::string place;
  switch (t.kind) {
    case TransportProfile::Kind::Rtu: place = port ? port->device : t.path; break;
    case TransportProfile::Kind::RtuOverTcp: place = fmt::format("{}:{}", t.host, t.port); break;
    case TransportProfile::Kind::Simulator: place = t.tcp_bind; break;
    default: break;
  }
  std::string out = fmt::format("{} \u00B7 {}", last_cycle ? "last full cycle" : "last 2 s", place);
  // The simulator is named separately, so its line settings are shown even when has_line() is
  // false.
  if (t.has_line() || t.kind == TransportProfile::Kind::Simulator) out += fmt::format(" \u00B7 {} {}", t.line.baud, serial_line_text(t.line));
  return out;
}

}  // namespace mb::ui
