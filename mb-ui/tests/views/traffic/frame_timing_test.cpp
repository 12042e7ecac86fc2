// The inspector's timing rows on a socket and on serial lines, and the no-reply notes.
#include <gtest/gtest.h>

#include "views/traffic/timing.hpp"

namespace mb::ui {
namespace {

using engine::FrameLogEntry;
using Colour = TimingRow::Colour;

// Builds a log entry of given sizes and duration, with zeros as content. An absent reply stays
// distinct from a reply of no bytes. Sending at 1 s leaves room for a test to put the end before
// the start without going below zero.
FrameLogEntry entry(std::size_t request_bytes, std::optional<std::size_t> reply_bytes, std::uint64_t total_us,
                    ExchangeOutcome outcome = ExchangeOutcome::ok(), std::uint8_t unit = 1) {
  FrameLogEntry e;
  e.unit = unit;
  e.request.assign(request_bytes, 0);
  if (reply_bytes) e.reply = std::vector<std::uint8_t>(*reply_bytes, 0);
  e.outcome = std::move(outcome);
  e.sent_us = 1'000'000;
  e.done_us = e.sent_us + total_us;
  return e;
}

// A missing row is recorded as a failure and the test goes on. The static empty row gives the
// returned reference something to refer to in that case.
const TimingRow& row(const std::vector<TimingRow>& rows, std::string_view name) {
  for (const auto& r : rows) {
    if (r.name == name) return r;
  }
  static const TimingRow none{};
  ADD_FAILURE() << "no row " << name;
  return none;
}

TEST(InspectorTiming, SerialLineAt9600Even) {
  engine::ConnectionProfile profile;
  // A character is 1 start, 8 data, 1 parity and 1 stop bit: 11 bits at 9600 baud take 1.146 ms.
  // The 4.011 ms below is 3.5 times that rounded figure, as the exact one would give 4.010.
  const engine::LineSettings line{9600, 8, engine::Parity::Even, 1};
  const auto rows = timing_rows(entry(8, 9, 40'000), line, profile);
  EXPECT_EQ(row(rows, "char_time"), (TimingRow{"char_time", "1.146 ms", Colour::Value, "11 bits @ 9600"}));
  EXPECT_EQ(row(rows, "t3.5"), (TimingRow{"t3.5", "4.011 ms", Colour::Value, "3.5 chars"}));
  EXPECT_EQ(row(rows, "tx").value, "8 \u00D7 1.146 = 9.17 ms");
  EXPECT_EQ(row(rows, "rx").value, "9 \u00D7 1.146 = 10.31 ms");
  // 40 ms total less 9.167 and 10.313 on the wire.
  EXPECT_EQ(row(rows, "wait"), (TimingRow{"wait", "20.5 ms", Colour::Value, "turnaround"}));
  EXPECT_EQ(row(rows, "total").value, "40.0 ms");
}

// A frame quicker than its bytes at the line's rate (a USB adapter's buffering): the times are
// capped at what was measured, and the line says so instead of a product that does not hold.
TEST(InspectorTiming, ACappedTimeIsMarkedMeasured) {
  engine::ConnectionProfile profile;
  const engine::LineSettings line{9600, 8, engine::Parity::Even, 1};
  // The request takes its 9.17 ms first, which leaves 0.83 ms of the 10 ms for the reply and
  // nothing for the wait. With 5 ms in total the request alone uses it all up, so the reply is
  // left with 0.00.
  const auto rows = timing_rows(entry(8, 9, 10'000), line, profile);
  EXPECT_EQ(row(rows, "tx").value, "8 \u00D7 1.146 = 9.17 ms");
  EXPECT_EQ(row(rows, "rx").value, "9 \u00D7 1.146 = 10.31 ms, 0.83 ms measured");
  EXPECT_EQ(row(rows, "wait").value, "0.0 ms");
  const auto short_tx = timing_rows(entry(8, 9, 5'000), line, profile);
  EXPECT_EQ(row(short_tx, "tx").value, "8 \u00D7 1.146 = 9.17 ms, 5.00 ms measured");
  EXPECT_EQ(row(short_tx, "rx").value, "9 \u00D7 1.146 = 10.31 ms, 0.00 ms measured");
}

TEST(InspectorTiming, T35RulesAndTimeouts) {
  engine::ConnectionProfile profile;
  // Ten bits at 38400 baud take 0.26 ms, so 3.5 characters would be about 0.91 ms. Above 19200
  // baud the fixed 1.75 ms applies instead.
  const engine::LineSettings fast{38400, 8, engine::Parity::None, 1};
  EXPECT_EQ(row(timing_rows(entry(8, 9, 10'000), fast, profile), "t3.5"),
            (TimingRow{"t3.5", "1.75 ms", Colour::Value, "fixed >19200"}));
  // A configured gap takes precedence over both the fixed and the computed one.
  profile.inter_frame_us = 5000;
  EXPECT_EQ(row(timing_rows(entry(8, 9, 10'000), fast, profile), "t3.5"),
            (TimingRow{"t3.5", "5.00 ms", Colour::Value, "configured"}));
  profile.inter_frame_us.reset();

  // Eight characters of 0.26 ms take about 2 ms to send, so 498 of the 500 ms were spent waiting.
  // The note further down gives the full 500 ms.
  const auto timeout = timing_rows(entry(8, std::nullopt, 500'000, ExchangeOutcome::no_reply()), fast, profile);
  EXPECT_EQ(row(timeout, "waited"), (TimingRow{"waited", "498 ms timeout", Colour::Danger, "bus held"}));
  EXPECT_EQ(row(timeout, "rx"), (TimingRow{"rx", "no reply", Colour::Faint, ""}));
  EXPECT_EQ(no_reply_note(entry(8, std::nullopt, 500'000, ExchangeOutcome::no_reply())),
            "No reply within 500 ms. The bus stayed reserved for this unit the whole time.");
}

TEST(InspectorTiming, SocketRowsAndBackwardsClock) {
  engine::ConnectionProfile profile;
  profile.timeout_ms = 750;
  // With no line settings the rows are those of a socket: one round trip, and no character times.
  const auto ok = timing_rows(entry(12, 11, 2'345), std::nullopt, profile);
  EXPECT_EQ(row(ok, "round_trip"), (TimingRow{"round_trip", "2.3 ms", Colour::Value, "socket"}));
  EXPECT_EQ(row(ok, "inter_frame"), (TimingRow{"inter_frame", "none on TCP", Colour::Faint, ""}));
  EXPECT_EQ(row(ok, "request"), (TimingRow{"request", "12 bytes", Colour::Value, "7 MBAP + PDU"}));
  EXPECT_EQ(row(ok, "response").value, "11 bytes");

  auto backwards = entry(12, std::nullopt, 0, ExchangeOutcome::no_reply());
  // The end lies 5 µs before the start. These times are unsigned, so a plain subtraction would
  // wrap to a huge number. The row must show 0.0 ms, and the note rounds up to 1 ms.
  backwards.done_us = backwards.sent_us - 5;
  const auto rows = timing_rows(backwards, std::nullopt, profile);
  EXPECT_EQ(row(rows, "round_trip").value, "0.0 ms");
  // The limit comes from the profile's timeout, not from the measured time, which is 0 here.
  EXPECT_EQ(row(rows, "response"), (TimingRow{"response", "none in 750 ms", Colour::Danger, ""}));
  EXPECT_EQ(no_reply_note(backwards), "No reply within 1 ms. The bus stayed reserved for this unit the whole time.");
  EXPECT_EQ(no_reply_note(entry(8, std::nullopt, 0, ExchangeOutcome::ok(), 0)), "Broadcast: no unit replies to unit 0.");
}

// A frame that came without its request (a stray or a late reply) shows what came and whose
// it is, not a round trip of 0 ms and a request of 0 bytes.
TEST(InspectorTiming, AReplyWithoutItsRequest) {
  engine::ConnectionProfile profile;
  const engine::LineSettings line{19200, 8, engine::Parity::None, 1};
  for (const bool serial : {false, true}) {
    // The request has no bytes, because none was found for this reply. The rows must be the same
    // on a socket and on a serial line, as there is no send time to work from in either case.
    auto stray = entry(0, 1, 0, ExchangeOutcome::failed("transaction id 9 matches no request"));
    const auto rows = timing_rows(stray, serial ? std::optional(line) : std::nullopt, profile);
    ASSERT_EQ(rows.size(), 2u) << serial;
    EXPECT_EQ(rows[0], (TimingRow{"response", "1 byte", Colour::Value, ""}));
    EXPECT_EQ(rows[1], (TimingRow{"request", "none matches it", Colour::Faint, ""}));
    // A late reply did have a request, one that had already timed out, so only the text of the
    // second row changes.
    stray.late = true;
    EXPECT_EQ(timing_rows(stray, std::nullopt, profile)[1].value, "an earlier one, which timed out");
  }
}

}  // namespace
}  // namespace mb::ui
