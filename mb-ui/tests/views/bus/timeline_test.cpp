// The bus timeline: frame splits on the line, span kinds and lanes, the live and last-cycle
// windows, the binary search that starts the scan, the hover text and the subtitle.
#include <gtest/gtest.h>

#include "views/bus/timeline.hpp"
#include "views/common/line_text.hpp"

namespace mb::ui {
namespace {

// Checks how logged exchanges become spans on the bus timeline, and the texts that go with them,
// without drawing. The tests put made-up exchanges into a connection's log, choose a window and
// compare the result with times worked out by hand. Exchanges inside the window are split into
// sending, waiting and receiving by the line's speed, and each part becomes a span that carries
// the index of its log entry. The log has to be in order of sending time, since its start is found
// by binary search.
engine::LineSettings line(std::uint32_t baud, engine::Parity parity = engine::Parity::Even) {
  engine::LineSettings l;
  l.baud = baud;
  l.parity = parity;
  return l;
}

// The order of the devices matters: it decides the lanes and which unit starts a cycle. The log
// starts empty.
engine::ConnectionState bus(std::uint32_t baud = 9600) {
  engine::ConnectionState c;
  c.profile.id = "bus";
  c.profile.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", line(baud));
  for (std::uint8_t u : {1, 7}) {
    engine::DeviceEntry d;
    d.unit = u;
    d.name = u == 1 ? "Bench controller" : "Ghost";
    d.status.kind = engine::DeviceStatus::Kind::Ok;
    c.devices.push_back(d);
  }
  return c;
}

// An FC03 read of 2 registers at 0 and, unless none, its 9-byte reply.
engine::FrameLogEntry frame(std::uint8_t unit, std::uint64_t sent, std::uint64_t done, ExchangeOutcome outcome,
                            bool reply = true) {
  // Times are in microseconds, and done minus sent is the whole exchange. The lengths of 8 and 9
  // bytes, with the two CRC bytes counted, fix the TX and RX times the tests expect.
  engine::FrameLogEntry e;
  e.unit = unit;
  e.request = {unit, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
  if (reply) e.reply = std::vector<std::uint8_t>{unit, 0x03, 0x04, 0x00, 0xD7, 0x00, 0x01, 0x00, 0x00};
  e.outcome = std::move(outcome);
  e.sent_us = sent;
  e.done_us = done;
  e.function = 3;
  return e;
}

TEST(Timeline, FramesSplitIntoTxWaitAndRx) {
  auto c = bus(9600);
  // 8 bytes of 11 bits at 9600 Bd: 9167 µs; 9 bytes: 10313 µs.
  EXPECT_EQ(split_frame(c, frame(1, 1'000'000, 1'050'000, ExchangeOutcome::ok())), (FrameSplit{9167, 50'000 - 9167 - 10'313, 10'313}));
  // The exchange took 5000 µs, less than the 9167 µs worked out for the request, so TX is cut to
  // the total and nothing is left for the other parts. The three still add up to the exchange.
  EXPECT_EQ(split_frame(c, frame(1, 1'000'000, 1'005'000, ExchangeOutcome::ok())), (FrameSplit{5000, 0, 0})) << "all TX";
  // Without a reply all the rest is waiting: 500,000 - 9167 = 490,833 µs.
  EXPECT_EQ(split_frame(c, frame(1, 1'000'000, 1'500'000, ExchangeOutcome::no_reply(), false)), (FrameSplit{9167, 490'833, 0}));
  auto tcp = c;
  // No line speed applies on TCP, so the full 4000 µs are waiting.
  tcp.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  EXPECT_EQ(split_frame(tcp, frame(1, 1'000'000, 1'004'000, ExchangeOutcome::ok())), (FrameSplit{0, 4000, 0}));
}

TEST(Timeline, SpansByOutcomeOnTheBusAndUnitLanes) {
  auto c = bus(9600);
  c.frame_log.push_back(frame(1, 1'000'000, 1'050'000, ExchangeOutcome::ok()));
  c.frame_log.push_back(frame(7, 1'100'000, 1'600'000, ExchangeOutcome::no_reply(), false));
  c.frame_log.push_back(frame(1, 1'700'000, 1'750'000, ExchangeOutcome::exception_reply(2)));
  c.frame_log.push_back(frame(1, 1'800'000, 1'850'000, ExchangeOutcome::crc_mismatch(1, 2)));
  c.frame_log.push_back(frame(0, 1'900'000, 1'920'000, ExchangeOutcome::ok(), false));
  const auto spans = bus_timeline_spans(c, BusWindow{0, 2'000'000, true});
  // The id is the frame's index in the log, so of(1) gives the lanes and kinds of the second
  // frame, in the order the spans were made.
  const auto of = [&](std::uint64_t id) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> out;
    for (const auto& s : spans) {
      if (s.id == id) out.emplace_back(s.lane, s.kind);
    }
    return out;
  };
  using V = std::vector<std::pair<std::uint64_t, std::uint8_t>>;
  // Lane 0 is the bus, followed by one lane per device in list order, which puts unit 7 on lane 2.
  // A frame's spans on the bus come before those on its unit's lane.
  EXPECT_EQ(of(0), (V{{0, span_tx}, {0, span_wait}, {0, span_rx}, {1, span_tx}, {1, span_wait}, {1, span_rx}}));
  EXPECT_EQ(of(1), (V{{0, span_tx}, {0, span_timeout}, {2, span_tx}, {2, span_timeout}})) << "a timeout has no RX";
  // The outcome decides the kind of the last part: an exception takes the place of RX, and so does
  // a wrong CRC below.
  EXPECT_EQ(of(2).back(), (std::pair<std::uint64_t, std::uint8_t>{1, span_exception}));
  EXPECT_EQ(of(3).back(), (std::pair<std::uint64_t, std::uint8_t>{1, span_bad}));
  EXPECT_EQ(of(4), (V{{0, span_tx}, {0, span_wait}})) << "a broadcast only on the bus lane";
  const auto& tx = spans.front();
  EXPECT_EQ(tx.start, 1'000'000U);
  // The start plus the 9167 µs that 8 bytes take at 9600 Bd.
  EXPECT_EQ(tx.end, 1'009'167U);

  // Frames outside the window are left out.
  EXPECT_TRUE(bus_timeline_spans(c, BusWindow{1'950'000, 3'000'000, true}).empty());
  // Only the first frame lies within these 60 ms, and its three parts on two lanes make 6 spans.
  EXPECT_EQ(bus_timeline_spans(c, BusWindow{1'000'000, 1'060'000, true}).size(), 6U);
}

TEST(Timeline, BinarySearchFindsTheFirstFrameAtATime) {
  std::deque<engine::FrameLogEntry> log;
  for (std::uint64_t t : {10, 20, 20, 30, 40}) {
    engine::FrameLogEntry e;
    e.sent_us = t;
    log.push_back(e);
  }
  struct Case {
    std::uint64_t from;
    std::size_t at;
  };
  // The result is the first index whose time is at or after the one asked for. 20 finds the first
  // of the two equal entries, 21 steps past both to 3, and 41 gives 5, the log's size, which is
  // not a valid index.
  for (const auto c : {Case{0, 0}, Case{10, 0}, Case{11, 1}, Case{20, 1}, Case{21, 3}, Case{40, 4}, Case{41, 5}}) {
    EXPECT_EQ(first_frame_at(log, c.from), c.at) << c.from;
  }
}

TEST(Timeline, WindowsLiveAndLastCycle) {
  auto c = bus();
  // 1.5 s less 2 s would fall below zero, and the times are unsigned, so the window starts at 0.
  EXPECT_EQ(bus_timeline_window(c, 1'500'000, false), (BusWindow{0, 1'500'000, true})) << "the clock under 2 s";
  EXPECT_EQ(bus_timeline_window(c, 5'000'000, false), (BusWindow{3'000'000, 5'000'000, true}));
  // With no frames there is no cycle to show, so the live window comes back with its flag still
  // true.
  EXPECT_EQ(bus_timeline_window(c, 5'000'000, true), (BusWindow{3'000'000, 5'000'000, true})) << "an empty log";

  // Two cycles of units 1 and 7. The window has to start with the second, at 2.0 s, and end with
  // its timeout at 2.6 s; 3 % of these 600 ms are the 18 ms added on either side.
  c.frame_log.push_back(frame(1, 1'000'000, 1'050'000, ExchangeOutcome::ok()));
  c.frame_log.push_back(frame(7, 1'100'000, 1'600'000, ExchangeOutcome::no_reply(), false));
  c.frame_log.push_back(frame(1, 2'000'000, 2'050'000, ExchangeOutcome::ok()));
  c.frame_log.push_back(frame(7, 2'100'000, 2'600'000, ExchangeOutcome::no_reply(), false));
  // From the newest frame of the first polled unit to the newest end, widened by 3 % (at least 2 ms).
  EXPECT_EQ(bus_timeline_window(c, 9'000'000, true), (BusWindow{2'000'000 - 18'000, 2'600'000 + 18'000, false}));
  // With the first unit disabled the next polled one starts the cycle.
  c.devices[0].enabled = false;
  // From 2.1 s to 2.6 s are 500 ms, and 3 % of that is 15 ms.
  EXPECT_EQ(bus_timeline_window(c, 9'000'000, true), (BusWindow{2'100'000 - 15'000, 2'600'000 + 15'000, false}));
  // No polled unit: the measured cycle before the newest end, at least 1 ms, widened by 2 ms.
  c.devices[1].enabled = false;
  // 0.2 ms is raised to 1 ms, and as 3 % of that is only 30 µs, the smallest margin of 2 ms
  // applies.
  c.stats.cycle_bus_time_ms = 0.2f;
  EXPECT_EQ(bus_timeline_window(c, 9'000'000, true), (BusWindow{2'600'000 - 1000 - 2000, 2'600'000 + 2000, false}));
}

TEST(Timeline, HoverAndSubtitle) {
  auto c = bus(19200);
  c.frame_log.push_back(frame(1, 1'000'000, 1'040'000, ExchangeOutcome::ok()));
  // At 19200 Bd the request takes 4584 µs and the 9-byte reply 5157 µs, which leaves 30,259 of the
  // 40,000 µs as waiting. Each figure is shown to three digits.
  const std::string hover = bus_span_hover(c, 0, AddressNotation::Protocol);
  EXPECT_TRUE(hover.starts_with("unit 1 \u00B7 ok \u00B7 40.0 ms (tx 4.58, wait 30.3, rx 5.16)\n")) << hover;
  EXPECT_GT(hover.size(), hover.find('\n') + 1) << "the frame summary follows";
  EXPECT_TRUE(bus_span_hover(c, 1, AddressNotation::Protocol).empty()) << "an id past the log";

  SerialPortLabel port;
  // The label supplies the device's name; without one, as in the line over TCP below, host and
  // port take its place.
  port.device = "ttyUSB0";
  EXPECT_EQ(bus_timeline_subtitle(c, port, false), "last 2 s \u00B7 ttyUSB0 \u00B7 19200 8E1");
  c.profile.transport = engine::TransportProfile::rtu_over_tcp("127.0.0.1", 4001, line(9600, engine::Parity::None));
  EXPECT_EQ(bus_timeline_subtitle(c, std::nullopt, true), "last full cycle \u00B7 127.0.0.1:4001 \u00B7 9600 8N1");
  // The line's text as every view writes it, data and stop bits as the settings hold them.
  c.profile.transport.line = engine::LineSettings{9600, 7, engine::Parity::Odd, 2};
  EXPECT_EQ(bus_timeline_subtitle(c, std::nullopt, true), "last full cycle \u00B7 127.0.0.1:4001 \u00B7 9600 7O2");
}

TEST(LineText, OneTextForEverySerialLine) {
  struct Case {
    engine::LineSettings line;
    const char* text;
  };
  // Data bits, parity letter and stop bits are each taken from the settings, and the baud rate is
  // not part of this text. The cases vary all three, so a fixed 8 or 1 would fail.
  const Case cases[] = {
      {{19200, 8, engine::Parity::Even, 1}, "8E1"}, {{9600, 8, engine::Parity::None, 2}, "8N2"},
      {{9600, 7, engine::Parity::Odd, 2}, "7O2"},   {{9600, 7, engine::Parity::Even, 1}, "7E1"},
  };
  for (const Case& c : cases) EXPECT_EQ(serial_line_text(c.line), c.text);
}

}  // namespace
}  // namespace mb::ui
