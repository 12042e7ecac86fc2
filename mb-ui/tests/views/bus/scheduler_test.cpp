// The scheduler inspector's rows: where the interval comes from, t3.5 by baud rate or as
// configured, retries, echo, the register limit, the reads of a cycle, and the live state.
#include <gtest/gtest.h>

#include "views/bus/scheduler.hpp"

namespace mb::ui {
namespace {

// Checks the value, note and colour of the rows the scheduler inspector lists, without drawing
// anything. The tests build a profile, a device entry or both, have scheduler_rows or live_rows
// turn them into rows, and look most of these up by label. Profile and entry can disagree, and the
// tests change one of them to see which a row follows. The profile made here is the base: even
// parity, a limit of 100 registers per read, and unit 1 with no interval set.
engine::ConnectionProfile rtu(std::uint32_t baud) {
  engine::LineSettings l;
  l.baud = baud;
  l.parity = engine::Parity::Even;
  engine::ConnectionProfile p;
  p.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", l);
  p.timeout_ms = 300;
  p.max_per_read = 100;
  engine::DeviceProfile d;
  d.unit = 1;
  p.devices.push_back(d);
  return p;
}

// Returns the first row with the label, or null, which the tests also use to show that a row is
// left out. The pointer refers into rows, so with a temporary vector it may be used only within
// the same statement.
const ParamRow* row(const std::vector<ParamRow>& rows, std::string_view label) {
  for (const auto& r : rows) {
    if (r.label == label) return &r;
  }
  return nullptr;
}

TEST(Scheduler, InterFrameDelayByLine) {
  engine::DeviceEntry d;
  d.unit = 1;
  struct Case {
    std::uint32_t baud;
    std::optional<std::uint32_t> configured;
    bool shared;
    std::string_view value, note;
  };
  // The first three follow the baud rate up to 19200 Bd, above which the delay is fixed at 1.75
  // ms. In the last, the configured 5000 µs wins over that fixed value and the t3.5 prefix goes.
  const Case cases[] = {
      {9600, std::nullopt, true, "t3.5 \u00B7 4.011 ms", "default"},
      {19200, std::nullopt, true, "t3.5 \u00B7 2.006 ms", "default"},
      {38400, std::nullopt, true, "t3.5 \u00B7 1.75 ms", "default"},
      {115200, 5000, true, "5.00 ms", "configured"},
  };
  for (const auto& c : cases) {
    auto p = rtu(c.baud);
    p.inter_frame_us = c.configured;
    const auto rows = scheduler_rows(p, d, c.shared, {}, AddressNotation::Protocol);
    const auto* r = row(rows, "inter_frame_delay");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, c.value) << c.baud;
    EXPECT_EQ(r->note, std::optional<std::string>(c.note)) << c.baud;
  }
  // On TCP the delay row stays, with a text of its own, while the echo row and, without a shared
  // bus, the bus time are left out.
  auto tcp = rtu(9600);
  tcp.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  const auto rows = scheduler_rows(tcp, d, false, {}, AddressNotation::Protocol);
  EXPECT_EQ(row(rows, "inter_frame_delay")->value, "n/a on TCP");
  EXPECT_EQ(row(rows, "discard_echo"), nullptr);
  EXPECT_EQ(row(live_rows(d, false, {}), "bus_time"), nullptr);
}

TEST(Scheduler, SourcesRetriesEchoLimitAndReads) {
  auto p = rtu(19200);
  engine::DeviceEntry d;
  d.unit = 1;
  // The entry has an interval but the profile's device has none, so the note names the connection
  // as the source.
  d.interval_ms = 1000;
  d.map_file = "bench.mbmap.json";
  auto rows = scheduler_rows(p, d, true, {}, AddressNotation::Protocol);
  EXPECT_EQ(*row(rows, "interval")->note, "connection");
  EXPECT_EQ(row(rows, "interval")->value, "1000 ms");
  EXPECT_EQ(*row(rows, "retries")->note, "backoff instead");
  EXPECT_EQ(row(rows, "discard_echo")->value, "false");
  EXPECT_EQ(*row(rows, "discard_echo")->note, "no local echo");
  EXPECT_EQ(row(rows, "max_registers_per_read")->value, "100") << "no map: the connection's limit";
  EXPECT_EQ(*row(rows, "max_registers_per_read")->note, "bench.mbmap.json");
  EXPECT_EQ(row(rows, "reads")->value, "\u2014");

  // The entry still says 1000 ms; setting the profile's device is what turns the note to the
  // device.
  p.devices[0].interval_ms = 250;
  p.retries = 2;
  p.transport.echo = true;
  auto map = std::make_shared<DeviceMap>();
  // 64 is below the connection's 100 and becomes the limit; later the connection's 16 is below 64
  // and wins in turn.
  map->max_per_read = 64;
  d.map = map;
  // Start, count and kind, with starts counted from 0. One-based notation adds 1, so 0 with 10
  // registers becomes 1–10, and 5 with a single coil becomes a plain 6. Each read takes one line,
  // in the plan's order.
  const std::vector<ReadRange> plan{{0, 10, RegisterKind::Holding}, {5, 1, RegisterKind::Coil}};
  rows = scheduler_rows(p, d, true, plan, AddressNotation::OneBased);
  EXPECT_EQ(*row(rows, "interval")->note, "device");
  EXPECT_EQ(*row(rows, "retries")->note, "then backoff");
  EXPECT_EQ(row(rows, "discard_echo")->value, "true");
  EXPECT_EQ(row(rows, "discard_echo")->colour, vantry::Role::value3);
  EXPECT_EQ(row(rows, "max_registers_per_read")->value, "64");
  EXPECT_EQ(*row(rows, "max_registers_per_read")->note, "bench.mbmap.json");
  EXPECT_EQ(row(rows, "reads")->value, "FC03 1\u201310 (10)\nFC01 6 (1)");
  // A connection limit under the map's is the one the engine reads with.
  p.max_per_read = 16;
  rows = scheduler_rows(p, d, true, plan, AddressNotation::OneBased);
  EXPECT_EQ(row(rows, "max_registers_per_read")->value, "16");
  EXPECT_EQ(*row(rows, "max_registers_per_read")->note, "connection");
}

TEST(Scheduler, LiveState) {
  engine::DeviceEntry d;
  d.unit = 1;
  struct Case {
    engine::DeviceStatus::Kind kind;
    std::uint8_t exception;
    bool enabled;
    std::string_view text;
    vantry::Role colour;
  };
  // Exception codes are written as two hex digits, so 11 reads 0B. In the sixth case the status is
  // still Ok, but a device that is not enabled shows as disabled all the same; the seventh gets
  // there by its status alone.
  const Case cases[] = {
      {engine::DeviceStatus::Kind::Idle, 0, true, "not polled yet", vantry::Role::text_faint},
      {engine::DeviceStatus::Kind::Ok, 0, true, "answering", vantry::Role::success},
      {engine::DeviceStatus::Kind::Exception, 2, true, "answering \u00B7 exception 02", vantry::Role::warning},
      {engine::DeviceStatus::Kind::Exception, 11, true, "answering \u00B7 exception 0B", vantry::Role::warning},
      {engine::DeviceStatus::Kind::NoReply, 0, true, "no reply \u00B7 3 in a row", vantry::Role::danger},
      {engine::DeviceStatus::Kind::Ok, 0, false, "disabled", vantry::Role::value3},
      {engine::DeviceStatus::Kind::Disabled, 0, true, "disabled", vantry::Role::value3},
  };
  for (const auto& c : cases) {
    d.status.kind = c.kind;
    d.status.exception = c.exception;
    // Set in each case, so the table also shows that the count appears only with NoReply.
    d.status.no_replies = 3;
    d.enabled = c.enabled;
    const auto rows = live_rows(d, true, {});
    // The state is read by position, so it must stay the first row.
    EXPECT_EQ(rows[0].value, c.text);
    EXPECT_EQ(rows[0].colour, c.colour) << c.text;
  }
  // 1260 µs are 1.26 ms, shown with one decimal as 1.3 ms.
  d.average_latency_us = 1260;
  d.error_count = 1234;
  d.ok_count = 99;
  engine::SchedulerStats stats;
  stats.units.push_back({412.4f, 40, 1});
  const auto rows = live_rows(d, true, stats);
  EXPECT_EQ(row(rows, "latency_avg")->value, "1.3 ms");
  EXPECT_EQ(row(rows, "latency_p95")->value, "\u2014");
  EXPECT_EQ(row(rows, "bus_time")->value, "412 ms");
  EXPECT_EQ(row(rows, "ok \u00B7 fail")->value, "99 \u00B7 1,234");
  EXPECT_EQ(row(rows, "ok \u00B7 fail")->colour, vantry::Role::warning);
  // On a shared bus the row stays even without a figure for the unit and reads 0 ms.
  EXPECT_EQ(row(live_rows(d, true, {}), "bus_time")->value, "0 ms");
}

}  // namespace
}  // namespace mb::ui
