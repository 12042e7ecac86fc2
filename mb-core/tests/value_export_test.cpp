// Export cells: which raw words a sentinel matches, and the value and unit cells they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mb/value_export.hpp"

using namespace mb;

TEST(ExportCells, SentinelsValuesAndUnits) {
  struct Case {
    const char* what;
    DataTypeKind type;
    // Raw integer values, compared before scaling and over the full width of the type.
    std::vector<std::int64_t> sentinel;
    std::vector<std::uint16_t> words;
    double scale;
    std::string value;
    std::string unit;
  };
  // A match empties the value cell but leaves the unit, except for a time of day, which has no
  // unit in either case. For uint32, the words 0x0001 0x0000 are 65536, so a sentinel of 1 does
  // not match. Four 0xFFFF words as uint64 do not match -1, although the bits are the same.
  const std::vector<Case> cases{
      {"a signed sentinel matches its two's-complement word", DataTypeKind::I16, {-1}, {0xFFFF}, 1, "", "V"},
      {"a scaled int16 matches on its raw word", DataTypeKind::I16, {32767}, {0x7FFF}, 0.1, "", "V"},
      {"a wide value's first word alone is no match", DataTypeKind::U32, {1}, {0x0001, 0x0000}, 1, "65536", "V"},
      {"a wide value equal to the sentinel matches", DataTypeKind::U32, {65536}, {0x0001, 0x0000}, 1, "", "V"},
      {"a uint64 past the signed range matches no sentinel", DataTypeKind::U64, {-1}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 1,
       "18446744073709551615", "V"},
      {"a float is never a sentinel", DataTypeKind::F32, {0}, {0x0000, 0x0000}, 1, "0", "V"},
      {"a scaled uint64 keeps its decimals", DataTypeKind::U64, {}, {0x0000, 0x0000, 0x0000, 0x00FB}, 0.1, "25.1", "V"},
      {"a time of day has no unit", DataTypeKind::TimeOfDay, {}, {61}, 1, "01:01", ""},
      {"a time of day on its sentinel is empty and unitless", DataTypeKind::TimeOfDay, {0}, {0}, 1, "", ""},
  };
  for (const auto& c : cases) {
    MapRegister reg;
    reg.name = "r";
    reg.type = DataType::of(c.type);
    reg.scale = Scale::mul(c.scale);
    reg.extras.edit().sentinel = c.sentinel;
    reg.unit = "V";
    // The raw words go in beside the text because a sentinel cannot be recognised from scaled
    // text: 32767 at factor 0.1 would read 3276.7.
    const auto cells = export_cells(reg, register_value_text(reg, c.words), c.words);
    EXPECT_EQ(cells.value, c.value) << c.what;
    EXPECT_EQ(cells.unit, c.unit) << c.what;
  }
}
