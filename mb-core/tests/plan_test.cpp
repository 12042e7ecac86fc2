/*
 * Checks how a register map is turned into block reads. plan_map_reads joins the registers of one
 * table into address ranges, bridging small holes and splitting at the read limit, and
 * registers_of_table and map_tables supply the sorted view of a map. The helpers build maps from
 * bare addresses so that each row shows just the spacing, types and limit that matter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "mb/plan.hpp"

using namespace mb;

namespace {

MapRegister at(std::uint16_t address, RegisterKind kind = RegisterKind::Holding, DataType type = DataType::of(DataTypeKind::U16)) {
  MapRegister r;
  r.name = "r" + std::to_string(address);
  r.address = address;
  r.kind = kind;
  r.type = type;
  return r;
}

DeviceMap map_of(std::vector<MapRegister> regs, std::uint16_t max_per_read = 64) {
  DeviceMap m;
  m.registers = std::move(regs);
  m.max_per_read = max_per_read;
  return m;
}

using Reads = std::vector<ReadRange>;
constexpr auto HR = RegisterKind::Holding;

}  // namespace

// A hole of up to 8 unused addresses is read through: 0 and 9 become one read of 10, while 0 and
// 10 stay apart. The limit is clamped to 1..125. Width comes from the type: ascii(30) fills 15
// registers, so a limit of 10 gives 10 and 5, and an F64 at 65534 is cut to the two addresses
// left.
TEST(Plan, HolesAndLimits) {
  struct Case {
    DeviceMap map;
    Reads reads;
    std::string_view what;
  };
  std::vector<MapRegister> twenty;
  for (std::uint16_t a = 0; a < 20; ++a) twenty.push_back(at(a));
  std::vector<MapRegister> coils;
  for (std::uint16_t a = 0; a < 300; ++a) coils.push_back(at(a, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)));
  const Case cases[] = {
      {map_of({at(0), at(5), at(20)}), {{0, 6, HR}, {20, 1, HR}}, "hole of 4 bridged, 14 not"},
      {map_of({at(0), at(9)}), {{0, 10, HR}}, "hole of 8"},
      {map_of({at(0), at(10)}), {{0, 1, HR}, {10, 1, HR}}, "hole of 9"},
      {map_of(twenty, 10), {{0, 10, HR}, {10, 10, HR}}, "limit 10"},
      {map_of({at(0), at(1)}, 0), {{0, 1, HR}, {1, 1, HR}}, "limit 0 acts as 1"},
      {map_of(twenty, 200), {{0, 20, HR}}, "limit 200 acts as 125"},
      {map_of({at(65534, HR, DataType::of(DataTypeKind::F64))}), {{65534, 2, HR}}, "end cut at 65536"},
      {map_of({at(4), at(4)}), {{4, 1, HR}}, "same address read once"},
      {map_of({at(100, HR, DataType::ascii(30))}, 10), {{100, 10, HR}, {110, 5, HR}}, "long ascii cut"},
      {map_of(coils, 125),
       {{0, 125, RegisterKind::Coil}, {125, 125, RegisterKind::Coil}, {250, 50, RegisterKind::Coil}},
       "coils"},
      {map_of({at(3, RegisterKind::Input), at(1, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)), at(2)}),
       {{1, 1, RegisterKind::Coil}, {2, 1, HR}, {3, 1, RegisterKind::Input}},
       "table order"},
      {map_of({}), {}, "empty"},
      {map_of({at(10, HR, DataType::of(DataTypeKind::F32)), at(11)}), {{10, 2, HR}}, "overlap joins"},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_map_reads(c.map), c.reads) << c.what;
  const auto regs = std::vector<MapRegister>{at(5), at(1), at(1, RegisterKind::Coil)};
  EXPECT_EQ(map_tables(regs), (std::vector<RegisterKind>{RegisterKind::Coil, HR}));
  // The result holds pointers into regs, so regs must outlive it. The coil at address 1 is
  // filtered out, leaving two entries.
  const auto sorted = registers_of_table(regs, HR);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0]->address, 1);
}

TEST(Plan, TablesInAddressOrderAtEverySize) {
  // Addresses at random with many repeats, two tables interleaved: small tables and ones of
  // plant size come out by address, equal addresses in map order.
  for (const std::size_t size : {std::size_t{300}, std::size_t{40'000}}) {
    std::vector<MapRegister> regs;
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < size; ++i) {
      // Unsigned arithmetic wraps here, and the fixed seed gives the same addresses on each run.
      // The shift drops the low bits, which repeat quickly in a generator of this form.
      seed = seed * 1664525u + 1013904223u;
      regs.push_back(at(static_cast<std::uint16_t>((seed >> 8) % 7000), i % 3 == 0 ? RegisterKind::Input : HR));
    }
    for (const RegisterKind table : {HR, RegisterKind::Input}) {
      const auto sorted = registers_of_table(regs, table);
      EXPECT_EQ(sorted.size(), static_cast<std::size_t>(std::count_if(
                                   regs.begin(), regs.end(), [&](const MapRegister& r) { return r.kind == table; })));
      for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        ASSERT_EQ(sorted[i]->kind, table);
        // Equal addresses are compared by pointer: the elements lie in one vector, so a lower
        // pointer means earlier in the map. This holds because regs no longer grows once sorted is
        // taken.
        ASSERT_TRUE(sorted[i]->address < sorted[i + 1]->address ||
                    (sorted[i]->address == sorted[i + 1]->address && sorted[i] < sorted[i + 1]))
            << size << " registers, at " << i;
      }
    }
  }
}
