// The device chart's model: candidates, the default and kept selection, the series copy, span,
// title, units notice, reference and decimals.
#include <cmath>

#include <gtest/gtest.h>

#include "views/device/chart/chart.hpp"

namespace mb::ui {
namespace {

// Builds a device map and its engine entry side by side and runs the chart's model functions on
// them without drawing. The fixture appends to registers, history and readings in step, so one
// index names the same register in all three, and that index is what a selection holds. The tests
// go from the candidates through the default or kept selection to the copied series, then to the
// texts, decimals and reference value derived from a selection.
struct Fixture {
  DeviceMap map;
  engine::DeviceEntry device;
  std::size_t add(std::string name, std::string unit, DataType type = DataType::of(DataTypeKind::I16),
                  std::size_t samples = 2, RegisterKind kind = RegisterKind::Holding) {
    MapRegister r;
    r.name = std::move(name);
    r.unit = std::move(unit);
    r.type = type;
    r.kind = kind;
    r.address = static_cast<std::uint16_t>(map.registers.size());
    map.registers.push_back(r);
    engine::HistoryRing h;
    // The samples rise from 0. With `samples` 0 the ring stays empty, which keeps the register
    // from being a candidate.
    for (std::size_t i = 0; i < samples; ++i) h.push_back(static_cast<float>(i));
    device.history.push_back(h);
    device.readings.emplace_back();
    return map.registers.size() - 1;
  }
};

TEST(Chart, CandidatesAndDefaultSelection) {
  Fixture f;
  f.add("a", "\u00B0C");
  f.add("b", "%");
  f.add("c", "\u00B0C");
  f.add("d", "\u00B0C");
  f.add("e", "\u00B0C");
  f.add("none", "\u00B0C", DataType::of(DataTypeKind::I16), 0);
  f.add("enum", "", DataType::of(DataTypeKind::Enum));
  f.add("coil", "", DataType::of(DataTypeKind::Bool), 2, RegisterKind::Coil);
  const std::size_t grouped = f.add("grouped", "");
  f.map.registers[grouped].extras.edit().group = "g";
  const std::size_t flagged = f.add("flagged", "");
  f.map.registers[flagged].extras.edit().sentinel = {65535};
  // The word 0xFFFF is 65535, the sentinel just set, so this register is left out although it has
  // two samples like the others.
  engine::Reading r;
  r.words[0] = 0xFFFF;
  r.count = 1;
  f.device.readings[flagged] = r;
  const auto c = chart_candidates(f.map, f.device);
  EXPECT_EQ(c, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  // The first candidate's unit decides. Register 1 has another unit, and register 4 shares the
  // unit but comes after three are taken.
  EXPECT_EQ(default_chart_selection(f.map, c), (std::vector<std::uint64_t>{0, 2, 3}));

  DeviceChartState chart;
  // Settling with no candidates fixes an empty selection, so the later call with five candidates
  // finds one already made and adds nothing.
  settle_chart_selection(chart, f.map, {});
  EXPECT_EQ(chart.selection, std::vector<std::uint64_t>{}) << "no default is taken later";
  settle_chart_selection(chart, f.map, c);
  EXPECT_TRUE(chart.selection->empty());
}

TEST(Chart, SelectionTogglesAndSurvivesAMapChangeByName) {
  Fixture f;
  f.add("a", "V");
  f.add("b", "V");
  DeviceChartState chart;
  settle_chart_selection(chart, f.map, chart_candidates(f.map, f.device));
  EXPECT_EQ(chart.selection, (std::vector<std::uint64_t>{0, 1}));
  toggle_chart_selection(chart, f.map, 0);
  // The first toggle removes 0 and the second appends it at the end, so {0, 1} becomes {1} and
  // then {1, 0}.
  toggle_chart_selection(chart, f.map, 0);
  EXPECT_EQ(chart.selection, (std::vector<std::uint64_t>{1, 0}));
  toggle_chart_selection(chart, f.map, 99);
  EXPECT_EQ(chart.selection->size(), 2U);

  DeviceMap reloaded = f.map;
  reloaded.registers[1].name = "renamed";
  // Passing no candidates does not empty a kept selection. Register 0 is found again by its name,
  // while the renamed register 1 is dropped.
  settle_chart_selection(chart, reloaded, {});
  EXPECT_EQ(chart.selection, (std::vector<std::uint64_t>{0}));
  DeviceMap shorter;
  settle_chart_selection(chart, shorter, {});
  EXPECT_TRUE(chart.selection->empty());
}

TEST(Chart, SeriesCopyFollowsRevisionAndSelection) {
  Fixture f;
  f.add("a", "V", DataType::of(DataTypeKind::I16), 3);
  DeviceChartState chart;
  chart.selection = std::vector<std::uint64_t>{0};
  copy_chart_series(chart, f.device, 1);
  ASSERT_EQ(chart.series.size(), 1U);
  EXPECT_EQ(chart.series[0].size(), 3U);
  f.device.history[0].push_back(9);
  // The revision is still 1, so the copy keeps its 3 samples although the history already holds 4.
  copy_chart_series(chart, f.device, 1);
  EXPECT_EQ(chart.series[0].size(), 3U);
  copy_chart_series(chart, f.device, 2);
  EXPECT_EQ(chart.series[0].size(), 4U);
}

TEST(Chart, SpanTitleUnitsDecimalsReference) {
  EXPECT_EQ(chart_span_text({std::vector<float>(300)}, 1000), "last 300 s \u00B7 one point per poll");
  // Seven polls of 250 ms make 1750 ms, which is shown as 2 s.
  EXPECT_EQ(chart_span_text({std::vector<float>(7)}, 250), "last 2 s \u00B7 one point per poll");
  EXPECT_EQ(chart_span_text({std::vector<float>(7)}, 0), "last 0 s \u00B7 one point per poll");
  Fixture f;
  f.add("v1", "V");
  f.add("amp", "A");
  f.add("v2", "V");
  f.add("", "");
  EXPECT_EQ(chart_title(f.map, {}), "No series");
  EXPECT_EQ(chart_title(f.map, {0, 1}), "v1, amp");
  // Each unit is listed once and in sorted order, so A comes before V although a V register is
  // picked first.
  EXPECT_EQ(mixed_units_notice(f.map, {0, 1, 2}),
            "Mixed units (A, V) share one axis. Pick registers with one unit for a readable scale.");
  EXPECT_FALSE(mixed_units_notice(f.map, {0, 2}));
  EXPECT_EQ(mixed_units_notice(f.map, {3, 0}),
            "Mixed units (, V) share one axis. Pick registers with one unit for a readable scale.");
  EXPECT_EQ(chart_decimals(f.map, {}), 1U);
  f.map.registers[1].scale = Scale::mul(0.01);
  const std::size_t fl = f.add("float", "", DataType::of(DataTypeKind::F32));
  // The scale 0.01 needs two decimals, and the larger need among the selected registers wins.
  EXPECT_EQ(chart_decimals(f.map, {1, fl}), 2U);

  Fixture r;
  const std::size_t room = r.add("temp_room", "\u00B0C");
  r.add("other", "\u00B0C");
  const std::size_t sp = r.add("setpoint", "\u00B0C");
  r.map.registers[sp].scale = Scale::mul(0.1);
  engine::Reading reading;
  reading.words[0] = 45;
  reading.count = 1;
  r.device.readings[sp] = reading;
  // The raw word 45 times the scale 0.1 gives 4.5. A second selected register takes the reference
  // away, as the next check shows.
  EXPECT_EQ(chart_reference(r.map, r.device, {room}), 4.5f);
  EXPECT_FALSE(chart_reference(r.map, r.device, {room, 1}));
  r.map.registers[sp].type = DataType::ascii(2);
  EXPECT_FALSE(chart_reference(r.map, r.device, {room}));
}

}  // namespace
}  // namespace mb::ui
