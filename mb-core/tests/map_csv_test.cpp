/*
 * Tests reading and writing a register map as CSV: quoting, header matching, number formats, the
 * wording and line numbers of errors, and round trips. import_ok and import_error wrap the
 * importer so that a test states either the registers or the error text it expects. Two round
 * trips run in opposite directions: one starts from registers and compares registers, the other
 * starts from file text and compares bytes.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "csv_kept.hpp"
#include "mb/map_csv.hpp"
#include "mb/samples.hpp"

using namespace mb;

namespace {

// ASSERT cannot be used in a function that returns a value, so a failed import is recorded with
// EXPECT and an empty vector is returned. Tests that go through the result check its size first.
std::vector<MapRegister> import_ok(std::string_view text) {
  auto r = import_map_csv(text);
  EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : r.error().text());
  return r ? *r : std::vector<MapRegister>{};
}

std::string import_error(std::string_view text) {
  auto r = import_map_csv(text);
  EXPECT_FALSE(r.has_value()) << text;
  return r ? std::string() : r.error().text();
}

std::string cell(std::string_view text) {
  std::string out;
  write_csv_cell(out, text);
  return out;
}

}  // namespace

// A cell is quoted if it holds a comma, a semicolon, a quote or a line break, or begins or ends
// with a space; a leading tab does not count. Quotes inside are doubled.
TEST(MapCsv, Cells) {
  EXPECT_EQ(cell(""), "");
  EXPECT_EQ(cell("a,b"), "\"a,b\"");
  EXPECT_EQ(cell("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(cell(" x"), "\" x\"");
  EXPECT_EQ(cell("x "), "\"x \"");
  EXPECT_EQ(cell("\tx"), "\tx");
  EXPECT_EQ(cell("32767;-1"), "\"32767;-1\"");
  EXPECT_EQ(cell("a\nb"), "\"a\nb\"");
}

TEST(MapCsv, Export) {
  MapRegister r;
  r.address = 3;
  r.name = "sp";
  r.label = "Set, point";
  r.scale = Scale::mul(0.1);
  r.offset = -30;
  r.writable = true;
  r.min = -5.5;
  // Large numbers are written out in full, without an exponent: 1e21 becomes a 1 and 21 zeros.
  r.max = 1e21;
  r.extras.edit().sentinel = {32767, -1};
  r.order = WordOrder::CDAB;
  r.type = DataType::of(DataTypeKind::I32);
  EXPECT_EQ(export_map_csv({r}),
            "address,name,label,kind,type,order,scale,offset,unit,writable,min,max,sentinel\r\n"
            "3,sp,\"Set, point\",holding,int32,CDAB,\u00D70.1,-30,,true,-5.5,1000000000000000000000,\"32767;-1\"\r\n");
  EXPECT_EQ(export_map_csv({}), "address,name,label,kind,type,order,scale,offset,unit,writable,min,max,sentinel\r\n");
}

// In a semicolon file the comma is a decimal mark, so -5,5 reads as -5.5, and this holds inside
// quotes too.
TEST(MapCsv, ImportSemicolonsAndDecimalCommas) {
  const auto regs = import_ok("address;name;scale;min\n3;temp;\u00D70,1;-5,5\n");
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].address, 3);
  EXPECT_EQ(regs[0].name, "temp");
  EXPECT_EQ(regs[0].scale, Scale::mul(0.1));
  EXPECT_EQ(regs[0].min, -5.5);
  EXPECT_EQ(import_ok("address;name;min\n1;a;\"1,5\"\n")[0].min, 1.5);
  // The commas are turned into points before the number is parsed, which is why the message quotes
  // 1.2.3 and not 1,2,3.
  EXPECT_EQ(import_error("address;name;min\n1;a;1,2,3\n"), "line 2, column min: \"1.2.3\" is not a number");
  // In a comma file a quoted 1,5 keeps its comma and is refused.
  EXPECT_EQ(import_error("address,name,min\n1,a,\"1,5\"\n"), "line 2, column min: \"1,5\" is not a number");
  // The separator comes from the very first line, even a blank one.
  EXPECT_EQ(import_error("\naddress;name\n1;a\n"), "missing column \"address\"");
}

TEST(MapCsv, ImportHeaderAndStructure) {
  // One input covers several liberties: a byte order mark, mixed case and spaces in the header,
  // other names for type, unit and writable, a blank line between records, a plus sign on the
  // address, a record with fewer cells than it could have, and no line end at the close. The empty
  // type cell of the second record falls back to uint16.
  const auto regs = import_ok("\xEF\xBB\xBF" "Address, Name ,Data-Type,units,RW\r\n7,a,float,V,X\r\n\r\n+8,b,,,Yes");
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].type, DataType::of(DataTypeKind::F32));
  EXPECT_EQ(regs[0].unit, "V");
  EXPECT_TRUE(regs[0].writable);
  EXPECT_EQ(regs[1].address, 8);
  EXPECT_EQ(regs[1].type, DataType::of(DataTypeKind::U16));
  EXPECT_TRUE(regs[1].writable);
  // The fallback type depends on the kind: a coil without a type becomes bool.
  EXPECT_EQ(import_ok("address,name,kind\n1,c,coil\n")[0].type, DataType::of(DataTypeKind::Bool));

  EXPECT_EQ(import_error(""), "empty CSV");
  EXPECT_EQ(import_error("\n \n"), "empty CSV");
  EXPECT_EQ(import_error("label,kind\n"), "missing column \"address\"");
  // addr is accepted for address, so the column reported missing is name.
  EXPECT_EQ(import_error("addr,label\n"), "missing column \"name\"");
  EXPECT_TRUE(import_ok("address,name\r\n").empty());

  const auto multi = import_ok("address,name,label\n1,\"two\nlines\",x\n2,b,\"q\"\"q\"\n");
  ASSERT_EQ(multi.size(), 2u);
  EXPECT_EQ(multi[0].name, "two\nlines");
  EXPECT_EQ(multi[1].label, "q\"q");
  EXPECT_EQ(import_error("address,name,label\n1,\"two\nlines\",x\n2,b,1,maybe\nx,y\n"),
            "line 5, column address: \"x\" is not an address 0..=65535");
  // The line reported is the one where the quote opens, not the end of the text where it is found
  // missing.
  EXPECT_EQ(import_error("address,name\n1,a\n2,\"open\n\n"), "line 3: unterminated quote");
  EXPECT_EQ(import_error("address,name\n,,\n"), "line 2, column address: \"\" is not an address 0..=65535");
  // A quote counts as quoting only at the start of a cell; later in the cell it is an ordinary
  // character. Spaces around a quoted cell are dropped, as the next check shows.
  EXPECT_EQ(import_ok("address,name\n1,a\"b\n")[0].name, "a\"b");
  EXPECT_EQ(import_ok("address,name\n1, \"a,b\" \n")[0].name, "a,b");
}

TEST(MapCsv, ImportCellErrors) {
  struct Case {
    std::string_view record;
    std::string_view error;
  };
  // The records follow the column order of map_csv_header. Messages show a word order in upper
  // case and a true/false cell in lower case, whatever was typed. In the last record both the
  // scale and the writable cell are bad, and only the scale is reported.
  const Case cases[] = {
      {"-1,a", "line 2, column address: \"-1\" is not an address 0..=65535"},
      {"65536,a", "line 2, column address: \"65536\" is not an address 0..=65535"},
      {"0x10,a", "line 2, column address: \"0x10\" is not an address 0..=65535"},
      {",a", "line 2, column address: \"\" is not an address 0..=65535"},
      {"1,a,,table", "line 2, column kind: unknown kind \"table\" (holding, input, coil, discrete)"},
      {"1,a,,,int", "line 2, column type: unknown data type \"int\" (int16, uint16, int32, uint32, float32, int64, "
                    "uint64, float64, bits, enum, time_of_day, bcd16, bool, ascii:N)"},
      {"1,a,,,,ab", "line 2, column order: unknown word order \"AB\" (ABCD, CDAB, BADC, DCBA)"},
      {"1,a,,,,,x0", "line 2, column scale: bad scale \"x0\" (use \u00D70.1 or \u00F7100)"},
      {"1,a,,,,,,,,maybe", "line 2, column writable: \"maybe\" is not true/false"},
      {"1,a,,,,,,,,MAYBE", "line 2, column writable: \"maybe\" is not true/false"},
      {"1,a,,,,,,,,,,,1.5", "line 2, column sentinel: \"1.5\" is not an integer"},
      {"1,a,,,,,,,,,,,+-1", "line 2, column sentinel: \"+-1\" is not an integer"},
      {"1,a,,,,,,x", "line 2, column offset: \"x\" is not a number"},
      {"1,a,,,,,,inf", "line 2, column offset: \"inf\" is not a number"},
      {"1,a,,,,,,,,,1e,", "line 2, column min: \"1e\" is not a number"},
      {"1,a,,,,,,,,,,.", "line 2, column max: \".\" is not a number"},
      {"1,a,,,,,x0,,,maybe", "line 2, column scale: bad scale \"x0\" (use \u00D70.1 or \u00F7100)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(import_error(std::string(map_csv_header()) + "\n" + std::string(c.record)), c.error) << c.record;
  }
  // min and max accept infinity and NaN, which offset refuses above. Sentinels may be separated by
  // a bar or a semicolon, with spaces around them.
  const auto regs = import_ok(std::string(map_csv_header()) + "\n1,a,,,,,,,,,-inf,NaN,\"1 | 2;3\"\n");
  EXPECT_EQ(regs[0].min, -INFINITY);
  // NaN is not equal to itself, so isnan takes the place of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*regs[0].max));
  EXPECT_EQ(regs[0].extras->sentinel, (std::vector<std::int64_t>{1, 2, 3}));
  // Bytes are counted from 1: the header line takes 13, "1," two more, and the broken character
  // starts at byte 16.
  EXPECT_EQ(import_error("address,name\n1,\xC3\n"), "the CSV text is not valid UTF-8 (byte 16)");
}

TEST(MapCsv, SamplesRoundTrip) {
  for (const auto& [file, map] : builtin_samples()) {
    const auto back = import_ok(export_map_csv(map.registers));
    ASSERT_EQ(back.size(), map.registers.size()) << file;
    for (std::size_t i = 0; i < back.size(); ++i) {
      // The CSV has no column for some parts of a register, so these are cleared from the expected
      // side before comparing.
      const MapRegister want = mb_test::csv_kept(map.registers[i]);
      EXPECT_EQ(back[i], want) << file << " " << want.name;
    }
  }
}

// A file whose rows fill every column between them reads and writes back to the same bytes.
TEST(MapCsv, EveryColumnRoundTrip) {
  // The bytes can match only because each cell is already in the form the exporter writes, such as
  // CRLF line ends and an empty cell for a default. The min of 0 has to come back as 0 and not as
  // blank, and the addresses, which are out of order, must keep their order.
  const std::string file = std::string(map_csv_header()) + "\r\n" +
                           "3,sp,\"Set, point\",holding,int32,CDAB,\u00D70.1,-30,\u00B0C,true,-5.5,1000000000000000000000,"
                           "\"32767;-1\"\r\n"
                           "7,flow,Flow,input,float64,DCBA,\u00F7100,0.25,m\u00B3/h,,0,50,\r\n"
                           "0,run,,coil,bool,,,,,true,,,\r\n"
                           "12,tag,Tag name,holding,ascii:8,BADC,,,,,,,\r\n"
                           "9,fault,,discrete,bool,,,,,,,,1\r\n";
  const auto regs = import_ok(file);
  ASSERT_EQ(regs.size(), 5u);
  EXPECT_EQ(regs[1].scale, Scale::div(100));
  EXPECT_EQ(regs[3].type, DataType::ascii(8));
  EXPECT_EQ(export_map_csv(regs), file);
}
