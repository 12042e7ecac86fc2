// Scheduling rules as tables, the request refusals, and the engine's command loop, shutdown
// and publication through the probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <asio/error.hpp>

#include "korv_test/mb_engine_probe.hpp"
#include "mb/engine/recorder.hpp"
#include "mb/engine/requests.hpp"
#include "mb/engine/scheduler.hpp"
#include "mb/engine/stats.hpp"
#include "mb/engine/transport.hpp"
#include "mb/value.hpp"

using namespace mb;
using namespace mb::engine;
using namespace std::chrono_literals;

// Both delays double from 1 s with the count of failures, which starts at 1, until a cap: polling
// stops at 8 s, where the fifth would be 16, and reconnecting at 30 s, where the sixth would be
// 32.
TEST(Rules, BackoffAndReconnectDelays) {
  const std::uint64_t backoff[] = {1, 2, 4, 8, 8};
  for (std::uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(poll_backoff_us(n), backoff[n - 1] * 1'000'000) << n;
  const std::uint64_t reconnect[] = {1, 2, 4, 8, 16, 30, 30};
  for (std::uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(reconnect_delay_us(n), reconnect[n - 1] * 1'000'000) << n;
}

TEST(Rules, LineTiming) {
  // The gap is 3.5 characters of 11 bits, or 38.5 bit times, rounded up: 38.5 / 9600 s is 4010.4
  // us, giving 4011. At 38400 baud the fixed 1750 us applies instead. A configured delay wins over
  // both, and baud 0 is reckoned as 1, which avoids a division by zero.
  EXPECT_EQ(inter_frame_delay_us(std::nullopt, 9600), 4011u);
  EXPECT_EQ(inter_frame_delay_us(std::nullopt, 19200), 2006u);
  EXPECT_EQ(inter_frame_delay_us(std::nullopt, 38400), 1750u);
  EXPECT_EQ(inter_frame_delay_us(500, 9600), 500u);
  EXPECT_EQ(inter_frame_delay_us(std::nullopt, 0), 38'500'000u);
  // A start bit, 8 data bits and a stop bit make 10 bits, so 10 / 9600 s. Even parity below adds
  // an eleventh: 8 characters are 88 bits, 9166.7 us, rounded up to 9167. Without line settings
  // there is no serial time to count.
  EXPECT_NEAR(character_time_us(LineSettings{9600, 8, Parity::None, 1}), 1041.67, 0.01);
  EXPECT_EQ(transmission_time_us(LineSettings{9600, 8, Parity::Even, 1}, 8), 9167u);
  EXPECT_EQ(transmission_time_us(std::nullopt, 8), 0u);
  // Data bits 9 open with 8, stop bits 0 with one.
  EXPECT_EQ(bits_per_character(LineSettings{9600, 9, Parity::None, 0}), 10u);
}

// The 95th percentile is one of the values, not an interpolation: the 19th of 20 and the 95th of
// 100. A single value is its own percentile, and an empty list gives 0.
TEST(Rules, Percentile) {
  struct Case {
    std::vector<std::uint32_t> values;
    std::uint32_t p95;
  };
  std::vector<std::uint32_t> twenty, hundred;
  for (std::uint32_t i = 1; i <= 20; ++i) twenty.push_back(i);
  for (std::uint32_t i = 1; i <= 100; ++i) hundred.push_back(i);
  for (auto& c : std::vector<Case>{{{42}, 42}, {twenty, 19}, {hundred, 95}, {{}, 0}}) {
    auto v = c.values;
    EXPECT_EQ(percentile95(v), c.p95);
  }
  DevicePoll p;
  auto f = add_latency(p, 700);
  EXPECT_EQ(f.p95, 700u);
  EXPECT_EQ(f.average, 700u);
  // 151 values have gone in by now, but the ring holds 100, so the first 700 has been overwritten.
  for (int i = 0; i < 150; ++i) add_latency(p, 10);
  EXPECT_EQ(p.latencies.size(), 100u);
}

TEST(Rules, LatencyFiguresFollowTheRingAsItTurns) {
  // Against the figures worked out from the last 100 values each time, with repeats, a run
  // longer than the ring, and a ring cleared in between.
  DevicePoll p;
  std::vector<std::uint32_t> all;
  std::uint32_t x = 12345;
  for (int i = 0; i < 400; ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same sequence on every run, so a
    // failure at some index can be repeated.
    x = x * 1103515245u + 12345u;
    // Every seventh value is 500, so equal latencies enter and leave the ring; removing one of
    // them must not remove the others.
    const std::uint32_t v = i % 7 == 0 ? 500 : (x >> 16) % 2000;
    // The ring has already turned when it is emptied, and only latencies is cleared. add_latency
    // must therefore restart its own running state when it finds the ring empty. The 150 values
    // that follow fill it and turn it again.
    if (i == 250) {
      p.latencies.clear();
      all.clear();
    }
    all.push_back(v);
    const auto f = add_latency(p, v);
    std::vector<std::uint32_t> last(all.end() - static_cast<long>(std::min<std::size_t>(all.size(), 100)), all.end());
    auto ring = p.latencies;  // oldest at latency_head once full
    // Until the ring is full the oldest value is at index 0 and the order is already right. Once
    // it is full, new values overwrite from latency_head, so the rotation brings the oldest to the
    // front before comparing.
    if (ring.size() == 100) std::rotate(ring.begin(), ring.begin() + static_cast<long>(p.latency_head), ring.end());
    ASSERT_EQ(ring, last) << "at " << i;
    std::uint64_t sum = 0;
    for (auto l : last) sum += l;
    std::sort(last.begin(), last.end());
    EXPECT_EQ(f.p95, percentile95(last)) << "at " << i;
    // The average is an integer division and drops the fraction, as the expected value here does.
    EXPECT_EQ(f.average, sum / last.size()) << "at " << i;
    EXPECT_EQ(f.last, v);
  }
}

TEST(Rules, OccupancyCountsFromTheFirstTransaction) {
  BusTimeline t;
  // One exchange from 100 s to 101 s, looked at from 102 s. The 10 s window would open at 92 s,
  // but the time before the first entry is not counted as idle.
  t.add(BusTimelineEntry{100'000'000, 101'000'000, 1, false});
  auto s = compute_bus_stats(t, 102'000'000, 0, 0);
  EXPECT_NEAR(s.occupancy, 50.0, 0.01);  // 1 s busy over 2 s, not over 10 s
  ASSERT_EQ(s.units.size(), 1u);
  // A unit's share is its part of the busy time, not of the elapsed time, so the only unit has 100
  // % although the bus was busy for half of it.
  EXPECT_NEAR(s.units[0].share, 100.0, 0.01);
}

TEST(Rules, PollPlanSplitsTablesAndDecodesAcrossBlocks) {
  DeviceMap m;
  // The map's own limit of 2 is below the 125 passed to build_poll_plan and must win: four coils
  // then need at least two reads.
  m.max_per_read = 2;
  for (std::uint16_t a = 0; a < 4; ++a) {
    MapRegister r;
    r.address = a;
    r.name = "c" + std::to_string(a);
    r.kind = RegisterKind::Coil;
    r.type = DataType::of(DataTypeKind::Bool);
    m.registers.push_back(r);
  }
  MapRegister f;
  f.address = 101;
  f.name = "f";
  f.type = DataType::of(DataTypeKind::F32);
  m.registers.push_back(f);
  // g is appended after f but lies just before it, so the list is not in address order. Together
  // they cover 100 to 102, three words, which no single read of 2 can hold.
  MapRegister g = f;
  g.address = 100;
  g.name = "g";
  g.type = DataType::of(DataTypeKind::U16);
  m.registers.push_back(g);
  DevicePoll p;
  build_poll_plan(p, std::make_shared<DeviceMap>(m), 125);
  // At least three blocks: two or more for the coils and one or more for the holding registers.
  // Tables are never mixed in a request, and the coils come first.
  ASSERT_GE(p.plan.size(), 3u);
  EXPECT_EQ(p.plan[0].request.kind, RequestKind::ReadCoils);
  EXPECT_EQ(p.plan.back().request.kind, RequestKind::ReadHoldingRegisters);
  // Each planned request has its own slot for the words it brings back, so the two lists must stay
  // the same length.
  EXPECT_EQ(p.block_words.size(), p.plan.size());
}

// Each refusal is compared with its full text, since that text is what the caller is given. The
// policies differ in one flag at a time, so an answer can be put down to that flag.
TEST(Requests, RefusalTable) {
  auto map = std::make_shared<DeviceMap>(probe::holding_map(0, 4));
  auto regs = map->registers;
  // holding_map gives registers #0 to #3, so status becomes #4 and wide #5. check_write_register
  // takes this position in the map, not the address, which is 10 for status and 20 for wide.
  MapRegister ro;
  ro.address = 10;
  ro.name = "status";
  map = std::make_shared<DeviceMap>([&] {
    auto m = *map;
    m.registers.push_back(ro);
    MapRegister wide;
    wide.address = 20;
    wide.name = "wide";
    wide.type = DataType::of(DataTypeKind::U32);
    wide.writable = true;
    m.registers.push_back(wide);
    return m;
  }());
  // Both units use the same map, so the refusal for unit 0 below can only come from its being the
  // broadcast address.
  std::vector<DevicePoll> polls(2);
  polls[0].unit = 1;
  polls[0].map = map;
  polls[1].unit = 0;
  polls[1].map = map;
  // The first flag makes the connection read-only, the second allows writes to unit 0.
  RequestPolicy open{false, false}, ro_conn{true, false}, bcast{false, true};
  EXPECT_EQ(check_write_register(polls, open, 9, 0, {1}).error().text, "unit 9 has no register #0 (is its map loaded?)");
  EXPECT_EQ(check_write_register(polls, open, 1, 99, {1}).error().text,
            "unit 1 has no register #99 (is its map loaded?)");
  EXPECT_EQ(check_write_register(polls, ro_conn, 1, 0, {1}).error().text, "read-only connection: writes are refused");
  EXPECT_EQ(check_write_register(polls, open, 1, 4, {1}).error().text, "status is not writable");
  EXPECT_EQ(check_write_register(polls, open, 1, 5, {1, 2, 3}).error().text, "wide takes 2 words, got 3");
  EXPECT_EQ(check_write_register(polls, open, 0, 0, {1}).error().text,
            "unit 0 is broadcast: allow it in the connection first");
  EXPECT_TRUE(check_write_register(polls, bcast, 0, 0, {1}).has_value());
  // A U32 takes two words and they must go out in one request, so the function is a multiple
  // write.
  EXPECT_EQ(check_write_register(polls, open, 1, 5, {1, 2})->request.kind, RequestKind::WriteMultipleRegisters);

  // Reads are checked without a policy: allowing broadcast writes does not make a read of unit 0
  // possible, since no device replies to a broadcast.
  EXPECT_EQ(check_read_request(0, AdHocRead{RegisterKind::Holding, 0, 1}).error(), "unit 0 is the broadcast address: nothing answers a read");
  // Each quantity here is one above what a request may carry: 125 registers or 2000 coils for a
  // read, and 123 registers or 1968 coils for the writes below.
  EXPECT_EQ(check_read_request(1, AdHocRead{RegisterKind::Holding, 0, 126}).error(), RequestError::quantity_error(125, 126).text());
  EXPECT_EQ(check_read_request(1, AdHocRead{RegisterKind::Coil, 0, 2001}).error(), RequestError::quantity_error(2000, 2001).text());
  // The quantity of 100 is allowed, but 65500 + 100 is 65600, past the 65536 addresses of a table.
  EXPECT_EQ(check_read_request(1, AdHocRead{RegisterKind::Holding, 65500, 100}).error(), RequestError::address_overflow(65500, 100).text());
  EXPECT_EQ(check_write_request(open, 1, AdHocWrite{RegisterKind::Discrete, 0, {1}}).error(), "Discrete input cannot be written");
  EXPECT_EQ(check_write_request(open, 1, AdHocWrite{RegisterKind::Input, 0, {1}}).error(), "Input register cannot be written");
  EXPECT_EQ(check_write_request(open, 1, AdHocWrite{RegisterKind::Holding, 0, {}}).error(), "nothing to write");
  EXPECT_EQ(check_write_request(open, 1, AdHocWrite{RegisterKind::Holding, 0, std::vector<std::uint16_t>(124, 1)}).error(),
            RequestError::quantity_error(123, 124).text());
  EXPECT_EQ(check_write_request(open, 1, AdHocWrite{RegisterKind::Coil, 0, std::vector<std::uint16_t>(1969, 1)}).error(),
            RequestError::quantity_error(1968, 1969).text());
  EXPECT_EQ(check_write_request(ro_conn, 1, AdHocWrite{RegisterKind::Holding, 0, {1}}).error(), "read-only connection: writes are refused");
  EXPECT_EQ(check_write_request(open, 0, AdHocWrite{RegisterKind::Holding, 0, {1}}).error(),
            "unit 0 is broadcast: allow it in the connection first");
  // Block writes are all or nothing. The first block is valid, yet it is held back because the
  // second aims at address 10, the read-only status register. The errors have one text per block
  // in the order given, so the caller can tell the culprit from the blocks it stopped.
  auto blocks = check_block_writes(polls, open, {BlockWrite{{1}, 0, 1}, BlockWrite{{1}, 10, 1}});
  ASSERT_FALSE(blocks.has_value());
  EXPECT_EQ(blocks.error()[0], "not sent: another block failed validation");
  EXPECT_NE(blocks.error()[1].find("status"), std::string::npos) << blocks.error()[1];
}

TEST(Transport, SerialErrorHints) {
  struct Case {
    int err;
    std::optional<std::string> hint;
    FailureKind kind;
  };
  // A busy port and a missing permission carry a hint for the user; the other errors have only
  // their message and kind.
  for (auto& c : std::vector<Case>{{EBUSY, busy_port_hint, FailureKind::PortInUse},
                                   {EACCES, dialout_hint, FailureKind::NoPermission},
                                   {ENOENT, std::nullopt, FailureKind::NotFound},
                                   {EIO, std::nullopt, FailureKind::Other}}) {
    auto e = serial_open_error("/dev/ttyUSB0", c.err);
    EXPECT_EQ(e.hint, c.hint) << c.err;
    EXPECT_EQ(e.kind, c.kind) << c.err;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the device path.
    EXPECT_EQ(e.message.rfind("/dev/ttyUSB0: ", 0), 0u);
  }
}

// The kind comes from the error's number and category, whatever words the system gives it.
TEST(FailureKind, OfTheSystemsAndTheResolversErrors) {
  struct Case {
    std::error_code ec;
    FailureKind kind;
  };
  // The same errno has to be recognised in the system and the generic category. The number alone
  // is not enough: on Linux host_not_found has the value 1, like EPERM, and asio's eof has 2, like
  // ENOENT, yet neither may be given that errno's kind. A default error_code, with value 0, falls
  // to Other.
  const Case cases[] = {
      {std::error_code(ECONNREFUSED, std::system_category()), FailureKind::Refused},
      {std::error_code(EADDRINUSE, std::system_category()), FailureKind::PortInUse},
      {std::error_code(EBUSY, std::generic_category()), FailureKind::PortInUse},
      {std::error_code(EACCES, std::system_category()), FailureKind::NoPermission},
      {std::error_code(EPERM, std::system_category()), FailureKind::NoPermission},
      {std::error_code(ENOENT, std::generic_category()), FailureKind::NotFound},
      {std::error_code(ENXIO, std::system_category()), FailureKind::NotFound},
      {std::error_code(ETIMEDOUT, std::system_category()), FailureKind::Timeout},
      {std::error_code(ENETUNREACH, std::system_category()), FailureKind::Unreachable},
      {std::error_code(EHOSTUNREACH, std::system_category()), FailureKind::Unreachable},
      {std::error_code(ECONNRESET, std::system_category()), FailureKind::Other},
      {asio::error::connection_refused, FailureKind::Refused},
      {asio::error::timed_out, FailureKind::Timeout},
      {asio::error::access_denied, FailureKind::NoPermission},
      {asio::error::host_not_found, FailureKind::NotFound},
      {asio::error::host_not_found_try_again, FailureKind::NotFound},
      {asio::error::no_data, FailureKind::Other},
      {asio::error::eof, FailureKind::Other},
      {std::error_code(), FailureKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_kind_of(c.ec), c.kind) << c.ec.category().name() << " " << c.ec.value();
}

TEST(Recorder, NamesRowsAndLines) {
  // Characters unfit for a file name become dashes, and dashes at the ends are cut off. If nothing
  // is left the name is "connection", so a recording never gets an empty name.
  EXPECT_EQ(recording_slug("line a/b"), "line-a-b");
  EXPECT_EQ(recording_slug("--x--"), "x");
  EXPECT_EQ(recording_slug("/.,"), "connection");
  // The input is in microseconds and the text in milliseconds; the last three digits are cut, so
  // .123456 is written as .123.
  EXPECT_EQ(utc_time_text(1'700'000'000'123'456), "2023-11-14T22:13:20.123Z");
  std::string line;
  // A field with a comma or a quote is wrapped in quotes, and each quote inside is doubled, as CSV
  // readers expect.
  csv_field(line, "a,\"b\"");
  EXPECT_EQ(line, "\"a,\"\"b\"\"\"");
  FrameLogEntry e;
  e.request = {1, 3, 0, 0, 0, 1, 0x84, 0x0A};
  // An exchange without a reply still gets its RX line, with a dash in place of the bytes, so
  // requests and results stay paired in the file.
  e.outcome = ExchangeOutcome::no_reply();
  e.unit = 1;
  e.function = 3;
  std::string out;
  format_frame_lines(out, e, 0, 0);
  EXPECT_EQ(out,
            "1970-01-01T00:00:00.000Z TX unit=1 fc=03 01 03 00 00 00 01 84 0A\n"
            "1970-01-01T00:00:00.000Z RX unit=1 fc=03 - timeout\n");
  e.origin = origin_simulator;
  out.clear();
  format_frame_lines(out, e, 0, 0);
  EXPECT_NE(out.find(" RX unit=1"), std::string::npos);
  // The exception code is written with two digits and its Modbus name, and both CRC values with
  // four hex digits, the computed one first.
  EXPECT_EQ(frame_outcome_text(ExchangeOutcome::exception_reply(2)), "exception 02 (Illegal data address)");
  EXPECT_EQ(frame_outcome_text(ExchangeOutcome::crc_mismatch(0x1234, 0xABCD)), "crc computed 1234 received ABCD");
  EXPECT_EQ(frame_outcome_text(ExchangeOutcome::failed("x")), "malformed: x");
}

TEST(Engine, TenPublicationsGiveTwoRepaints) {
  probe::EngineProbe p;
  // Lets the repaints of the engine's start pass, so that before counts them and the differences
  // below come from this test's commands alone.
  std::this_thread::sleep_for(50ms);
  int before = p.repaints();
  // The first publication is drawn at once; the nine that follow within the 16 ms sleep
  // give one more repaint after it.
  p.send(cmd::ClearFrameLog{"none"});
  // Polls every 50 us for about a second at least. The short step matters: the nine commands must
  // be sent while the engine is still in its 16 ms sleep, or they would be spread over more
  // repaints.
  for (int spin = 0; spin < 20000 && p.repaints() == before; ++spin) std::this_thread::sleep_for(50us);
  ASSERT_EQ(p.repaints() - before, 1);
  for (int i = 0; i < 9; ++i) p.send(cmd::ClearFrameLog{"none"});
  // Much longer than the 16 ms pause, so the one delayed repaint has come, and a surplus one would
  // be counted too.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(p.repaints() - before, 2);
}

// The first load is queued behind the shutdown and the second is sent after the engine has
// stopped. Neither may take effect, and a second stop() must do no harm.
TEST(Engine, ShutdownDropsQueuedCommandsAndLaterSends) {
  probe::EngineProbe p;
  auto profile = probe::tcp_profile("a", 1, {});
  p.send(cmd::Shutdown{});
  p.send(cmd::LoadConnection{profile});
  p.stop();
  p.send(cmd::LoadConnection{profile});
  p.stop();
  EXPECT_FALSE(p.connection("a").has_value());
}

TEST(Engine, ReapplyKeepsThePlaceWithAnEmptyFrameLog) {
  probe::EngineProbe p;
  p.send(cmd::LoadConnection{probe::tcp_profile("a", 1, {})});
  p.send(cmd::LoadConnection{probe::tcp_profile("b", 1, {})});
  auto a2 = probe::tcp_profile("a", 2, {});
  // Loading an id again replaces that connection where it stands. Had it been removed and
  // appended, "b" would be first and the wait below would run out.
  p.send(cmd::LoadConnection{a2});
  ASSERT_TRUE(p.wait([](const SharedModel& m) {
    return m.connections.size() == 2 && m.connections[0].profile.transport.port == 2;
  }));
  auto c = p.connection("a");
  EXPECT_TRUE(c->frame_log.empty());
  EXPECT_EQ(c->frame_counter, 0u);
}

TEST(Engine, MapNamesAreCheckedAndFailedConnectsGiveUp) {
  probe::EngineProbe p;
  // Two names that point at folders, one name that is well formed but has no file, and one with a
  // NUL inside. The last is built with its length, because a plain literal would end at the NUL
  // and arrive as "a".
  auto profile = probe::tcp_profile("a", 1, {DeviceProfile{1, "d", "../x", std::nullopt, true},
                                             DeviceProfile{2, "e", "missing.mbmap.json", std::nullopt, true},
                                             DeviceProfile{3, "f", ".", std::nullopt, true},
                                             DeviceProfile{4, "g", std::string("a\0b", 3), std::nullopt, true}});
  // The .invalid domain is reserved and never resolves, so the connect fails without depending on
  // any real host.
  profile.transport.host = "nothing.invalid";
  p.send(cmd::LoadConnection{profile});
  // Sent while the connection is not up. The request must not be lost: it ends in the read log as
  // failed, with the reason the link is down.
  p.send(cmd::SendRequest{"a", 1, 7, AdHocRead{RegisterKind::Holding, 0, 1}});
  // Waits for the failed status and the failed read together, since one may be published before
  // the other.
  ASSERT_TRUE(p.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].status.kind == ConnectionStatus::Kind::Failed &&
           !m.connections[0].read_log.empty() && m.connections[0].read_log[0].result.kind == ReadResult::Kind::Failed;
  }));
  auto c = p.connection("a");
  EXPECT_EQ(c->devices[0].map_error, "\"../x\" is not a map file name");
  // This name passes the check, so the error comes from loading the file and begins with the name.
  EXPECT_NE(c->devices[1].map_error->find("missing.mbmap.json: "), std::string::npos);
  EXPECT_EQ(c->devices[2].map_error, "\".\" is not a map file name");
  // The text holds a NUL, so its length of 28 is given by hand: 5 characters for the quoted name
  // and 23 for the rest.
  EXPECT_EQ(c->devices[3].map_error, std::string("\"a\0b\" is not a map file name", 28));
  EXPECT_EQ(c->status.message, "nothing.invalid:1: could not resolve to any address");
  EXPECT_EQ(c->read_log[0].result.text, "not connected: nothing.invalid:1: could not resolve to any address");
  // For the read the cause is the missing link, whatever kind of error kept the link from coming
  // up.
  EXPECT_EQ(c->read_log[0].result.failure, FailureKind::LinkDown);
}

// The running window sums agree with a plain pass over the timeline at every step.
TEST(BusStats, RunningWindowMatchesAPlainPass) {
  BusTimeline t;
  // Starts at 5 s, below the 10 s window, so the first rounds also cover a window whose start is
  // held at 0.
  std::uint64_t clock = 5'000'000;
  std::uint64_t seed = 12345;
  auto next = [&] {
    // Unsigned overflow wraps by definition, so the sequence is the same on every run. The shift
    // keeps the upper 31 bits, as the low bits of such a generator repeat with short periods.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  for (int i = 0; i < 4000; ++i) {
    // Each entry starts at or after the end of the one before, so the timeline is in time order
    // and no two exchanges overlap.
    std::uint64_t start = clock + next() % 5000;
    std::uint64_t end = start + next() % 40'000;
    auto unit = static_cast<std::uint8_t>(1 + next() % 4);
    bool silent = next() % 10 == 0;
    t.add(BusTimelineEntry{start, end, unit, silent});
    clock = end;
    // Checking only each seventh round leaves several new entries between two calls, so the
    // running sums must take in and let go of more than one at a time.
    if (i % 7 != 0) continue;
    std::uint64_t now = clock + next() % 3000;
    auto got = compute_bus_stats(t, now, 0, 0);
    // The plain pass.
    std::uint64_t wstart = now > 10'000'000 ? now - 10'000'000 : 0;
    // An ordered map, so the comparison below also requires the units in ascending order. Units
    // with nothing in the window are not in it and must be absent from the result as well.
    std::map<std::uint8_t, std::uint64_t> busy;
    std::uint64_t total = 0, lost = 0;
    std::uint32_t silent_count = 0;
    for (auto& e : t.entries) {
      // Lost replies are counted over 60 s, busy time over 10 s. Adding to end_us instead of
      // subtracting from now avoids an unsigned wrap while the clock is still below 60 s.
      if (e.no_reply && e.end_us + 60'000'000 >= now) {
        lost += e.end_us - e.start_us;
        ++silent_count;
      }
      if (e.end_us <= wstart) continue;
      // An exchange that straddles the window's start counts only for the part inside: from 9.99 s
      // to 10.02 s with a start at 10 s, it adds 20 ms.
      std::uint64_t b = e.end_us - std::max(e.start_us, wstart);
      busy[e.unit] += b;
      total += b;
    }
    ASSERT_EQ(got.units.size(), busy.size()) << i;
    std::size_t k = 0;
    for (auto& [u, b] : busy) {
      EXPECT_EQ(got.units[k].unit, u);
      EXPECT_FLOAT_EQ(got.units[k].busy_ms, static_cast<float>(b / 1000.0)) << i;
      ++k;
    }
    EXPECT_EQ(got.no_replies, silent_count) << i;
    EXPECT_FLOAT_EQ(got.time_lost_ms, static_cast<float>(lost / 1000.0)) << i;
  }
  // An entry advances the clock by about 22.5 ms on average, so 4000 of them span some 90 s, well
  // past the 60 s that are kept.
  EXPECT_LT(t.entries.size(), 4000u);  // the 60 s span dropped the oldest
}

// The history's value: the fast path for plain integers gives what the value text gives.
TEST(Rules, NumericValueIsTheValueTextsNumber) {
  // The samples cover set sign bits, zero, all ones, which read as a float are NaN, and ordinary
  // floats. The last has a single word, too short for the 32 and 64 bit types, where both ways
  // must agree that there is no value.
  const std::vector<std::vector<std::uint16_t>> samples{
      {0x8001, 0xFFFE, 0x1234, 0x8765}, {0x0000, 0x0001, 0x0000, 0x0000}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
      {0x3F80, 0x0000, 0x4000, 0x0000}, {0x0012}};
  int checked = 0;
  for (auto kind : {DataTypeKind::I16, DataTypeKind::U16, DataTypeKind::I32, DataTypeKind::U32, DataTypeKind::I64,
                    DataTypeKind::U64, DataTypeKind::F32, DataTypeKind::F64, DataTypeKind::Bcd16})
    for (auto order : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA})
      for (double factor : {1.0, 0.1})
        for (auto& words : samples) {
          MapRegister reg;
          reg.kind = RegisterKind::Holding;
          reg.type = DataType::of(kind);
          reg.order = order;
          reg.scale.factor = factor;
          auto text = register_value_text(reg, words);
          // Stays empty when the text's value is neither a number nor an integer; numeric_value
          // must then be empty too.
          std::optional<float> want;
          if (text.value.kind == TypedValue::Kind::Number) want = static_cast<float>(text.value.scaled);
          if (text.value.kind == TypedValue::Kind::Integer) want = static_cast<float>(text.value.i);
          auto got = numeric_value(reg, words);
          ASSERT_EQ(got.has_value(), want.has_value()) << reg.type.text() << " " << text.text;
          // NaN is unequal to itself, so the comparison below would fail even when both ways
          // agree.
          if (want && std::isnan(*want)) {
            EXPECT_TRUE(std::isnan(*got));
          } else if (want) {
            EXPECT_EQ(*got, *want) << reg.type.text() << " order " << static_cast<int>(order) << " " << text.text;
          }
          ++checked;
        }
  // 9 types, 4 word orders, 2 factors and 5 samples make 360, which shows that no combination was
  // left out.
  EXPECT_EQ(checked, 9 * 4 * 2 * 5);
}

TEST(Rules, HistoryKeepsTheNewest300OldestFirst) {
  auto h = HistoryRing::with_room();
  EXPECT_EQ(h.capacity(), history_capacity);
  EXPECT_TRUE(h.empty());
  // Five more values than the ring holds: 0 to 4 are overwritten, leaving 5 to 304.
  for (int i = 0; i < 305; ++i) h.push_back(static_cast<float>(i));
  ASSERT_EQ(h.size(), 300u);
  EXPECT_EQ(h.front(), 5.0f);
  EXPECT_EQ(h.back(), 304.0f);
  auto v = h.values();
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], static_cast<float>(i + 5));
  HistoryRing lazy;  // a ring made without room takes it at the first value
  EXPECT_EQ(lazy.capacity(), 0u);
  lazy.push_back(1.5f);
  EXPECT_EQ(lazy.size(), 1u);
  EXPECT_EQ(lazy.back(), 1.5f);
}

// A row appended to rings side by side in their block gives each ring its own value, past a
// full ring's wrap too; at the first ring out of step (another fill, no room, a copy with a
// block of its own) the row stops, and the rest appended one by one end as if each had been.
TEST(Rules, ARowOfValuesGoesToEachRingAsItsOwnAppendWould) {
  // The sixth ring is made without room. The loop below leaves it out by passing a count of 5.
  auto rings = HistoryRing::sharing_room({true, true, true, true, true, false});
  std::vector<float> row(6);
  for (int i = 0; i < 305; ++i) {
    // Each value encodes its round and its ring. After 305 rounds the oldest kept is round 5, so
    // ring k runs from 50 + k to 3040 + k, and a value that landed in a neighbour's ring would
    // show.
    for (std::size_t k = 0; k < 5; ++k) row[k] = static_cast<float>(i * 10 + static_cast<int>(k));
    ASSERT_EQ(HistoryRing::push_row(rings.data(), 5, row.data()), 5u) << i;
  }
  for (std::size_t k = 0; k < 5; ++k) {
    ASSERT_EQ(rings[k].size(), 300u);
    EXPECT_EQ(rings[k].front(), static_cast<float>(50 + k));
    EXPECT_EQ(rings[k].back(), static_cast<float>(3040 + k));
  }
  // Out of step: ring 2 one value ahead, ring 5 without room, a copy in the row's place.
  rings[2].push_back(-1.0f);
  // The copies have the same values but blocks of their own. Filled one by one below, they are the
  // yardstick for what the row must leave behind.
  std::vector<HistoryRing> mixed;
  for (auto& r : rings) mixed.push_back(r);
  // Rings 0 and 1 are in step; ring 2 is one value ahead, so the row ends there and 2 is returned.
  // Rings 3 and 4 are not touched either, although they match the first two.
  const std::size_t taken = HistoryRing::push_row(rings.data(), 6, std::vector<float>{1, 2, 3, 4, 5, 6}.data());
  EXPECT_EQ(taken, 2u);
  // The caller's part of the contract: push_row reports how many rings it served, and the rest
  // must be appended singly from that index on. Starting at 0 would give the first rings their
  // value twice.
  for (std::size_t k = taken; k < 6; ++k) rings[k].push_back(static_cast<float>(k + 1));
  for (std::size_t k = 0; k < 6; ++k) mixed[k].push_back(static_cast<float>(k + 1));
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(rings[k].values(), mixed[k].values()) << k;
  // The first ring has room and takes its value, but its neighbour is in another block, so the row
  // has length 1.
  EXPECT_EQ(HistoryRing::push_row(mixed.data(), 2, row.data()), 1u) << "copies have blocks of their own";
  HistoryRing bare;
  EXPECT_EQ(HistoryRing::push_row(&bare, 1, row.data()), 0u) << "a ring without room is no row";
  EXPECT_TRUE(bare.empty());
}

// The block remembers the rings a row last went to; rings swapped in their places since (as a
// reordered list would move them) are out of step, and each still gets its own values.
TEST(Rules, RingsMovedAfterARowAreNoLongerTakenAsTheRow) {
  // All four rings stay equally full throughout, so the fill alone cannot reveal the swap; their
  // places in the block have to be compared.
  auto rings = HistoryRing::sharing_room({true, true, true, true});
  const std::vector<float> first{1, 2, 3, 4}, second{5, 6, 7, 8};
  ASSERT_EQ(HistoryRing::push_row(rings.data(), 4, first.data()), 4u);
  ASSERT_EQ(HistoryRing::push_row(rings.data(), 4, first.data()), 4u) << "the same rings again";
  std::swap(rings[1], rings[3]);
  const std::size_t taken = HistoryRing::push_row(rings.data(), 4, second.data());
  // Ring 0 is still in its place. Position 1 now holds what was ring 3, so the row stops before
  // it.
  EXPECT_EQ(taken, 1u);
  for (std::size_t k = taken; k < 4; ++k) rings[k].push_back(second[k]);
  // Values go by position in the vector after the swap: position 1 carries the old ring 3's 4, 4
  // and gets the 6, while position 3 carries 2, 2 and gets the 8.
  EXPECT_EQ(rings[0].values(), (std::vector<float>{1, 1, 5}));
  EXPECT_EQ(rings[1].values(), (std::vector<float>{4, 4, 6}));
  EXPECT_EQ(rings[2].values(), (std::vector<float>{3, 3, 7}));
  EXPECT_EQ(rings[3].values(), (std::vector<float>{2, 2, 8}));
}

TEST(Rules, RingsSharingABlockKeepTheirOwnValuesAndACopyIsItsOwn) {
  auto rings = HistoryRing::sharing_room({true, false, true});
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_EQ(rings[0].capacity(), history_capacity);
  EXPECT_EQ(rings[1].capacity(), 0u);  // not numeric: no room
  // The rings fall out of step: the first gets 310 values, the last 7.
  for (int i = 0; i < 310; ++i) rings[0].push_back(static_cast<float>(i));
  // The values are negative and few, so one that strayed over from the first ring, which has
  // wrapped in the same block, would be noticed.
  for (int i = 0; i < 7; ++i) rings[2].push_back(static_cast<float>(-i));
  ASSERT_EQ(rings[0].size(), 300u);
  EXPECT_EQ(rings[0].front(), 10.0f);
  EXPECT_EQ(rings[0].back(), 309.0f);
  EXPECT_EQ(rings[2].values(), (std::vector<float>{0, -1, -2, -3, -4, -5, -6}));
  // Appends on either side after the copy must not show on the other: the copy keeps 309 as its
  // newest while the original takes 1000, and the copy's 7 does not reach the original.
  HistoryRing copy = rings[0];
  rings[0].push_back(1000.0f);
  EXPECT_EQ(copy.back(), 309.0f);
  EXPECT_EQ(copy.size(), 300u);
  copy.push_back(7.0f);
  EXPECT_EQ(rings[0].back(), 1000.0f);
  EXPECT_EQ(rings[2].back(), -6.0f);
  // A ring moved from is empty, without room, and takes its own room at its next value.
  HistoryRing moved = std::move(rings[2]);
  EXPECT_EQ(moved.values(), (std::vector<float>{0, -1, -2, -3, -4, -5, -6}));
  EXPECT_EQ(rings[2].size(), 0u);  // NOLINT(bugprone-use-after-move): what a moved-from ring holds
  EXPECT_EQ(rings[2].capacity(), 0u);
  rings[2].push_back(3.0f);
  EXPECT_EQ(rings[2].values(), std::vector<float>{3.0f});
  // The moved-from ring has just taken a value of its own, and the ring that received its place in
  // the block must still hold the old ones.
  EXPECT_EQ(moved.back(), -6.0f);
  // A device entry made for a map shares one block among its numeric registers' rings.
  DeviceMap map;
  map.title = "m";
  for (std::uint16_t a = 0; a < 3; ++a) {
    MapRegister r;
    r.address = a;
    r.name = "r" + std::to_string(a);
    r.kind = RegisterKind::Holding;
    map.registers.push_back(r);
  }
  auto entry = new_device_entry(DeviceProfile{1, "d", "m.mbmap.json", 0, true}, 100, std::make_shared<const DeviceMap>(map),
                                std::nullopt);
  // The history has one ring per register, at the register's index. Each then gets a different
  // value, which shows that sharing the block does not mix them.
  ASSERT_EQ(entry.history.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) entry.history[k].push_back(static_cast<float>(k));
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(entry.history[k].values(), std::vector<float>{static_cast<float>(k)});
}
