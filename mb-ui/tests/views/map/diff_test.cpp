// Diff lines and the one-line register summaries they use.
#include <gtest/gtest.h>

#include "registers.hpp"

#include "views/map/diff_lines.hpp"

namespace mb::ui {
namespace {

using test::reg;

// A summary leaves out the parts that say nothing: a register without unit, scale or write access
// shows none of them, and a type that fits one word shows no word order.
TEST(MapDiffLines, SummaryTexts) {
  auto flow = reg("flow", 100, DataType::of(DataTypeKind::F32));
  flow.scale = Scale::div(10);
  flow.unit = "l/s";
  flow.writable = true;
  // Dividing by 1 leaves the value as it is, so the expected text for this register has no ÷ part.
  auto div1 = reg("d", 0, DataType::of(DataTypeKind::U16));
  div1.scale = Scale::div(1);
  struct Case {
    MapRegister reg;
    AddressNotation notation;
    std::string text;
  };
  // OneBased adds 1 to the stored address, so the two words of flow at 100 read 101–102. ASCII
  // packs two characters into a word: ascii:2 shows one address and no order, ascii:3 needs two
  // words, 4–5, and an order. The uint32 at 65535 would end at 65536, past the last address, so
  // only its start is shown.
  const std::vector<Case> cases{
      {flow, AddressNotation::OneBased, "flow · 101–102 · float32 ABCD ÷10 l/s · rw"},
      {reg("big", 65535, DataType::of(DataTypeKind::U32)), AddressNotation::Protocol, "big · 65535 · uint32 ABCD"},
      {reg("s2", 4, DataType::ascii(2)), AddressNotation::Protocol, "s2 · 4 · ascii:2"},
      {reg("s3", 4, DataType::ascii(3)), AddressNotation::Protocol, "s3 · 4–5 · ascii:3 ABCD"},
      {div1, AddressNotation::Protocol, "d · 0 · uint16"},
  };
  for (const auto& c : cases) EXPECT_EQ(register_summary_text(c.reg, c.notation), c.text);
}

// The old map holds only run, the new one only flow and a title, so a single diff yields a
// removal, an addition and a field change.
TEST(MapDiffLines, ChangesBecomeSignedLines) {
  DeviceMap old_map;
  DeviceMap new_map;
  new_map.title = "Pump A";
  auto run = reg("run", 3, DataType::of(DataTypeKind::Bool), RegisterKind::Coil);
  old_map.registers.push_back(run);
  auto flow = reg("flow", 100, DataType::of(DataTypeKind::F32));
  flow.scale = Scale::div(10);
  flow.unit = "l/s";
  flow.writable = true;
  new_map.registers.push_back(flow);
  const auto lines = map_diff_lines(diff_device_maps(old_map, new_map), AddressNotation::OneBased);
  auto has = [&](const DiffLine& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has({"title: —", '-'}));
  EXPECT_TRUE(has({"title: Pump A", '+'}));
  EXPECT_TRUE(has({"flow · 101–102 · float32 ABCD ÷10 l/s · rw", '+'}));
  // The expected address comes from the formatter itself, so this line checks the summary around
  // it and not how a coil's address is written.
  EXPECT_TRUE(has({"run · " + format_register_address(3, RegisterKind::Coil, AddressNotation::OneBased) + " · bool", '-'}));
  // A field change always gives the removal first.
  const auto minus = std::find(lines.begin(), lines.end(), DiffLine{"title: —", '-'});
  ASSERT_NE(minus, lines.end());
  EXPECT_EQ(*(minus + 1), (DiffLine{"title: Pump A", '+'}));
}

TEST(MapDiffLines, RegisterFieldChangeNamesRegisterAndKey) {
  DeviceMap old_map;
  old_map.registers.push_back(reg("setpoint", 20, DataType::of(DataTypeKind::I16)));
  // Starting from a copy keeps everything but the unit equal, so the diff must come to exactly one
  // removal and one addition.
  DeviceMap new_map = old_map;
  new_map.registers[0].unit = "degC";
  const auto lines = map_diff_lines(diff_device_maps(old_map, new_map), AddressNotation::Protocol);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].sign, '-');
  EXPECT_TRUE(lines[0].text.starts_with("setpoint.unit: ")) << lines[0].text;
  EXPECT_EQ(lines[1].sign, '+');
  EXPECT_NE(lines[1].text.find("degC"), std::string::npos) << lines[1].text;
}

}  // namespace
}  // namespace mb::ui
