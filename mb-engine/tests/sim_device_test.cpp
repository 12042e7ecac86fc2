// The simulated device: request execution against its image, edits and generators.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "mb/engine/sim_device.hpp"
#include "test_registers.hpp"

using namespace mb;
using namespace mb::engine;

namespace {

// Holding 3 and 5 (16 bits), a 32-bit register at 10, a limited setpoint at 20 and a coil.
std::shared_ptr<const DeviceMap> sample_map() {
  // The order of the push_back calls fixes the indexes the tests use: 0 is a, 1 b, 2 wide, 3
  // setpoint and 4 relay.
  auto m = std::make_shared<DeviceMap>();
  m->title = "sample";
  m->registers.push_back(holding(3, "a"));
  m->registers.push_back(holding(5, "b"));
  m->registers.push_back(holding(10, "wide", DataTypeKind::U32));
  auto sp = holding(20, "setpoint", DataTypeKind::I16);
  sp.min = -50;
  sp.max = 50;
  // Narrower than min and max, so a test can tell which range a write is held to: 25 lies inside
  // -50..50 but is stored as 10.
  sp.extras.edit().accepts = std::pair(-30.0, 10.0);
  m->registers.push_back(sp);
  MapRegister coil;
  // Address 0 of the coil table, which is separate from the holding registers.
  coil.address = 0;
  coil.name = "relay";
  coil.kind = RegisterKind::Coil;
  coil.type = DataType::of(DataTypeKind::Bool);
  coil.writable = true;
  m->registers.push_back(coil);
  return m;
}

// The request is the bare PDU, function code first, with neither unit nor CRC.
std::vector<std::uint8_t> run(SimDevice& d, std::vector<std::uint8_t> pdu) {
  std::vector<std::uint8_t> reply;
  d.execute(pdu, reply);
  return reply;
}

using Bytes = std::vector<std::uint8_t>;

// A host local time: the month from 1.
std::tm host_time(int year, int month, int day, int hour, int minute) {
  // Zeroes the seconds and the other fields not set below. tm_year counts from 1900 and tm_mon
  // from 0, so May 2024 becomes 124 and 4.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

}  // namespace

TEST(SimDevice, ExecutesRequestsAgainstItsImage) {
  SimDevice d(sample_map(), 1, std::tm{}, 1);
  struct Case {
    const char* what;
    Bytes request;
    Bytes reply;
  };
  // The rows run in order on one device, so a read sees what earlier rows wrote. In {3, 0, 3, 0,
  // 3} the function is 3, the start address 3 and the quantity 3; the reply gives 6 data bytes. A
  // refusal is the function with its high bit set and a code: 1 for the function, 2 for the
  // address, 3 for the value. The write at 11 is refused because it covers only the second word of
  // the register at 10.
  const Case cases[] = {
      {"read 3..5 reads 0 at the unowned 4", {3, 0, 3, 0, 3}, {3, 6, 0, 0, 0, 0, 0, 0}},
      {"read below the table", {3, 0, 2, 0, 1}, {0x83, 2}},
      {"read past the table", {3, 0, 20, 0, 2}, {0x83, 2}},
      {"write across the gap writes nothing", {16, 0, 3, 0, 3, 6, 0, 1, 0, 2, 0, 3}, {0x90, 2}},
      {"write inside a 32-bit register", {16, 0, 11, 0, 1, 2, 0, 1}, {0x90, 2}},
      {"write a 32-bit register whole", {16, 0, 10, 0, 2, 4, 0, 1, 0, 2}, {16, 0, 10, 0, 2}},
      {"read it back", {3, 0, 10, 0, 2}, {3, 4, 0, 1, 0, 2}},
      {"single write", {6, 0, 5, 0, 9}, {6, 0, 5, 0, 9}},
      {"setpoint 25 is clamped to the accepted 10", {6, 0, 20, 0, 25}, {6, 0, 20, 0, 25}},
      {"read the setpoint", {3, 0, 20, 0, 1}, {3, 2, 0, 10}},
      {"input registers: none in the map", {4, 0, 0, 0, 1}, {0x84, 2}},
      {"coil on", {5, 0, 0, 0xFF, 0}, {5, 0, 0, 0xFF, 0}},
      {"read the coil", {1, 0, 0, 0, 1}, {1, 1, 1}},
      {"unknown function", {7}, {0x87, 1}},
      {"quantity 0", {3, 0, 0, 0, 0}, {0x83, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(d, c.request), c.reply) << c.what;
  // The fault turns clamping into refusal: the same 25 that was stored as 10 above now gets 0x86,
  // 3.
  d.faults.exception_03 = true;
  EXPECT_EQ(run(d, {6, 0, 20, 0, 25}), (Bytes{0x86, 3})) << "exception 03 with the fault on";
  EXPECT_EQ(run(d, {3, 0, 20, 0, 1}), (Bytes{3, 2, 0, 10})) << "the value stays";
}

TEST(SimDevice, EditsAndGenerators) {
  SimDevice d(sample_map(), 1, std::tm{}, 1);
  EXPECT_TRUE(d.set_register_value(4, 5.0));  // a coil stores 1.0
  EXPECT_EQ(d.values()[4], 1.0);
  // The map has five registers, so index 99 is refused.
  EXPECT_FALSE(d.set_register_value(99, 1.0));
  EXPECT_TRUE(d.set_register_value(0, 40));
  EXPECT_FALSE(d.set_register_generator(4, ValueGenerator{ValueGenerator::Kind::Noise, 0, 1}));  // not for coils
  // 120 a minute is 2 a tick, as a tick counts for one second: 40 becomes 42, and tick returns
  // true because a value moved.
  EXPECT_TRUE(d.set_register_generator(0, ValueGenerator{ValueGenerator::Kind::Ramp, 0, 120}));
  EXPECT_TRUE(d.tick(std::tm{}));
  EXPECT_EQ(d.values()[0], 42);
  EXPECT_EQ(d.register_words(0), (std::vector<std::uint16_t>{42}));
  EXPECT_TRUE(d.set_register_generator(1, ValueGenerator{ValueGenerator::Kind::Step, 0, 5}));  // count 0: never
  // A default generator stops the ramp. Only the step with count 0 is left, so a tick that returns
  // false also shows that this step never fires.
  EXPECT_TRUE(d.set_register_generator(0, ValueGenerator{}));
  EXPECT_FALSE(d.tick(std::tm{}));
}


#include "mb/samples.hpp"
#include "mb/value.hpp"

TEST(SimDevice, TheColdRoomModelStartsFromItsValuesAndClock) {
  auto map = std::make_shared<DeviceMap>(cold_room_controller_map());
  // Three minutes past the hour, so the 7 minutes the clock runs behind also change the hour.
  const std::tm host = host_time(2024, 5, 1, 12, 3);
  SimDevice d(map, 1, host, 7);
  // Looks registers up by name, so the map's rows may move. An unknown name fails the test but
  // returns 0, which keeps the indexing that follows in range.
  auto index = [&](std::string_view name) {
    for (std::size_t i = 0; i < map->registers.size(); ++i)
      if (map->registers[i].name == name) return i;
    ADD_FAILURE() << "no register " << name;
    return std::size_t{0};
  };
  EXPECT_NEAR(d.values()[index("temp_room")], -18.4, 1e-9);
  EXPECT_EQ(d.generators()[index("temp_room")], (ValueGenerator{ValueGenerator::Kind::Sine, 600, 0.3}));
  EXPECT_EQ(d.generators()[index("energy_total")].kind, ValueGenerator::Kind::Ramp);
  // The device clock runs 7 minutes behind the host: 11:56 on 2024-05-01.
  for (std::size_t i = 0; i < map->registers.size(); ++i) {
    const auto& r = map->registers[i];
    if (r.extras->group == "clock") {
      // A clock register with none of these endings is taken for the year, held as two digits: 24
      // for 2024.
      double want = r.name.ends_with("minute") ? 56 : r.name.ends_with("hour") ? 11 : r.name.ends_with("day") ? 1
                    : r.name.ends_with("month")                                    ? 5
                                                                                   : 24;
      EXPECT_EQ(d.values()[i], want) << r.name;
    }
  }
  // A sentinel register starts from its first sentinel and holds it through ticks.
  for (std::size_t i = 0; i < map->registers.size(); ++i) {
    const auto& r = map->registers[i];
    if (r.extras->sentinel.empty()) continue;
    // Compares the raw words, in which the sentinel is stored.
    auto before = d.register_words(i);
    d.tick(host);
    EXPECT_EQ(d.register_words(i), before) << r.name;
  }
  // Writing the year keeps the century and moves the clock; 31 April does not exist.
  auto write = [&](std::string_view name, std::uint16_t v) {
    auto a = map->registers[index(name)].address;
    std::vector<std::uint8_t> reply;
    // Function 6, with address and value each sent high byte first. An accepted write is echoed in
    // 5 bytes; a refused one gets 2.
    d.execute(std::vector<std::uint8_t>{6, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a & 0xFF),
                                        static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)},
              reply);
    return reply;
  };
  EXPECT_EQ(write("clock_year", 30).size(), 5u);
  EXPECT_EQ(d.values()[index("clock_year")], 30);
  // April has to be set before the day is tried, since 31 May is a real date. The day is still 1
  // here, so the change of month itself gives a valid date.
  EXPECT_EQ(write("clock_month", 4).size(), 5u);
  EXPECT_EQ(write("clock_day", 31), (std::vector<std::uint8_t>{0x86, 3}));
  // The refused write left the day as it was.
  EXPECT_EQ(d.values()[index("clock_day")], 1);
  // A title with a trailing space names no model.
  auto other = std::make_shared<DeviceMap>(*map);
  // The title alone picks the model, by exact match. The change is made on a copy because d shares
  // the first map, and the other arguments stay the same so that only the title can make the
  // difference.
  other->title += " ";
  SimDevice plain(other, 1, host, 7);
  EXPECT_NE(plain.values()[index("temp_room")], d.values()[index("temp_room")]);
}

namespace {

// One row of a built-in device model: the register and what it starts from.
struct ModelStart {
  // Looked up in the sample map; a name the map lacks ends the test.
  const char* name;
  double value;
  ValueGenerator generator;
};
struct ModelCase {
  const char* title;
  std::vector<ModelStart> rows;
  // Coils of the map that are not named here are expected to read 0.
  std::vector<const char*> coils_on;
};

// The second field, which the Sine and Step rows fill, stays 0 for noise and ramps; the third
// carries the amount.
ValueGenerator noise_of(double a) { return {ValueGenerator::Kind::Noise, 0, a}; }
// A negative amount falls, as the irrigation tank's level does.
ValueGenerator ramp_of(double per_minute) { return {ValueGenerator::Kind::Ramp, 0, per_minute}; }
// The default generator, which leaves a register at its starting value until something writes it.
const ValueGenerator fixed_gen{};

}  // namespace

// Every built-in sample map names its model's registers, so each starts from the model's value
// and generator; the switched-on coils read 1; the irrigation PLC's next start holds 21:00
// through ticks instead of following the clock.
TEST(SimDevice, EachSampleMapStartsFromItsModel) {
  // Starting values are compared within 1e-9, generators with ==. The titles have to match those
  // of the sample maps exactly.
  const std::vector<ModelCase> cases = {
      {"Cold-room controller",
       {{"temp_room", -18.4, {ValueGenerator::Kind::Sine, 600, 0.3}},
        {"temp_evaporator", -24.9, noise_of(0.4)},
        {"setpoint", -18.0, fixed_gen},
        {"differential", 2.0, fixed_gen},
        {"status", 3.0, fixed_gen},
        {"alarm_code", 0.0, fixed_gen},
        {"defrost_interval", 6.0, fixed_gen},
        {"defrost_end_temp", 8.0, fixed_gen},
        {"defrost_max_time", 30.0, fixed_gen},
        {"compressor_hours", 18342.0, {ValueGenerator::Kind::Step, 3600, 1.0}},
        {"energy_total", 4127.6, ramp_of(0.27)}},
       {}},
      {"Three-phase energy meter",
       {{"voltage_l1", 227.1, noise_of(0.6)},
        {"voltage_l2", 228.4, noise_of(0.6)},
        {"voltage_l3", 226.9, noise_of(0.6)},
        {"current_l1", 12.384, noise_of(0.3)},
        {"current_l2", 11.902, noise_of(0.3)},
        {"current_l3", 12.771, noise_of(0.3)},
        {"active_power", 8214.0, noise_of(120.0)},
        {"reactive_power", -1120.0, noise_of(40.0)},
        {"apparent_power", 8290.0, noise_of(120.0)},
        {"power_factor", 0.991, noise_of(0.003)},
        {"frequency", 59.98, noise_of(0.02)},
        {"energy_import", 128442.17, ramp_of(295.416991)},
        {"energy_export", 0.0, fixed_gen}},
       {}},
      {"Phase and voltage monitor",
       {{"v_l1", 226.8, noise_of(0.5)},
        {"v_l2", 228.1, noise_of(0.5)},
        {"v_l3", 227.0, noise_of(0.5)},
        {"status", 1.0, fixed_gen},
        {"asymmetry", 0.6, noise_of(0.1)},
        {"trip_delay", 2.0, fixed_gen}},
       {}},
      {"EEV controller",
       {{"superheat", 6.2, fixed_gen},
        {"suction_pressure", 1.42, fixed_gen},
        {"suction_temp", -21.3, fixed_gen},
        {"valve_opening", 38.5, fixed_gen},
        {"sh_setpoint", 6.0, fixed_gen}},
       {}},
      {"Irrigation PLC",
       {{"program", 3.0, fixed_gen},
        {"flow", 184.2, noise_of(2.5)},
        {"ec", 1840.0, noise_of(12.0)},
        {"ph", 6.12, noise_of(0.03)},
        {"tank_level", 71.4, ramp_of(-0.028560000000000002)},
        {"line_pressure", 2.35, noise_of(0.04)},
        {"next_start", 1260.0, fixed_gen}},
       {"valve_2", "valve_3", "pump_main", "doser_acid"}},
      {"Valve expansion module", {}, {"valve_7", "valve_8", "valve_11"}},
  };
  // 8:15 is minute 495 of the day, far from the 1260 expected of next_start, so a register that
  // followed the clock would show.
  const std::tm host = host_time(2024, 5, 1, 8, 15);
  const auto samples = builtin_samples();
  // With equal counts and each distinct title found below, no sample can be left without a case: a
  // new sample map needs a new entry above.
  ASSERT_EQ(samples.size(), cases.size());
  for (const auto& c : cases) {
    // Adds the title to each failure reported in this round of the loop, as several maps share
    // register names such as status.
    SCOPED_TRACE(c.title);
    const auto found = std::find_if(samples.begin(), samples.end(), [&](auto& s) { return s.second.title == c.title; });
    // ASSERT leaves the test here, so end() is never dereferenced.
    ASSERT_NE(found, samples.end()) << "no sample map titled " << c.title;
    auto map = std::make_shared<DeviceMap>(found->second);
    SimDevice d(map, 1, host, 11);
    // Returns nothing for an unknown name, unlike the lookup in the test above, because next_start
    // is asked of each map and a map may lack it.
    auto index = [&](std::string_view name) -> std::optional<std::size_t> {
      for (std::size_t i = 0; i < map->registers.size(); ++i)
        if (map->registers[i].name == name) return i;
      return std::nullopt;
    };
    for (const auto& row : c.rows) {
      auto i = index(row.name);
      ASSERT_TRUE(i) << "the sample map has no " << row.name;
      EXPECT_NEAR(d.values()[*i], row.value, 1e-9) << row.name;
      EXPECT_EQ(d.generators()[*i], row.generator) << row.name;
    }
    // Indexes of the coils expected on, gathered first so that the loop below can judge every coil
    // of the map.
    std::set<std::size_t> on;
    for (const char* name : c.coils_on) {
      auto i = index(name);
      ASSERT_TRUE(i) << "the sample map has no " << name;
      on.insert(*i);
    }
    // Goes over the whole map and not just the named coils, so one that is wrongly on is caught
    // too: in the valve module only 7, 8 and 11 may read 1.
    for (std::size_t i = 0; i < map->registers.size(); ++i) {
      if (map->registers[i].kind != RegisterKind::Coil) continue;
      const std::uint16_t want = on.contains(i) ? 1 : 0;
      EXPECT_EQ(d.register_words(i), std::vector<std::uint16_t>{want}) << map->registers[i].name;
    }
    if (auto i = index("next_start")) {
      // Ticks only after the starting values have been checked, since a tick moves the registers
      // that have a generator. 1260 is 21 * 60, the minutes from midnight to 21:00.
      d.tick(host);
      EXPECT_EQ(d.values()[*i], 1260.0);
      EXPECT_EQ(d.register_words(*i), std::vector<std::uint16_t>{1260});
    }
  }
}
