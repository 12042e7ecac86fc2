// The value write preview: what a typed text becomes on the wire, or the sentence that refuses
// it, and the first-letter upper-casing its sentences go through.
#include <limits>

#include <gtest/gtest.h>

#include "views/device/write/value_preview.hpp"

using namespace mb;
using namespace mb::ui;

namespace {

// Builds a writable holding register at address 20 (0x14), with no limits set. Each case changes
// just the property it is about, so a refusal can be put down to that property. The name returns
// in sentences as "Setpoint", and the address in the frame bytes 00 14.
MapRegister holding(DataTypeKind type, std::uint16_t address = 20) {
  MapRegister r;
  r.name = "setpoint";
  r.kind = RegisterKind::Holding;
  r.address = address;
  r.type = DataType::of(type);
  r.writable = true;
  return r;
}

// One text that must be refused. Here unit is the Modbus unit address handed to the preview; the
// unit of measurement lives in reg.unit and shows up only behind a limit, as in "0.5 °C".
struct Refusal {
  const char* what;
  MapRegister reg;
  std::uint8_t unit;
  const char* text;
  const char* error;
};

// The cases with limits also show which check speaks: "-0.01" on a uint16 with minimum 0 gets the
// map's sentence, while 70000 on a register without limits gets the type's raw range.
TEST(ValuePreview, RefusalsAreSentences) {
  auto limited = holding(DataTypeKind::U16);
  limited.min = 0;
  limited.max = 0.5;
  limited.unit = "°C";
  auto tiny = holding(DataTypeKind::U16);
  // A general floating-point format would write this limit as 1e-07, so it shows that the sentence
  // spells the decimal out.
  tiny.min = 0.0000001;
  auto read_only = holding(DataTypeKind::U16);
  read_only.writable = false;
  // The first letter takes two bytes in UTF-8, so upper-casing a single byte would not give
  // "Élan".
  read_only.name = "élan";
  auto input = holding(DataTypeKind::U16);
  // The register stays marked writable, so it is the table alone that causes the refusal.
  input.kind = RegisterKind::Input;
  auto text = holding(DataTypeKind::Ascii);
  // Eight characters are four words. "PUMP-0001" has nine and is refused for its length, while
  // "PUMPE-Ä" is refused for its last letter.
  text.type = DataType::ascii(8);
  const std::vector<Refusal> cases = {
      {"letters", holding(DataTypeKind::U16), 1, "12a", "Not a number"},
      {"blank", holding(DataTypeKind::U16), 1, "   ", "Not a number"},
      {"infinity", holding(DataTypeKind::F32), 1, "inf", "Not a number"},
      {"not a number", holding(DataTypeKind::F32), 1, "NaN", "Not a number"},
      {"overflow", holding(DataTypeKind::F64), 1, "1e999", "Not a number"},
      {"a lone point", holding(DataTypeKind::U16), 1, ".", "Not a number"},
      {"hex", holding(DataTypeKind::U16), 1, "0x10", "Not a number"},
      {"below", limited, 1, "-0.01", "Below the map minimum 0 °C"},
      {"above", limited, 1, "0.6", "Above the map maximum 0.5 °C"},
      {"no exponent in the limit", tiny, 1, "0", "Below the map minimum 0.0000001"},
      {"not writable", read_only, 1, "5", "Élan is not writable"},
      {"input register", input, 1, "5", "Setpoint is not writable"},
      {"unit 248", holding(DataTypeKind::U16), 248, "5", "Unit 248 is outside 0..=247"},
      {"uint16 range", holding(DataTypeKind::U16), 1, "70000", "Raw value 70000 outside 0..=65535 for uint16"},
      {"int16 range", holding(DataTypeKind::I16), 1, "-40000", "Raw value -40000 outside -32768..=32767 for int16"},
      {"text too long", text, 1, "PUMP-0001", "Text longer than 8 characters or not ASCII"},
      {"text not ASCII", text, 1, "PUMPE-Ä", "Text longer than 8 characters or not ASCII"},
      {"uint64 past its range", holding(DataTypeKind::U64), 1, "18446744073709551616",
       "Raw value 18446744073709551616 outside 0..=18446744073709551615 for uint64"},
      {"int64 past its range", holding(DataTypeKind::I64), 1, "-9223372036854775809",
       "Raw value -9223372036854775809 outside -9223372036854775808..=9223372036854775807 for int64"},
      {"past every 64-bit integer", holding(DataTypeKind::U64), 1, "123456789012345678901234",
       "Raw value 123456789012345678901234 outside 0..=18446744073709551615 for uint64"},
  };
  // ASSERT_FALSE has to come before error(), because reading the error of a result that holds a
  // value is undefined. It ends the whole test at the first text wrongly accepted.
  for (const auto& c : cases) {
    const auto r = preview_value_write(c.reg, c.unit, c.text);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

// One text that must be accepted. The value is the number as typed, before scaling, and raw is the
// integer behind the words: 21.5 on a ÷10 register keeps the value 21.5 and has raw 215. For
// float32, raw is the bit pattern, 0x41200000 for 10.
struct Accepted {
  const char* what;
  MapRegister reg;
  const char* text;
  std::vector<std::uint16_t> words;
  std::int64_t raw;
  std::uint8_t function;
  double value;
};

TEST(ValuePreview, ValuesBecomeWordsAndRequests) {
  auto limited = holding(DataTypeKind::U16);
  // A limit is compared with a small tolerance: -0.0000000001 lies below 0 but passes, is written
  // as word 0, and keeps its typed value.
  limited.min = 0;
  auto scaled = holding(DataTypeKind::I16);
  scaled.scale = Scale::div(10);
  auto cdab = holding(DataTypeKind::U32);
  // 65536 is 0x00010000, which is 0x0001, 0x0000 with the high word first. CDAB swaps the two
  // words, so the low one leads.
  cdab.order = WordOrder::CDAB;
  const std::vector<Accepted> cases = {
      {"commas are dropped", holding(DataTypeKind::U16), "12,5", {125}, 125, 6, 125},
      {"spaces around", holding(DataTypeKind::U16), "  42\t", {42}, 42, 6, 42},
      {"thousands", holding(DataTypeKind::U16), "1,000", {1000}, 1000, 6, 1000},
      {"a plus sign", holding(DataTypeKind::U16), "+7", {7}, 7, 6, 7},
      {"within the tolerance of the minimum", limited, "-0.0000000001", {0}, 0, 6, -0.0000000001},
      {"two's complement", holding(DataTypeKind::I16), "-5", {0xFFFB}, -5, 6, -5},
      {"scaled", scaled, "21.5", {215}, 215, 6, 21.5},
      {"float32", holding(DataTypeKind::F32), "10", {0x4120, 0x0000}, 0x41200000, 16, 10},
      {"word order", cdab, "65536", {0x0000, 0x0001}, 65536, 16, 65536},
      {"exponent", holding(DataTypeKind::U16), "2.5e2", {250}, 250, 6, 250},
  };
  for (const auto& c : cases) {
    const auto r = preview_value_write(c.reg, 1, c.text);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(r->words, c.words) << c.what;
    EXPECT_EQ(r->raw, c.raw) << c.what;
    // A holding value of one word goes out with function 6 and a wider one with function 16, so
    // the function follows from the register's width and not from the size of the number.
    EXPECT_EQ(r->function_code, c.function) << c.what;
    EXPECT_DOUBLE_EQ(r->value, c.value) << c.what;
  }
}

// 64-bit integers are parsed as integers and written from their exact value, and a text
// register takes its text, NUL-padded.
TEST(ValuePreview, IntegersAndTextsAreExact) {
  auto text = holding(DataTypeKind::Ascii);
  text.type = DataType::ascii(8);
  struct Case {
    const char* what;
    MapRegister reg;
    const char* text;
    std::vector<std::uint16_t> words;
    std::int64_t raw;
  };
  // 9007199254740995 is 2^53 + 3 and would be rounded as a double; its words are 0x0020, 0, 0,
  // 0x0003. 18446744073709551614 does not fit the signed raw field, so raw is 0 there and the
  // words alone carry the value, as they do for text. Outer spaces are trimmed: "PUMP-02" fills
  // seven of eight bytes, and the last word 0x3200 is "2" and a NUL.
  const std::vector<Case> cases = {
      {"past 2^53", holding(DataTypeKind::U64), "9007199254740995", {0x0020, 0, 0, 0x0003}, 9007199254740995},
      {"past 2^63", holding(DataTypeKind::U64), "18,446,744,073,709,551,614", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE}, 0},
      {"int64 near its low end", holding(DataTypeKind::I64), "-9223372036854775807", {0x8000, 0, 0, 1},
       -9223372036854775807},
      {"int64 low end", holding(DataTypeKind::I64), "-9223372036854775808", {0x8000, 0, 0, 0},
       std::numeric_limits<std::int64_t>::min()},
      {"int32", holding(DataTypeKind::I32), "-2147483648", {0x8000, 0}, -2147483648},
      {"text", text, " PUMP-02 ", {0x5055, 0x4D50, 0x2D30, 0x3200}, 0},
      {"a shorter text", text, "P1", {0x5031, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    const auto r = preview_value_write(c.reg, 1, c.text);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(r->words, c.words) << c.what;
    EXPECT_EQ(r->raw, c.raw) << c.what;
    // Each type here spans at least two words. "P1" also writes all four words of its register, so
    // the NULs overwrite what a longer text left behind.
    EXPECT_EQ(r->function_code, 16) << c.what;
  }
}

// The sign bit of a double is the top bit of its 64-bit pattern, so the signed raw is negative for
// -10 (0xC024000000000000) and positive for 10.
TEST(ValuePreview, Float64RawIsItsBitPatternSigned) {
  const auto minus = preview_value_write(holding(DataTypeKind::F64), 1, "-10");
  ASSERT_TRUE(minus.has_value());
  EXPECT_LT(minus->raw, 0);
  EXPECT_EQ(minus->words, (std::vector<std::uint16_t>{0xC024, 0, 0, 0}));
  const auto plus = preview_value_write(holding(DataTypeKind::F64), 1, "10");
  ASSERT_TRUE(plus.has_value());
  EXPECT_GT(plus->raw, 0);
}

// Compares whole frames byte by byte: unit, function, address with the high byte first, payload,
// CRC. The coil is built by hand because holding() makes registers of another table.
TEST(ValuePreview, FramesAreRtuWithTheirCrc) {
  MapRegister coil;
  coil.name = "pump";
  coil.kind = RegisterKind::Coil;
  coil.address = 3;
  coil.type = DataType::of(DataTypeKind::Bool);
  coil.writable = true;
  const auto on = preview_value_write(coil, 1, "1");
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->function_code, 5);
  // 01 05 0003 FF00 CRC, low byte first.
  EXPECT_EQ(on->frame, (std::vector<std::uint8_t>{0x01, 0x05, 0x00, 0x03, 0xFF, 0x00, 0x7C, 0x3A}));
  // Function 5 has just two values for a coil, FF00 for on and 0000 for off. The size is asserted
  // first so that the indexing below stays inside the frame.
  const auto off = preview_value_write(coil, 1, "0");
  ASSERT_TRUE(off.has_value());
  ASSERT_EQ(off->frame.size(), 8u);
  EXPECT_EQ(off->frame[4], 0x00);
  EXPECT_EQ(off->frame[5], 0x00);

  const auto single = preview_value_write(holding(DataTypeKind::U16), 1, "250");
  ASSERT_TRUE(single.has_value());
  // 01 06 0014 00FA CRC.
  EXPECT_EQ(single->frame, (std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x14, 0x00, 0xFA, 0x49, 0x8D}));
  const auto wide = preview_value_write(holding(DataTypeKind::F32), 1, "10");
  ASSERT_TRUE(wide.has_value());
  // 01 10 0014 0002 04 4120 0000 CRC: 13 bytes.
  EXPECT_EQ(wide->frame.size(), 13u);
  // The 13 bytes are unit 1, function 1, address 2, word count 2, byte count 1, data 4 and CRC 2.
  // 0x10 is function 16.
  EXPECT_EQ(wide->frame[1], 0x10);
}

// Upper-casing can lengthen the text: "ß" becomes "SS". An empty text, a leading digit and a
// capital come back unchanged.
TEST(ValuePreview, CapitalizeFirstUsesTheFullMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"unit 5", "Unit 5"}, {"élan", "Élan"}, {"ßtraße", "SStraße"}, {"5 units", "5 units"}, {"Already", "Already"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(capitalize_first(in), out) << in;
}

TEST(ValuePreview, PlainNumbersHaveNoExponent) {
  // The limit of a refusal is written by the shared shortest decimal.
  const std::pair<double, const char*> cases[] = {{10, "10"}, {0.5, "0.5"}, {0.0000001, "0.0000001"}, {-3, "-3"}, {1e21, "1000000000000000000000"}};
  for (const auto& [x, text] : cases) {
    auto reg = holding(DataTypeKind::F64);
    // The typed -4 lies below each minimum in the table, the lowest being -3, so the refusal
    // always quotes the limit. Adding a limit of -4 or less would need another typed value.
    reg.min = x;
    const auto refused = preview_value_write(reg, 1, "-4");
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(refused.error(), std::string("Below the map minimum ") + text);
  }
}

}  // namespace
