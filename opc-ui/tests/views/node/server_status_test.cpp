// The Server status answer: each field from its node wherever it stands in the results, the
// clamps and fallbacks, and the failures.
#include <gtest/gtest.h>

#include <cmath>

#include "node_fixture.hpp"
#include "views/node/server_status.hpp"

namespace opc::ui {
namespace {

using namespace testing;

// DateTime counts ticks of 100 ns, so one millisecond is 10,000 ticks and date(1000) is this
// constant plus 10,000,000.
constexpr std::int64_t epoch_ticks = 116'444'736'000'000'000;  // 1970 in ticks since 1601

// A status left out is passed on as nullopt, so a test gives one only where the status is the
// point. The attribute is always the Value, 13.
AttributeValue at(std::uint32_t id, VariantValue v, std::optional<std::uint32_t> status = std::nullopt) {
  return attr(NodeId::numeric(0, id), 13, std::move(v), status);
}
VariantValue date(std::int64_t unix_ms) { return scalar(W::make<W::DateTime>(DateTime{epoch_ticks + unix_ms * 10'000})); }
VariantValue str(std::string s) { return scalar(W::make<W::String>(std::optional<std::string>(std::move(s)))); }

// Two clocks go into the stamp. The steady time, less the time of posting, gives the duration of
// the read; the wall time is what the server's clock is compared with.
ResultEntry answer(std::vector<AttributeValue> values, std::chrono::steady_clock::time_point at, std::int64_t wall_ms) {
  auto read = std::make_shared<ReadValues>();
  read->values = std::move(values);
  return ResultEntry{std::shared_ptr<const RequestPayload>(read), ConnId{1}, Stamp{epoch_ticks + wall_ms * 10'000, at}};
}

// An answer of a running server with some deliberately awkward results among the good ones: an
// empty string, a limit of -1, and counters that are too large, not a number or negative. Some
// nodes are left out on purpose, so that missing limits and counters are covered too.
std::vector<AttributeValue> plant() {
  std::vector<W> servers{W::make<W::String>(std::optional<std::string>("urn:korvel:test:plant"))};
  return {at(2259, scalar_of<W::Int32>(0)),
          at(2257, date(1'000'000)),
          at(2258, date(5'000'000)),
          at(2261, str("Korvel test plant")),
          at(2263, text_value("Korvel tests", "en")),
          at(2264, str("1.0.0")),
          at(2265, str("7")),
          at(2262, str("")),
          at(2254, VariantValue::array(VariantArray{12, servers, std::nullopt})),
          at(2267, scalar_of<W::Byte>(200)),
          at(2294, scalar_of<W::Boolean>(true)),
          at(2272, scalar_of<W::Double>(50.0)),
          at(11705, scalar_of<W::UInt32>(0)),
          at(11707, scalar_of<W::Int32>(-1)),
          at(2277, scalar_of<W::Int64>(5'000'000'000)),
          at(2278, scalar_of<W::UInt32>(12)),
          at(2285, scalar_of<W::Double>(std::nan(""))),
          at(2288, scalar_of<W::Int32>(-3))};
}

TEST(OpcServerStatus, FieldsFromTheirNodes) {
  const auto posted = std::chrono::steady_clock::now();
  // The answer arrives 40 ms after posting, when the client's wall clock says 4,999,000.
  const ServerStatusView v = server_status_view(answer(plant(), posted + std::chrono::milliseconds(40), 4'999'000), posted);
  ASSERT_FALSE(v.failed.has_value());
  EXPECT_EQ(v.state_text, "Running");
  EXPECT_TRUE(v.running);
  EXPECT_EQ(v.start_ms, 1'000'000);
  EXPECT_EQ(v.read_ms, 40.0);
  // Half of the 40 ms is taken off the arrival time: 4,999,000 - 20 = 4,998,980. The server's
  // clock said 5,000,000, so it is 1,020 ms ahead.
  EXPECT_EQ(v.clock_offset_ms, 1'000 + 20);  // read halfway
  EXPECT_EQ(v.product_name, "Korvel test plant");
  EXPECT_EQ(v.manufacturer, "Korvel tests");
  EXPECT_EQ(v.software_version, "1.0.0");
  EXPECT_EQ(v.build_number, "7");
  // An empty string counts as no value here.
  EXPECT_FALSE(v.product_uri.has_value());
  // The server array holds strings; the uri shown is its first element.
  EXPECT_EQ(v.server_uri, "urn:korvel:test:plant");
  EXPECT_TRUE(v.service_level_present);
  EXPECT_EQ(v.service_level, 200);
  EXPECT_EQ(v.diagnostics_enabled, TriState::True);
  EXPECT_EQ(v.min_sample_rate, 50.0);
  EXPECT_EQ(v.limits[0].label, "MaxNodesPerRead");
  EXPECT_TRUE(v.limits[0].has_value);
  // 0 is a value the server sent, so has_value stays true. Only the negative and the absent limit
  // lose it.
  EXPECT_EQ(v.limits[0].value, 0u);
  EXPECT_FALSE(v.limits[1].has_value);  // negative
  EXPECT_FALSE(v.limits[2].has_value);  // missing
  EXPECT_EQ(v.limits[3].label, "MaxNodesPerMethodCall");
  // The largest 32-bit unsigned value is 4,294,967,295. A larger one becomes 0 instead of wrapping
  // round to some plausible count.
  EXPECT_EQ(v.counters[0].value, 0u);  // 5,000,000,000 does not fit
  EXPECT_EQ(v.counters[1].value, 12u);
  EXPECT_EQ(v.counters[1].note, "since start");
  EXPECT_EQ(v.counters[4].value, 0u);  // NaN
  EXPECT_EQ(v.counters[5].value, 0u);  // negative
}

// A counter the server could not give reads "—" with the reason, never a 0 it did not send;
// a counter it sent as 0 stays 0.
TEST(OpcServerStatus, CountersNotReadAreNotZero) {
  const auto posted = std::chrono::steady_clock::now();
  auto values = plant();
  // The replaced result still carries a 0 next to its Bad status, so a reader that looked only at
  // the value would show it as a real count.
  for (auto& a : values)
    if (a.node == NodeId::numeric(0, 2277)) a = at(2277, scalar_of<W::UInt32>(0), 0x80340000u);  // Bad_NodeIdUnknown
  // plant() has no result for 2279, so this adds counter 2 while counter 3 stays without one. The
  // two cases, a sent 0 and no result, are then compared side by side.
  values.push_back(at(2279, scalar_of<W::UInt32>(0)));
  const auto v = server_status_view(answer(values, posted, 0), posted);
  EXPECT_EQ(v.counters[0].unread, "Bad_NodeIdUnknown");
  EXPECT_FALSE(v.counters[2].unread);  // a 0 the server sent
  EXPECT_EQ(v.counters[2].value, 0u);
  EXPECT_EQ(v.counters[3].unread, "no value");  // left out of the Read
  EXPECT_FALSE(v.counters[1].unread);
}

TEST(OpcServerStatus, ShuffledResultsFillTheSameFields) {
  const auto posted = std::chrono::steady_clock::now();
  auto values = plant();
  // Reversing moves the results away from their usual positions, so the fields can match only if
  // they are looked up by node id.
  std::reverse(values.begin(), values.end());
  const auto a = server_status_view(answer(plant(), posted, 0), posted);
  const auto b = server_status_view(answer(values, posted, 0), posted);
  EXPECT_EQ(a.state_text, b.state_text);
  EXPECT_EQ(a.product_name, b.product_name);
  EXPECT_EQ(a.counters[1].value, b.counters[1].value);
  EXPECT_EQ(a.limits[0].has_value, b.limits[0].has_value);
  // Both answers carry the same stamp, so any difference in the offset would come from the order
  // of the results.
  EXPECT_EQ(a.clock_offset_ms, b.clock_offset_ms);
}

// Each case gives one or two results, so the other columns show the fallbacks: "Unknown", not
// running, level 255 and no clock offset.
TEST(OpcServerStatus, StateServiceLevelAndClockEdges) {
  struct Case {
    std::vector<AttributeValue> values;
    std::string state;
    bool running;
    bool level_present;
    std::uint8_t level;
    bool has_offset;
  };
  // A state sent as the Double 0.0 is converted, but the text "Running" is not. The level is
  // clamped: 300 becomes 255 and -5 becomes 0. A Bad status discards a state or a time, while an
  // Uncertain time still gives an offset. A DateTime of 0 means no time was given and yields none.
  const Case cases[] = {
      {{at(2259, scalar_of<W::Int32>(7))}, "Unknown", false, false, 255, false},
      {{at(2259, scalar_of<W::Double>(0.0))}, "Running", true, false, 255, false},
      {{at(2259, scalar_of<W::Int32>(3))}, "Suspended", false, false, 255, false},
      {{at(2259, scalar_of<W::Int32>(0), 0x80000000u)}, "Unknown", false, false, 255, false},
      {{at(2259, str("Running"))}, "Unknown", false, false, 255, false},
      {{at(2267, scalar_of<W::Int32>(300))}, "Unknown", false, true, 255, false},
      {{at(2267, scalar_of<W::Int32>(-5))}, "Unknown", false, true, 0, false},
      {{at(2258, date(1000), 0x80000000u), at(2259, scalar_of<W::Int32>(1))}, "Failed", false, false, 255, false},
      {{at(2258, scalar(W::make<W::DateTime>(DateTime{0})))}, "Unknown", false, false, 255, false},
      {{at(2258, date(1000), 0x40000000u)}, "Unknown", false, false, 255, true},
  };
  const auto posted = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    const ServerStatusView v = server_status_view(answer(c.values, posted, 0), posted);
    EXPECT_EQ(v.state_text, c.state);
    EXPECT_EQ(v.running, c.running) << c.state;
    // The level alone cannot tell a clamped 300 from no level at all, since both read 255; this
    // flag does.
    EXPECT_EQ(v.service_level_present, c.level_present) << c.state;
    EXPECT_EQ(v.service_level, c.level) << c.state;
    EXPECT_EQ(v.clock_offset_ms.has_value(), c.has_offset) << c.state;
    // None of the cases sends node 2294, and its absence must not read as False.
    EXPECT_EQ(v.diagnostics_enabled, TriState::Unknown);
  }
}

TEST(OpcServerStatus, FailuresGiveTheirText) {
  const auto posted = std::chrono::steady_clock::now();
  const ResultEntry failed{OutcomeFailed{EngineError{"the session closed", 0x80260000u}}, ConnId{1}, stamp_now()};
  const ServerStatusView f = server_status_view(failed, posted);
  ASSERT_TRUE(f.failed.has_value());
  EXPECT_NE(f.failed->find("the session closed"), std::string::npos);
  // The limits carry their labels even when the request failed, so the rows can be drawn without
  // values.
  EXPECT_EQ(f.limits[5].label, "MaxNodesPerHistoryReadData");
  // Written is a valid payload of another command. The outcome is a success, so the kind of
  // payload has to be checked before its values are used.
  const ResultEntry other{std::shared_ptr<const RequestPayload>(std::make_shared<Written>()), ConnId{1}, stamp_now()};
  EXPECT_EQ(server_status_view(other, posted).failed, "unexpected answer");
}

}  // namespace
}  // namespace opc::ui
