// The bus view's figures: t3.5 and frame times, back-off steps, the recent timeouts per unit,
// the health tiles and the unit banners, and headless frames of the view.
#include <gtest/gtest.h>

#include "views/bus/bus_view.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

// Checks the numbers and sentences behind the bus view by calling its helper functions on small
// hand-built connections, then draws the view itself. The line settings made here feed a serial
// connection with unit 1 answering and unit 7 silent, which the banner, tile, timeout and frame
// tests each build afresh and alter. The current time is passed in as microseconds, so nothing
// depends on the real clock. The last test draws two connections through one headless UI, with a
// view state for each.
engine::LineSettings line(std::uint32_t baud, engine::Parity parity = engine::Parity::Even) {
  engine::LineSettings l;
  l.baud = baud;
  l.parity = parity;
  return l;
}

TEST(BusFigures, T35AndFrameTimes) {
  // A character counts as 11 bits, so 3.5 of them are 38.5 bits: 4010.4 µs at 9600 Bd, rounded up
  // to 4.011 ms. Above 19200 Bd the delay no longer follows the rate and stays at 1.75 ms.
  EXPECT_EQ(t3_5_texts(line(9600), std::nullopt), (T35Texts{"4.011 ms", "3.5 chars at 9600 Bd"}));
  EXPECT_EQ(t3_5_texts(line(19200), std::nullopt), (T35Texts{"2.006 ms", "3.5 chars at 19200 Bd"}));
  EXPECT_EQ(t3_5_texts(line(19200, engine::Parity::None), std::nullopt).value, "2.006 ms") << "parity plays no part";
  EXPECT_EQ(t3_5_texts(line(38400), std::nullopt), (T35Texts{"1.75 ms", "fixed above 19200 Bd (3.5 chars = 1.00 ms)"}));
  EXPECT_EQ(t3_5_texts(line(19200), 3000).caption, "configured inter-frame delay");
  // 8 bytes of 11 bits are 88 bits: 9166.7 µs at 9600 Bd and 4583.3 µs at 19200 Bd, both raised to
  // the next whole microsecond.
  EXPECT_EQ(frame_tx_us(line(9600), 8), 9167U);
  EXPECT_EQ(frame_tx_us(line(19200), 8), 4584U) << "rounded up";
}

TEST(BusFigures, Backoff) {
  struct F {
    std::uint32_t failures, seconds;
  };
  // The step doubles with each failure after the first and stops at 8 s: 3 failures give 4 s, 10
  // give 8 s. No failure still gives 1 s.
  for (const F f : {F{0, 1}, F{1, 1}, F{2, 2}, F{3, 4}, F{10, 8}}) EXPECT_EQ(backoff_from_failures(f.failures), f.seconds);
  // Here the step is read back from two times. 4.3 s apart gives 8 and 2.2 s apart gives 2, so the
  // gap is taken neither to the nearest step nor simply to the next one up.
  EXPECT_EQ(backoff_from_times(1'000'000, 5'300'000), 8U);
  EXPECT_EQ(backoff_from_times(1'000'000, 3'200'000), 2U);
  EXPECT_EQ(grouped_number(5000), "5,000");
  EXPECT_EQ(grouped_number(999), "999");
}

// The counters are left as built, so each test sets those it needs. The timeout is the factor in
// the banner's lost time, and the interval appears in a tile's caption.
engine::ConnectionState serial_line() {
  engine::ConnectionState c;
  c.profile.id = "bus";
  c.profile.timeout_ms = 1000;
  c.profile.interval_ms = 1000;
  c.profile.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", line(19200));
  for (std::uint8_t u : {1, 7}) {
    engine::DeviceEntry d;
    d.unit = u;
    d.name = u == 1 ? "Bench controller" : "Ghost";
    d.status.kind = u == 1 ? engine::DeviceStatus::Kind::Ok : engine::DeviceStatus::Kind::NoReply;
    c.devices.push_back(d);
  }
  c.status = engine::ConnectionStatus::connected();
  return c;
}

TEST(BusBanners, NotAnsweringAndDisabled) {
  auto c = serial_line();
  // With no recent timeouts passed in, the count comes from the connection's total: 5 × 1000 ms =
  // 5,000 ms. The unit's own 3 failures give the back-off of 4 s, and 12.5 s - 10 s = 2.5 s is
  // shown as 3 s.
  c.stats.no_replies = 5;
  c.devices[1].status.no_replies = 3;
  c.devices[1].status.backoff_until_us = 12'500'000;
  auto banners = unit_banners(c, {}, 10'000'000);
  ASSERT_EQ(banners.size(), 1U);
  EXPECT_EQ(banners[0].title, "Unit 7 \u00B7 Ghost does not answer.");
  EXPECT_EQ(banners[0].detail,
            "5 timeouts \u00D7 1000 ms cost the other devices 5,000 ms of bus time in the last minute; backing off 4 s, "
            "next try in 3 s.");
  c.stats.no_replies = 1;
  EXPECT_TRUE(unit_banners(c, {}, 10'000'000)[0].detail.starts_with("1 timeout \u00D7 1000 ms"));
  // The failures and the back-off time stay set, yet the disabled state decides the text, and
  // there is still one banner.
  c.devices[1].status.kind = engine::DeviceStatus::Kind::Disabled;
  banners = unit_banners(c, {}, 10'000'000);
  ASSERT_EQ(banners.size(), 1U);
  EXPECT_EQ(banners[0].title, "Unit 7 \u00B7 Ghost is disabled.");
  EXPECT_EQ(banners[0].detail, "The scheduler skips it; the other devices get the bus back.");
}

TEST(BusTiles, TonesAndTexts) {
  auto c = serial_line();
  // Exactly 60 % has no tone, while 60.1 % further down has one, so the limit itself does not
  // warn.
  c.stats.occupancy = 60.0f;
  // The tiles are read by position: 1 interval, 2 occupancy, 3 inter-frame delay, 4 adapter
  // latency, 5 lost time. A new order in the view breaks these indexes. The last argument is the
  // number of reads in the interval's caption.
  auto tiles = bus_tiles(c, std::nullopt, std::nullopt, 2);
  EXPECT_EQ(tiles[3].value, "2.006 ms");
  EXPECT_EQ(tiles[3].caption, "3.5 chars at 19200 Bd");
  EXPECT_FALSE(tiles[2].tone);
  EXPECT_EQ(tiles[4].value, "\u2014");
  EXPECT_EQ(tiles[1].caption, "every 1000 ms \u00B7 2 reads");
  EXPECT_EQ(tiles[5].caption, "0 timeouts \u00B7 last minute");
  c.stats.occupancy = 60.1f;
  c.stats.no_replies = 1;
  c.stats.time_lost_ms = 1000;
  tiles = bus_tiles(c, std::nullopt, std::nullopt, 2);
  EXPECT_EQ(tiles[2].tone, vantry::Role::warning);
  EXPECT_EQ(tiles[5].tone, vantry::Role::danger);
  EXPECT_EQ(tiles[5].value, "1,000 ms");
  EXPECT_EQ(tiles[5].caption, "1 timeout \u00B7 last minute");

  // At 16 ms the tile's caption gains its hint and the advice is given; at 2 ms both are gone.
  SerialPortLabel ftdi{"ttyUSB0", "FTDI FT232R", true, 16};
  tiles = bus_tiles(c, ftdi, std::nullopt, 2);
  EXPECT_EQ(tiles[4].caption, "FTDI latency timer \u00B7 1 ms is safe");
  EXPECT_EQ(tiles[4].tone, vantry::Role::warning);
  const auto advice = adapter_latency_advice(c, ftdi);
  ASSERT_TRUE(advice);
  EXPECT_EQ(advice->first, "Adapter latency timer at 16 ms.");
  EXPECT_TRUE(advice->second.ends_with(
      "Set it to 1 ms: echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer (it resets on replug; a udev "
      "rule keeps it)."));
  ftdi.latency_ms = 2;
  EXPECT_FALSE(adapter_latency_advice(c, ftdi));
  EXPECT_EQ(bus_tiles(c, ftdi, std::nullopt, 2)[4].caption, "FTDI latency timer");
  // The name becomes part of a shell command, and a shell would run the $(x) in it.
  SerialPortLabel odd{"tty$(x)", "FTDI", true, 16};
  EXPECT_FALSE(adapter_latency_advice(c, odd)) << "a device name outside the safe set gives no command";
}

TEST(BusCache, RecentTimeoutsCountTheLastMinute) {
  auto c = serial_line();
  const auto add = [&](std::uint8_t unit, std::uint64_t done, ExchangeOutcome::Kind kind) {
    engine::FrameLogEntry e;
    e.unit = unit;
    e.done_us = done;
    e.outcome.kind = kind;
    c.frame_log.push_back(e);
  };
  // With the clock at 100 s the minute starts at 40 s: the timeout at 10 s is out, those at 70 s
  // and 80 s count, and the answer at 75 s is no timeout.
  add(7, 10'000'000, ExchangeOutcome::Kind::NoReply);
  add(7, 70'000'000, ExchangeOutcome::Kind::NoReply);
  add(1, 75'000'000, ExchangeOutcome::Kind::Ok);
  add(7, 80'000'000, ExchangeOutcome::Kind::NoReply);
  const auto r = recent_timeouts(c, 100'000'000);
  // Required before the at() calls, which throw when the unit has no entry.
  ASSERT_EQ(r.count(7), 1U);
  EXPECT_EQ(r.at(7).count, 2U);
  EXPECT_EQ(r.at(7).newest_end_us, 80'000'000U);
  EXPECT_EQ(r.count(1), 0U);
}

TEST(BusFrames, TcpAndSerialLine) {
  vantry::HeadlessUi ui;
  engine::SharedModel model;
  model.connections.push_back(serial_line());
  engine::ConnectionState tcp = serial_line();
  tcp.profile.id = "tcp";
  tcp.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 5020);
  model.connections.push_back(tcp);
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  BusViewState state;
  state.connection = "bus";
  // Captures the locals by reference, and the view adds to the command list, so the effect of a
  // click can be read there afterwards.
  const auto body = [&] {
    ModbusViewContext ctx{model, vantry::palette_dark(), 10'000'000, AddressNotation::Protocol, true, commands,
                          requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
    mb_bus_view(ctx, state);
  };
  ui.frame(body);
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("Unit 7 \u00B7 Ghost does not answer."), nullptr);
  EXPECT_NE(vantry::kit_find_text("2.006 ms"), nullptr);
  const auto* disable = vantry::kit_find_text("Disable unit");
  ASSERT_NE(disable, nullptr);
  const ImVec2 at{(disable->min.x + disable->max.x) / 2, (disable->min.y + disable->max.y) / 2};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  // Required because the next line reads the first element.
  ASSERT_EQ(commands.size(), 1U);
  const auto* set = std::get_if<engine::cmd::SetUnitEnabled>(&commands[0]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->unit, 7);
  EXPECT_FALSE(set->enabled);

  // A state of its own keeps the serial connection's selection and cache out of this frame.
  BusViewState tcp_state;
  tcp_state.connection = "tcp";
  ui.frame([&] {
    ModbusViewContext ctx{model, vantry::palette_dark(), 10'000'000, AddressNotation::Protocol, true, commands,
                          requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
    mb_bus_view(ctx, tcp_state);
  });
  EXPECT_NE(vantry::kit_find_text("Modbus TCP: no shared bus."), nullptr);
}

}  // namespace
}  // namespace mb::ui
