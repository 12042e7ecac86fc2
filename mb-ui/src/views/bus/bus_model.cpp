// The bus view's figures and texts: t3.5, frame times, back-off steps, the recent timeouts per
// unit, the six health tiles, the unit banners and the adapter-latency advice.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "dialogs/new_conn/port_picker.hpp"
#include "mb/line_timing.hpp"
#include "views/bus/bus_view.hpp"
#include "views/bus/scheduler.hpp"
#include "vantry/kit_fonts.hpp"

namespace mb::ui {

using engine::LineSettings;
using engine::TransportProfile;

namespace {

// Copies the glyph out of its view into an owning string, so a tile can keep it after the
// temporary returned by icon_glyph is gone.
#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

}  // namespace

// Adds one start bit, the data bits, an optional parity bit and one or two stop bits. Data bits
// outside 5 to 7 count as 8, and a stop_bits value other than 2 counts as one. So 8 data bits
// without parity and one stop bit give 10, and 7 data bits with parity and two stop bits give 11.
std::uint32_t bits_per_char(const LineSettings& line) {
  const std::uint32_t data = line.data_bits >= 5 && line.data_bits <= 7 ? line.data_bits : 8;
  return 1 + data + (line.parity == engine::Parity::None ? 0 : 1) + (line.stop_bits == 2 ? 2 : 1);
}

// Puts a comma wherever the digits still to come form whole groups of three; the i > 0 test keeps
// one from leading. 1234567 gets commas before indexes 1 and 4 and becomes 1,234,567, while 999
// stays as it is.
std::string grouped_number(std::uint64_t n) {
  std::string digits = fmt::format("{}", n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Picks the value and caption of the t3.5 tile. A configured delay wins over the baud rule, so
// 1750 us reads "1.750 ms" at 9600 baud and "1.75 ms" at 115200.
T35Texts t3_5_texts(const LineSettings& line, std::optional<std::uint32_t> inter_frame_us) {
  // A baud of 0 becomes 1, so the division for chars_ms has no zero divisor.
  const std::uint32_t baud = std::max<std::uint32_t>(line.baud, 1);
  if (inter_frame_us) {
    return {fmt::format("{:.{}f} ms", *inter_frame_us / 1000.0, baud <= 19200 ? 3 : 2), "configured inter-frame delay"};
  }
  if (baud <= t35_fixed_above_baud) {
    return {fmt::format("{:.3f} ms", t35_us(line.baud) / 1000.0), fmt::format("3.5 chars at {} Bd", baud)};
  }
  // What 3.5 characters would really take, shown beside the fixed value for comparison. With 10
  // bits per character at 115200 baud, 35 / 115200 s is 0.30 ms.
  const double chars_ms = 3.5 * bits_per_char(line) / baud * 1000.0;
  return {"1.75 ms", fmt::format("fixed above 19200 Bd (3.5 chars = {:.2f} ms)", chars_ms)};
}

// Wire time of a frame of this many bytes, without any gap around it. Eight bytes at 10 bits and
// 9600 baud take 8333.3 us, which comes out as 8334.
std::uint64_t frame_tx_us(const LineSettings& line, std::size_t bytes) {
  // Rounded up to the next whole microsecond.
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * bits_per_char(line) * 1'000'000;
  const std::uint64_t baud = std::max<std::uint32_t>(line.baud, 1);
  // Adding baud - 1 before the integer division does the rounding up; an exact quotient stays
  // unchanged.
  return (bits + baud - 1) / baud;
}

// Doubles the step in seconds with each failure in a row, 1, 2, 4, and holds it at 8 from the
// fourth on. Zero failures also give 1.
std::uint32_t backoff_from_failures(std::uint32_t failures) {
  if (failures <= 1) return 1;
  if (failures == 2) return 2;
  if (failures == 3) return 4;
  return 8;
}

// Recovers the back-off step from the gap between the last timeout and the next try. The 0.25 s
// taken off lets a gap run slightly over its step: 2.2 s becomes 1.95 and still reads as 2.
// next_try_us must not be before the timeout, because the subtraction is unsigned.
std::uint32_t backoff_from_times(std::uint64_t newest_timeout_end_us, std::uint64_t next_try_us) {
  const double x = static_cast<double>(next_try_us - newest_timeout_end_us) / 1'000'000.0 - 0.25;
  if (x <= 1) return 1;
  if (x <= 2) return 2;
  if (x <= 4) return 4;
  return 8;
}

// Counts the NoReply exchanges of the last 60 s for each unit and keeps the end time of the
// newest. A unit without one has no entry, so readers must look it up with find and treat a miss
// as zero.
std::map<std::uint8_t, RecentTimeouts> recent_timeouts(const engine::ConnectionState& connection, std::uint64_t now_us) {
  std::map<std::uint8_t, RecentTimeouts> out;
  // In the first minute of the clock the subtraction would wrap below zero, so the window then
  // starts at 0.
  const std::uint64_t since = now_us > 60'000'000 ? now_us - 60'000'000 : 0;
  // The log is in time order: walk back from the newest entry until the minute is left.
  for (auto it = connection.frame_log.rbegin(); it != connection.frame_log.rend(); ++it) {
    // Stopping here is right only while the log stays ordered by done_us. An entry exactly 60 s
    // old still counts.
    if (it->done_us < since) break;
    if (it->outcome.kind != ExchangeOutcome::Kind::NoReply) continue;
    auto& r = out[it->unit];
    ++r.count;
    r.newest_end_us = std::max(r.newest_end_us, it->done_us);
  }
  return out;
}

// Builds one banner for each disabled or silent unit, in device order; units in other states get
// none. The recent map supplies the timeout counts and must cover the same minute the text speaks
// of.
std::vector<UnitBanner> unit_banners(const engine::ConnectionState& connection,
                                     const std::map<std::uint8_t, RecentTimeouts>& recent, std::uint64_t now_us) {
  std::vector<UnitBanner> out;
  const auto not_answering = std::count_if(connection.devices.begin(), connection.devices.end(), [](const auto& d) {
    return d.status.kind == engine::DeviceStatus::Kind::NoReply;
  });
  for (const auto& d : connection.devices) {
    // Tested before NoReply, so a unit that was switched off while silent gets the disabled banner
    // and not both.
    if (d.status.kind == engine::DeviceStatus::Kind::Disabled || !d.enabled) {
      out.push_back({true, fmt::format("Unit {} \u00B7 {} is disabled.", d.unit, d.name),
                     "The scheduler skips it; the other devices get the bus back.", d.unit});
      continue;
    }
    if (d.status.kind != engine::DeviceStatus::Kind::NoReply) continue;
    const auto it = recent.find(d.unit);
    std::uint32_t count = it != recent.end() ? it->second.count : 0;
    // With a single silent device the connection's own total is used, which keeps the banner in
    // step with the "Lost to timeouts" tile. With two or more that total can't be split, so the
    // count from the log stands.
    if (not_answering == 1 && connection.stats.no_replies != 0) count = connection.stats.no_replies;
    const std::uint32_t backoff = backoff_step(recent, d);
    // Stays at 0 once the back-off time has passed. The text rounds the rest up to whole seconds,
    // so 1.2 s left reads "2 s".
    const std::uint64_t left = d.status.backoff_until_us > now_us ? d.status.backoff_until_us - now_us : 0;
    const std::uint32_t timeout = connection.profile.timeout_ms;
    out.push_back({false, fmt::format("Unit {} \u00B7 {} does not answer.", d.unit, d.name),
                   fmt::format("{} timeout{} \u00D7 {} ms cost the other devices {} ms of bus time in the last minute; "
                               "backing off {} s, next try in {} s.",
                               count, count == 1 ? "" : "s", timeout, grouped_number(std::uint64_t{count} * timeout), backoff,
                               (left + 999'999) / 1'000'000),
                   d.unit});
  }
  return out;
}

// Fills the six tiles in a fixed order that serial_head copies index by index. Without a port
// label the path stands in for the device, and without an average turnaround the latency tile
// shows a dash.
std::array<BusTile, 6> bus_tiles(const engine::ConnectionState& connection, const std::optional<SerialPortLabel>& port,
                                 std::optional<std::uint32_t> average_turnaround_us, std::uint32_t reads_per_cycle) {
  const auto& t = connection.profile.transport;
  const auto& stats = connection.stats;
  std::array<BusTile, 6> tiles;
  const std::string line = fmt::format("{} {}", t.line.baud, serial_line_text(t.line));
  BusTile& p = tiles[0];
  p.label = "Port";
  p.icon = t.kind == TransportProfile::Kind::RtuOverTcp ? MB_ICON("ethernet-port") : MB_ICON("usb");
  if (t.kind == TransportProfile::Kind::RtuOverTcp) {
    p.value = fmt::format("{}:{}", t.host, t.port);
    p.caption = line + " \u00B7 RTU over TCP";
  } else if (t.kind == TransportProfile::Kind::Simulator) {
    p.value = "pty";
    p.caption = line + " \u00B7 simulator";
  } else {
    p.value = port ? port->device : t.path;
    p.caption = port && port->adapter ? line + " \u00B7 " + *port->adapter : line;
  }
  tiles[1] = {"Cycle", fmt::format("{:.0f} ms", stats.cycle_bus_time_ms),
              fmt::format("every {} ms \u00B7 {} reads", connection.profile.interval_ms, reads_per_cycle), MB_ICON("timer"), std::nullopt};
  tiles[2] = {"Bus busy", fmt::format("{:.0f}%", stats.occupancy), "of the last 10 s", MB_ICON("activity"),
              stats.occupancy > 60.0f ? std::optional(vantry::Role::warning) : std::nullopt};
  // Takes the configured inter-frame delay along, so the tile shows the override when the profile
  // has one.
  const T35Texts t35 = t3_5_texts(t.line, connection.profile.inter_frame_us);
  tiles[3] = {"t3.5", t35.value, t35.caption, MB_ICON("waves-horizontal"), std::nullopt};
  BusTile& a = tiles[4];
  a.label = "Adapter latency";
  a.icon = MB_ICON("clock-4");
  // The latency timer is shown for a local RTU line on an FTDI adapter that reports one. Other
  // lines fall back to the measured turnaround, whose caption names what is mixed into it.
  if (t.kind == TransportProfile::Kind::Rtu && port && port->ftdi && port->latency_ms) {
    a.value = fmt::format("{} ms", *port->latency_ms);
    // From 3 ms up the tile warns; adapter_latency_advice uses the same limit, so change both
    // together.
    a.caption = *port->latency_ms >= 3 ? "FTDI latency timer \u00B7 1 ms is safe" : "FTDI latency timer";
    if (*port->latency_ms >= 3) a.tone = vantry::Role::warning;
  } else {
    a.value = average_turnaround_us ? fmt::format("{:.0f} ms", *average_turnaround_us / 1000.0) : "\u2014";
    a.caption = t.kind == TransportProfile::Kind::Rtu ? "adapter + turnaround" : "converter + network + turnaround";
  }
  tiles[5] = {"Lost to timeouts",
              fmt::format("{} ms", grouped_number(static_cast<std::uint64_t>(std::llround(stats.time_lost_ms)))),
              fmt::format("{} timeout{} \u00B7 last minute", stats.no_replies, stats.no_replies == 1 ? "" : "s"), MB_ICON("circle-x"),
              stats.no_replies != 0 ? std::optional(vantry::Role::danger) : std::nullopt};
  return tiles;
}

// Gives the title and detail of the advice, or nothing unless the line is local RTU on an FTDI
// adapter with a timer of 3 ms or more. At 16 ms it advises, at 2 ms it stays silent.
std::optional<std::pair<std::string, std::string>> adapter_latency_advice(const engine::ConnectionState& connection,
                                                                          const std::optional<SerialPortLabel>& port) {
  if (connection.profile.transport.kind != TransportProfile::Kind::Rtu || !port || !port->ftdi || !port->latency_ms ||
      *port->latency_ms < 3) {
    return std::nullopt;
  }
  // The device name is put into a shell command and a sysfs path that the user is told to run, so
  // a name that plain_tty rejects gets no advice.
  if (!plain_tty(port->device)) return std::nullopt;
  return std::pair{fmt::format("Adapter latency timer at {} ms.", *port->latency_ms),
                   fmt::format("The FTDI holds every short reply up to {} ms before the host sees it, about half of each "
                               "read here. Set it to 1 ms: echo 1 | sudo tee "
                               "/sys/bus/usb-serial/devices/{}/latency_timer (it resets on replug; a udev rule keeps it).",
                               *port->latency_ms, port->device)};
}

}  // namespace mb::ui
