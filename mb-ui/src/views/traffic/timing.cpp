/*
 * Explains where the time of one logged exchange went, as rows of label, value, colour and note.
 * Just the total is measured; on a serial line the sending and receiving shares are computed from
 * the line settings, and what remains is the wait. Each share is capped by the time still left, so
 * the parts add up to the total. An exchange without line settings is treated as TCP and gets a
 * shorter list, and a reply without its request gets no times at all.
 */
#include "views/traffic/timing.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "mb/line_timing.hpp"

namespace mb::ui {

using Colour = TimingRow::Colour;

std::string no_reply_note(const engine::FrameLogEntry& entry) {
  if (entry.unit == 0) return "Broadcast: no unit replies to unit 0.";
  // The comparison guards the unsigned subtraction against an end time at or before the start. The
  // division drops fractions, so a wait of 400 µs gives 0 and is raised to 1 below.
  const std::uint64_t waited = entry.done_us > entry.sent_us ? (entry.done_us - entry.sent_us) / 1000 : 0;
  return fmt::format("No reply within {} ms. The bus stayed reserved for this unit the whole time.",
                     std::max<std::uint64_t>(waited, 1));
}

std::vector<TimingRow> timing_rows(const engine::FrameLogEntry& entry, const std::optional<engine::LineSettings>& line,
                                   const engine::ConnectionProfile& profile) {
  const std::uint64_t total = entry.done_us > entry.sent_us ? entry.done_us - entry.sent_us : 0;
  const bool replied = entry.reply.has_value();
  std::vector<TimingRow> rows;
  const auto bytes_text = [](std::size_t n) { return n == 1 ? std::string("1 byte") : fmt::format("{} bytes", n); };
  if (entry.request.empty() && replied) {
    // A frame that came without its request has no round trip: what came, and whose it is.
    rows.push_back({"response", bytes_text(entry.reply->size()), Colour::Value, ""});
    rows.push_back({"request", entry.late ? "an earlier one, which timed out" : "none matches it", Colour::Faint, ""});
    return rows;
  }
  if (!line) {
    rows.push_back({"round_trip", fmt::format("{:.1f} ms", static_cast<double>(total) / 1000.0), Colour::Value, "socket"});
    rows.push_back({"inter_frame", "none on TCP", Colour::Faint, ""});
    rows.push_back({"request", fmt::format("{} bytes", entry.request.size()), Colour::Value, "7 MBAP + PDU"});
    if (replied) {
      rows.push_back({"response", bytes_text(entry.reply->size()), Colour::Value, ""});
    } else {
      rows.push_back({"response", fmt::format("none in {} ms", profile.timeout_ms), Colour::Danger, ""});
    }
    return rows;
  }
  // Bits on the wire per character: one start bit, the data bits, an optional parity bit and the
  // stop bits. 8 data bits, no parity and 1 stop bit make 10; with parity 11.
  const std::uint64_t bits = 1 + line->data_bits + (line->parity == engine::Parity::None ? 0 : 1) + line->stop_bits;
  // At least 1, as the baud rate is a divisor below.
  const std::uint64_t baud = std::max<std::uint32_t>(line->baud, 1);
  const double char_us = static_cast<double>(bits) * 1'000'000.0 / static_cast<double>(baud);
  // Integer microseconds, rounded up: 8 bytes of 10 bits at 9600 baud take 8333.3, giving 8334.
  const auto wire_us = [&](std::size_t bytes) { return (bits * 1'000'000 * bytes + baud - 1) / baud; };
  const std::uint64_t tx = std::min(wire_us(entry.request.size()), total);
  std::uint64_t rx = 0;
  // Capped by what tx left over, so the subtraction for wait cannot wrap. With a total of 50000
  // µs, 8 bytes out and 25 back at 9600 baud and 10 bits: tx 8334, rx 26042, wait 15624.
  if (replied && entry.outcome.kind != ExchangeOutcome::Kind::NoReply) rx = std::min(wire_us(entry.reply->size()), total - tx);
  const std::uint64_t wait = total - tx - rx;
  std::uint64_t t35 = 0;
  std::string t35_note;
  // A gap set in the profile takes precedence over the one derived from the baud rate.
  if (profile.inter_frame_us) {
    t35 = *profile.inter_frame_us;
    t35_note = "configured";
  } else {
    t35 = t35_us(static_cast<std::uint32_t>(baud));
    t35_note = baud > t35_fixed_above_baud ? "fixed >19200" : "3.5 chars";
  }
  const double char_ms = char_us / 1000.0;
  rows.push_back({"char_time", fmt::format("{:.3f} ms", char_ms), Colour::Value, fmt::format("{} bits @ {}", bits, baud)});
  rows.push_back({"t3.5",
                  baud > 19200 ? fmt::format("{:.2f} ms", static_cast<double>(t35) / 1000.0)
                               : fmt::format("{:.3f} ms", static_cast<double>(t35) / 1000.0),
                  Colour::Value, t35_note});
  // The bytes times the character time; where the frame took less than that product (the
  // time is capped at what was measured) the line says both, so its sum stays true.
  const auto wire_line = [&](std::size_t bytes, std::uint64_t shown_us) {
    const std::uint64_t product = wire_us(bytes);
    std::string line = fmt::format("{} \u00D7 {:.3f} = {:.2f} ms", bytes, char_ms, static_cast<double>(product) / 1000.0);
    // For 8 bytes at 9600 baud in a total of 5000 µs, tx is capped and the line reads "8 × 1.042 =
    // 8.33 ms, 5.00 ms measured".
    if (shown_us < product) line += fmt::format(", {:.2f} ms measured", static_cast<double>(shown_us) / 1000.0);
    return line;
  };
  rows.push_back({"tx", wire_line(entry.request.size(), tx), Colour::Value, ""});
  // rx stayed 0 in this case, so wait is all the time after the request was sent.
  if (entry.outcome.kind == ExchangeOutcome::Kind::NoReply) {
    rows.push_back({"waited", fmt::format("{:.0f} ms timeout", static_cast<double>(wait) / 1000.0), Colour::Danger, "bus held"});
  } else {
    rows.push_back({"wait", fmt::format("{:.1f} ms", static_cast<double>(wait) / 1000.0), Colour::Value, "turnaround"});
  }
  if (replied) {
    rows.push_back({"rx", wire_line(entry.reply->size(), rx), Colour::Value, ""});
  } else {
    rows.push_back({"rx", "no reply", Colour::Faint, ""});
  }
  rows.push_back({"total", fmt::format("{:.1f} ms", static_cast<double>(total) / 1000.0), Colour::Value, ""});
  return rows;
}

}  // namespace mb::ui
