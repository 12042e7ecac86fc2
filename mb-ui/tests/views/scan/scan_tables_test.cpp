// The scan tab's tables: the unit-ID scan's settings, estimate, hint and status; the map guess;
// the probe's rows, missing counts and the registers "Add to map" adds.
#include <gtest/gtest.h>

#include "mb/pdu.hpp"
#include "views/scan/range_probe.hpp"
#include "views/scan/unit_scan.hpp"

using namespace mb;
using namespace mb::ui;
using namespace mb::engine;

namespace {

TEST(UnitScan, SettingsAreCheckedInOrder) {
  // The order of the checks is from, to, from against to, then timeout, and only the first fault
  // is reported. "0", "0", "5" breaks two rules of its own but names from, and "248" to "247" is
  // out of range before it is out of order.
  const std::tuple<const char*, const char*, const char*, const char*> refused[] = {
      {"0", "247", "50", "from must be a unit ID from 1 to 247"},   {"248", "247", "50", "from must be a unit ID from 1 to 247"},
      {"-3", "247", "50", "from must be a unit ID from 1 to 247"},  {"1.5", "247", "50", "from must be a unit ID from 1 to 247"},
      {"12a", "247", "50", "from must be a unit ID from 1 to 247"}, {"", "247", "50", "from must be a unit ID from 1 to 247"},
      {"0", "0", "5", "from must be a unit ID from 1 to 247"},      {"1", "300", "50", "to must be a unit ID from 1 to 247"},
      {"20", "10", "50", "from is after to"},                       {"1", "8", "9", "timeout must be 10 to 5000 ms"},
      {"1", "8", "5001", "timeout must be 10 to 5000 ms"},
  };
  for (const auto& [from, to, timeout, error] : refused) {
    const auto s = read_unit_scan_settings(from, to, timeout);
    ASSERT_FALSE(s.has_value()) << from << " " << to << " " << timeout;
    EXPECT_EQ(s.error(), error);
    // The texts accept a failed result and show a dash, so the toolbar can pass on whatever was
    // typed.
    EXPECT_EQ(unit_scan_estimate(s), "—");
    EXPECT_EQ(unit_scan_cost_note(s, false), "worst case —");
  }
  // Spaces around a number and a leading plus are accepted. A range of one unit is valid, and 10
  // and 5000 ms are the inclusive ends of the timeout.
  EXPECT_EQ(read_unit_scan_settings(" 12 ", "+12", "10"), (UnitScanSettings{12, 12, 10}));
  EXPECT_EQ(read_unit_scan_settings("1", "8", "5000"), (UnitScanSettings{1, 8, 5000}));
}

TEST(UnitScan, Estimates) {
  // Both ends of the range count, so 5 to 5 is one unit. Seconds are rounded to one decimal: 247 ×
  // 50 ms is 12.35 s, shown as 12.4, and a single 50 ms probe shows as 0.1 s rather than 0.0.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"1", "247", "50", "247 × 50 ms ≈ 12.4 s"}, {"5", "5", "50", "1 × 50 ms ≈ 0.1 s"},
      {"1", "247", "5000", "247 × 5000 ms ≈ 1235.0 s"},
  };
  for (const auto& [from, to, timeout, text] : cases) EXPECT_EQ(unit_scan_estimate(read_unit_scan_settings(from, to, timeout)), text);
  const auto s = read_unit_scan_settings("1", "247", "50");
  EXPECT_EQ(unit_scan_cost_note(s, false), "worst case 12.4 s");
  // With the flag set, the note about sockets takes the place of the worst-case time.
  EXPECT_EQ(unit_scan_cost_note(s, true), "each probe is its own socket transaction");
}

TEST(UnitScan, LatencyHint) {
  // In microseconds. The 400 µs unit answers well inside the 16 ms timer and is left out of the
  // range, so the hint starts at 17 ms and not at 0.
  const std::vector<std::uint32_t> latencies = {17'400, 38'600, 400};
  EXPECT_EQ(ftdi_latency_hint(latencies, 16, 20),
            "Units here answer in 17–39 ms, 16 of them in the FTDI latency timer. A timeout under ~45 ms would miss "
            "them; 20 ms would miss them; use at least 45 ms.");
  EXPECT_EQ(ftdi_latency_hint(latencies, 16, 50),
            "Units here answer in 17–39 ms, 16 of them in the FTDI latency timer. A timeout under ~45 ms would miss "
            "them; 50 ms is the floor that stays fast.");
  // A timeout of 0 still gets the warning, worded like any other value that is too short.
  EXPECT_NE(ftdi_latency_hint(latencies, 16, 0)->find("0 ms would miss them; use at least 45 ms."), std::string::npos);
  // No hint when no unit is slower than the timer, and none when the timer itself is already as
  // short as 2 ms.
  EXPECT_FALSE(ftdi_latency_hint({400}, 16, 50).has_value());
  EXPECT_FALSE(ftdi_latency_hint(latencies, 2, 50).has_value());
}

TEST(UnitScan, StatusTexts) {
  EXPECT_EQ(unit_scan_status_text(nullptr, 0), "Not run yet");
  ScanState run;
  run.params = ScanParams::unit_scan(1, 8, 0, 50);
  run.total = 8;
  run.active = true;
  // Progress counts finished units, so three done from unit 1 on means unit 4 is being probed. A
  // count past the total stays at the last unit, 8.
  run.progress = 3;
  EXPECT_EQ(unit_scan_status_text(&run, 0), "Probing unit 4 of 1–8");
  run.progress = 9;
  EXPECT_EQ(unit_scan_status_text(&run, 0), "Probing unit 8 of 1–8");
  // An inactive run is told apart by its progress: fewer than the total means stopped, all of them
  // means finished.
  run.active = false;
  run.progress = 3;
  EXPECT_EQ(unit_scan_status_text(&run, 0), "Stopped after 3 of 8");
  run.progress = 8;
  run.started_us = 1'000'000;
  const std::pair<std::uint64_t, const char*> ages[] = {
      {59, "Finished 59 s ago"}, {60, "Finished 1 min ago"}, {3599, "Finished 59 min ago"}, {3600, "Finished 1 h ago"}};
  // Ages are cut to whole units, not rounded: 3599 s is 59 min, and one second more is 1 h.
  for (const auto& [secs, text] : ages) EXPECT_EQ(unit_scan_status_text(&run, 1'000'000 + secs * 1'000'000), text);
  // Here the current time lies before the start. The age must stop at 0, as the unsigned
  // difference would wrap to a huge number.
  EXPECT_EQ(unit_scan_status_text(&run, 0), "Finished 0 s ago");
  // The argument is the position of the choice in the list, not a function code: 0 is holding (3),
  // 1 is input (4), 2 is coils (1). The title below takes the function code.
  EXPECT_EQ(probe_function(0), 3);
  EXPECT_EQ(probe_function(1), 4);
  EXPECT_EQ(probe_function(2), 1);
  EXPECT_EQ(probe_value_title(4), "input 0");
}

// Leaves the address at its default, so the register stands for holding 0. The unit matters as
// much as the type, because the guess judges a value by what is plausible in that unit.
MapRegister holding0(DataTypeKind type, std::string unit = "°C") {
  MapRegister r;
  r.name = "room_temp";
  r.kind = RegisterKind::Holding;
  r.type = DataType::of(type);
  r.unit = std::move(unit);
  return r;
}

// Both helpers answer as unit 5 after 1000 µs. Only a reply carries a value, only an exception a
// code.
UnitScanHit reply(std::uint16_t w) { return UnitScanHit{UnitScanHit::Outcome::Reply, 0, 1000, w, 5}; }
UnitScanHit exception(std::uint8_t code) { return UnitScanHit{UnitScanHit::Outcome::Exception, code, 1000, std::nullopt, 5}; }

TEST(MapGuess, FitsByHoldingZero) {
  auto tenths = holding0(DataTypeKind::I16);
  tenths.scale = Scale::div(10);
  DeviceMap room;
  room.registers = {tenths};
  // Holds nothing but a coil, the one kind of map that an exception 02 on holding 0 can point to.
  DeviceMap coils;
  MapRegister c;
  c.kind = RegisterKind::Coil;
  coils.registers = {c};
  DeviceMap wide;
  wide.registers = {holding0(DataTypeKind::I32)};
  DeviceMap sentinel;
  auto s = holding0(DataTypeKind::I16);
  // 32767 is 0x7FFF, the value that this register sends in place of a reading.
  s.extras.edit().sentinel = {32767};
  sentinel.registers = {s};
  DeviceMap plain;
  plain.registers = {holding0(DataTypeKind::I16)};
  DeviceMap odd_unit;
  odd_unit.registers = {holding0(DataTypeKind::I16, "rpm")};
  DeviceMap empty;

  struct Case {
    const char* what;
    // Ordered by file name, so a is tried before b and c. A null map stands for a file that could
    // not be parsed and is passed over.
    std::map<std::string, const DeviceMap*> maps;
    UnitScanHit hit;
    std::optional<MapGuess> guess;
  };
  // In °C a value up to 150 is plausible. 0x00D7 is 215: too high unscaled, but 21.5 with a
  // divisor of 10. 0xFFF6 is read as signed, 65526 − 65536 = −10. In the longest case 0x7FFF is
  // the sentinel of a, rpm in b has no known range, and 32767 is far too high for c, so nothing is
  // guessed.
  const std::vector<Case> cases = {
      {"tenths", {{"a.mbmap.json", &room}}, reply(0x00D7), MapGuess{"a.mbmap.json", "0x00D7 = 21.5 at ÷10, like room_temp"}},
      {"negative", {{"a.mbmap.json", &plain}}, reply(0xFFF6), MapGuess{"a.mbmap.json", "0xFFF6 = −10, like room_temp"}},
      {"out of range", {{"a.mbmap.json", &plain}}, reply(151), std::nullopt},
      {"upper end", {{"a.mbmap.json", &plain}}, reply(150), MapGuess{"a.mbmap.json", "0x0096 = 150, like room_temp"}},
      {"32-bit never fits", {{"a.mbmap.json", &wide}}, reply(20), std::nullopt},
      {"unit not known", {{"a.mbmap.json", &odd_unit}}, reply(20), std::nullopt},
      {"sentinel skips to the next", {{"a.mbmap.json", &sentinel}, {"b.mbmap.json", &odd_unit}, {"c.mbmap.json", &plain}},
       reply(0x7FFF), std::nullopt},
      {"sentinel then a fit", {{"a.mbmap.json", &sentinel}, {"c.mbmap.json", &room}}, reply(0x00D7),
       MapGuess{"c.mbmap.json", "0x00D7 = 21.5 at ÷10, like room_temp"}},
      {"coil-only answers 02", {{"a.mbmap.json", &room}, {"b.mbmap.json", &coils}}, exception(2),
       MapGuess{"b.mbmap.json", "holding 0 does not exist; a coil-only module answers 02"}},
      {"empty map is not coil-only", {{"a.mbmap.json", &empty}}, exception(2), std::nullopt},
      {"exception 03", {{"b.mbmap.json", &coils}}, exception(3), std::nullopt},
      {"unparsed skipped", {{"a.mbmap.json", nullptr}, {"b.mbmap.json", &room}}, reply(0x00D7),
       MapGuess{"b.mbmap.json", "0x00D7 = 21.5 at ÷10, like room_temp"}},
  };
  for (const auto& c : cases) EXPECT_EQ(map_guess(c.hit, c.maps), c.guess) << c.what;
}

TEST(MapGuess, RowsNameConfiguredUnitsAndGuessOnlyForHoldingReads) {
  auto tenths = holding0(DataTypeKind::I16);
  tenths.scale = Scale::div(10);
  DeviceMap room;
  room.registers = {tenths};
  const std::map<std::string, const DeviceMap*> maps = {{"bench-plc.mbmap.json", &room}};
  std::vector<UnitScanHit> hits = {reply(0x00D7), reply(0x00D7)};
  // Both replies start out as unit 5. Turning the first into the configured unit 1 leaves the
  // value equal, so only the unit decides between a name and a guess.
  hits[0].unit = 1;
  const std::vector<std::pair<std::uint8_t, std::string>> devices = {{1, "Bench controller"}};
  const auto rows = unit_scan_rows(hits, devices, maps, 3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].configured, "Bench controller");
  EXPECT_FALSE(rows[0].guess.has_value());
  ASSERT_TRUE(rows[1].guess.has_value());
  EXPECT_EQ(rows[1].guess->file, "bench-plc.mbmap.json");
  // The same replies read with function 4 are input 0, which says nothing about a map's holding
  // register, so the guess is dropped.
  EXPECT_FALSE(unit_scan_rows(hits, devices, maps, 4)[1].guess.has_value());

  ConnectionProfile p;
  p.devices = {DeviceProfile{7, "seven", "", std::nullopt, true}};
  // The new device goes in front of unit 7, so the list stays in order of unit ID, and it is named
  // after its unit. A unit that is already in the profile is refused.
  EXPECT_TRUE(add_scanned_device(p, 5, "bench-plc.mbmap.json"));
  ASSERT_EQ(p.devices.size(), 2u);
  EXPECT_EQ(p.devices[0].unit, 5);
  EXPECT_EQ(p.devices[0].name, "Unit 5");
  EXPECT_EQ(p.devices[0].map_file, "bench-plc.mbmap.json");
  EXPECT_FALSE(add_scanned_device(p, 7, std::nullopt));
}

TEST(RangeProbe, StepsAndNames) {
  // A step is 1 to 125, the most registers that one Modbus read can return. A leading plus is
  // accepted, but not on its own.
  const std::pair<const char*, std::optional<std::uint16_t>> steps[] = {
      {"+12", 12}, {"10", 10}, {"125", 125}, {"0", std::nullopt}, {"126", std::nullopt},
      {"-5", std::nullopt}, {"1x", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, step] : steps) EXPECT_EQ(read_probe_step(text), step) << text;
  EXPECT_EQ(probe_line(12), "Probes 0–199 of each kind in blocks of 12, then narrows each edge one address at a time");
  // A step that can't be read shows as a question mark, so the sentence stays in place while the
  // user types.
  EXPECT_EQ(probe_line(std::nullopt), "Probes 0–199 of each kind in blocks of ?, then narrows each edge one address at a time");
  EXPECT_EQ(exception_name(1), "Illegal function");
  EXPECT_EQ(exception_name(7), "Non-standard exception");
  EXPECT_EQ(exception_name(12), "Non-standard exception");
}

// The registers are out of address order on purpose of the sorting check, and "reg_0" sits at
// address 30, so the name that a new register at 0 would get is already taken.
DeviceMap probe_map() {
  DeviceMap m;
  MapRegister u32;
  u32.name = "total";
  u32.address = 4;
  u32.type = DataType::of(DataTypeKind::U32);
  MapRegister u16;
  u16.name = "level";
  u16.address = 20;
  MapRegister taken;
  taken.name = "reg_0";
  taken.address = 30;
  m.registers = {taken, u32, u16};
  return m;
}

TEST(RangeProbe, RowsCountWhatTheMapLacks) {
  const std::vector<ProbeRange> ranges = {
      {0, 0, 0, 9, RegisterKind::Holding},  {1, 2, 10, 19, RegisterKind::Holding}, {0, 0, 20, 29, RegisterKind::Holding},
      {1, 1, 0, 199, RegisterKind::Coil},
  };
  const DeviceMap map = probe_map();
  const auto rows = probe_rows(ranges, &map);
  // Two holding ranges answer, and each other kind gets one row to say that nothing answers. The
  // refused block 10-19 gets no row, as the holding table does answer elsewhere.
  ASSERT_EQ(rows.size(), 5u);
  // The last number is what the map lacks: ten addresses less the two of the U32 at 4 leave 8. The
  // next row loses only address 20.
  EXPECT_EQ(rows[0], (ProbeRow{RegisterKind::Holding, false, 0, 0, 0, 9, 8}));
  EXPECT_EQ(rows[1], (ProbeRow{RegisterKind::Holding, false, 0, 0, 20, 29, 9}));
  // Input registers have no range at all, yet they get a row with the flag set. The coil row also
  // keeps the exception code that was received.
  EXPECT_EQ(rows[2], (ProbeRow{RegisterKind::Input, true, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows[3], (ProbeRow{RegisterKind::Coil, true, 1, 1, 0, 0, 0}));
  EXPECT_EQ(rows[4].kind, RegisterKind::Discrete);
  // Without a map every answering address is missing.
  EXPECT_EQ(probe_rows(ranges, nullptr)[0].missing, 10u);
}

TEST(RangeProbe, AddToMapNamesAndSorts) {
  // Addresses 4 and 5 belong to the U32 total, so eight of the ten are new and no register may
  // start at 5, inside it.
  const auto added = add_probe_range(probe_map(), RegisterKind::Holding, 0, 9);
  EXPECT_EQ(added.added, 8u);
  std::vector<std::string> names;
  std::vector<std::uint16_t> addresses;
  for (const auto& r : added.map.registers) {
    names.push_back(r.name);
    addresses.push_back(r.address);
  }
  // New registers are named after their address. At 0 that name is taken, so the longer form with
  // the kind is used. The whole map then comes out sorted by address, the old registers among the
  // new.
  EXPECT_EQ(names, (std::vector<std::string>{"holding_0", "reg_1", "reg_2", "reg_3", "total", "reg_6", "reg_7", "reg_8",
                                             "reg_9", "level", "reg_0"}));
  EXPECT_EQ(addresses, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 6, 7, 8, 9, 20, 30}));
  EXPECT_EQ(added.map.registers[0].extras->note, "found by an address scan");
  EXPECT_EQ(added.map.registers[0].type, DataType::of(DataTypeKind::U16));
  // Both names taken: the long one is made unique.
  DeviceMap both = probe_map();
  MapRegister h;
  h.name = "holding_0";
  h.address = 40;
  both.registers.push_back(h);
  // Now "reg_0" and "holding_0" are both taken, so a number is added. The sort puts the new
  // register at index 0.
  const auto again = add_probe_range(both, RegisterKind::Holding, 0, 0);
  EXPECT_EQ(again.map.registers[0].name, "holding_0_2");
  // An empty map is a valid start. Coils get their own name prefix and the Bool type instead of
  // U16.
  const auto coils = add_probe_range(DeviceMap{}, RegisterKind::Coil, 3, 4);
  EXPECT_EQ(coils.map.registers[0].name, "coil_3");
  EXPECT_EQ(coils.map.registers[0].type, DataType::of(DataTypeKind::Bool));
}

}  // namespace
