/*
 * Compares the errors preview_write_blocks gives for hand-built blocks and register maps with the
 * exact texts expected. Most cases go through check, which passes one block and flattens its
 * errors to strings, so their wording, number and order all count. The last test calls
 * preview_write_blocks itself, because it also looks at the built request and the block index.
 */
#include <gtest/gtest.h>

#include "mb/write.hpp"

using namespace mb;

namespace {

MapRegister hr(std::string name, std::uint16_t address, DataType type = DataType::of(DataTypeKind::U16),
               bool writable = true) {
  MapRegister r;
  r.name = std::move(name);
  r.address = address;
  r.type = type;
  r.writable = writable;
  return r;
}

std::vector<std::string> texts(const BlockCheck& c) {
  std::vector<std::string> out;
  for (const auto& e : c.errors) out.push_back(e.text());
  return out;
}

std::vector<std::string> check(const WriteBlock& block, const std::vector<MapRegister>& regs, bool broadcast = false) {
  return texts(preview_write_blocks({block}, regs, broadcast).at(0));
}

using V = std::vector<std::string>;

}  // namespace

TEST(WriteChecks, UnitAndSize) {
  const std::vector<MapRegister> map{hr("a", 0)};
  EXPECT_EQ(check({0, 0, {1}}, map),
            V{"unit 0 is broadcast: every device on the line would apply it, and none answers"});
  // Both errors are expected, so a broadcast unit does not end the checks early. The parentheses
  // keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(check({0, 5, {1}}, map),
            (V{"unit 0 is broadcast: every device on the line would apply it, and none answers",
               "address 5 is not in the map"}));
  EXPECT_EQ(check({0, 0, {1}}, map, true), V{});
  EXPECT_EQ(check({247, 0, {1}}, map), V{});
  EXPECT_EQ(check({248, 0, {1}}, map), V{"unit 248 is outside 1..=247"});
  EXPECT_EQ(check({1, 0, {}}, map), V{"no values"});

  std::vector<MapRegister> wide;
  for (std::uint32_t a = 0; a < 65536; ++a) wide.push_back(hr("r" + std::to_string(a), static_cast<std::uint16_t>(a)));
  EXPECT_EQ(check({1, 0, std::vector<std::uint16_t>(124)}, wide), V{"124 values: one FC16 carries at most 123"});
  // 65413 + 123 = 65536, so the last value lands on address 65535 and the block just fits.
  EXPECT_EQ(check({1, 65413, std::vector<std::uint16_t>(123)}, wide), V{});
  EXPECT_EQ(check({1, 65535, {1, 2}}, map), (V{"block runs past address 65535", "address 65535 is not in the map"}));
}

TEST(WriteChecks, MapCoverage) {
  auto ro = hr("ro", 5, DataType::of(DataTypeKind::U16), false);
  const std::vector<MapRegister> map{hr("f", 10, DataType::of(DataTypeKind::F32)), ro};
  // An F32 takes two registers, 10 and 11, and this block holds just the second.
  EXPECT_EQ(check({1, 11, {1}}, map), V{"f is only partly inside the block"});
  EXPECT_EQ(check({1, 5, {1}}, map), V{"ro is not writable"});
  EXPECT_EQ(check({1, 9, {1, 2, 3, 4}}, map), (V{"address 9 is not in the map", "address 12 is not in the map"}));

  MapRegister coil;
  coil.name = "c";
  coil.kind = RegisterKind::Coil;
  coil.type = DataType::of(DataTypeKind::Bool);
  // The blocks write holding registers, so a coil in the map covers none of their addresses.
  EXPECT_EQ(check({1, 0, {1, 2}}, {coil}), (V{"address 0 is not in the map", "address 1 is not in the map"}));
}

TEST(WriteChecks, RangesInEngineeringUnits) {
  auto r = hr("sp", 3);
  r.scale = Scale::mul(0.1);
  r.max = 100;
  // Raw 1000 scales to the limit of 100 and passes; 1001 * 0.1 is reported with the digits of the
  // double product.
  EXPECT_EQ(check({1, 3, {1000}}, {r}), V{});
  EXPECT_EQ(check({1, 3, {1001}}, {r}), V{"sp: 100.10000000000001 is outside -inf..=100"});
  auto close = hr("c", 0, DataType::of(DataTypeKind::F64));
  close.min = 0;
  close.max = 1.0 - 1e-10;
  EXPECT_EQ(check({1, 0, {0x3FF0, 0, 0, 0}}, {close}), V{});  // 1.0 is within the tolerance
  close.max = 0.99;
  EXPECT_EQ(check({1, 0, {0x3FF0, 0, 0, 0}}, {close}), V{"c: 1 is outside 0..=0.99"});
  auto nan = hr("n", 0, DataType::of(DataTypeKind::F32));
  // 0x7FC0 0x0000 is a NaN as F32, refused even though the register sets no limits.
  EXPECT_EQ(check({1, 0, {0x7FC0, 0}}, {nan}), V{"n: NaN is outside -inf..=inf"});
  auto text = hr("t", 0, DataType::ascii(2));
  text.max = 1;
  // max is set, yet text has no number to compare with it, so no error comes.
  EXPECT_EQ(check({1, 0, {0x4141}}, {text}), V{});
}

TEST(WriteChecks, GroupsAndRequest) {
  auto a = hr("day", 20);
  auto b = hr("month", 21);
  a.extras.edit().group = b.extras.edit().group = "clock";
  const std::vector<MapRegister> map{a, b};
  EXPECT_EQ(check({1, 20, {1}}, map), V{"group \"clock\" must be written together; the block covers only part of it"});
  // Each block is judged alone: the second writes just day, and the first, which covers both
  // registers, does not complete the group for it.
  const auto ok = preview_write_blocks({{1, 20, {1, 2}}, {1, 20, {1}}}, map, false);
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_TRUE(ok[0].errors.empty());
  ASSERT_TRUE(ok[0].request.has_value());
  EXPECT_EQ(*ok[0].request, ModbusRequest::write_multiple_registers(20, {1, 2}));
  EXPECT_EQ(ok[1].index, 1u);
  EXPECT_FALSE(ok[1].request.has_value());
}
