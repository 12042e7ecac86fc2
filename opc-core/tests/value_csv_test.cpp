/*
 * Checks values.csv from the text of a single cell to whole files. Numbers, times, status codes
 * and variants are first formatted alone, then csv_value_row puts six cells together,
 * write_values_csv_row quotes them, and read_values_csv splits them again. Missing or unprintable
 * times and null values become empty cells, and reading errors carry the line number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "opc/codec/value_csv.hpp"

namespace opc {
namespace {

using W = WireValue;

TEST(NumberText, FloatAndDoubleForms) {
  // Plain digits are used from 0.00001 up to just below 1e15, and an exponent outside that range;
  // the pairs on either side of each limit fix where the form changes. Negative zero keeps its
  // sign.
  struct Case {
    double v;
    std::string_view text;
  } cases[] = {
      {1.0, "1"}, {0.1, "0.1"}, {-0.0, "-0"}, {0.0, "0"}, {1e15, "1e15"}, {999999999999999.9, "999999999999999.9"},
      {0.00001, "0.00001"}, {0.0000099, "9.9e-6"}, {1.5e-7, "1.5e-7"}, {-2.5e20, "-2.5e20"}, {21.5, "21.5"},
      {1e100, "1e100"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(ua_double_text(c.v), c.text) << c.v;
  // The Float must be shortened as a Float: widened to double first, 0.1f would come out as
  // 0.10000000149011612.
  EXPECT_EQ(ua_float_text(0.1f), "0.1");
  EXPECT_EQ(ua_float_text(1e15f), "1e15");
  EXPECT_EQ(ua_float_text(3.25f), "3.25");
  EXPECT_EQ(ua_float_text(1e-6f), "1e-6");
  // Above 2^24 a Float's exact value has more digits than it holds: the shortest text that reads
  // back to the same Float is written, as for 0.1f.
  for (const auto& [f, text] : {std::pair{1e14f, "100000000000000"}, std::pair{123456789.0f, "123456790"},
                                std::pair{-16777217.0f, "-16777216"}, std::pair{33554436.0f, "33554436"},
                                std::pair{9.99999e14f, "999999000000000"}, std::pair{1.0e-5f, "0.00001"},
                                std::pair{1.25e-3f, "0.00125"}, std::pair{-1234.5f, "-1234.5"}}) {
    EXPECT_EQ(ua_float_text(f), text) << text;
    // Reading the text back is what proves that no digit too many was dropped. 123456789.0f is
    // stored as 123456792, yet 123456790 is enough to find it again.
    EXPECT_EQ(std::strtof(ua_float_text(f).c_str(), nullptr), f) << text;
  }
  VariantValue big = VariantValue::scalar(WireValue::make<WireValue::Float>(1e14f));
  EXPECT_EQ(csv_value_text(&big), "100000000000000");
}

TEST(DateTimeText, FieldsAndCsvForm) {
  EXPECT_EQ(datetime_fields(0), (DateTimeFields{1601, 1, 1, 0, 0, 0, 0}));
  // The last tick of the year 9999 is the highest time with fields, its fraction cut to 999 ms;
  // one tick more gives none, and neither does -1, which turns into the largest unsigned number.
  EXPECT_EQ(datetime_fields(2650467743999999999ull), (DateTimeFields{9999, 12, 31, 23, 59, 59, 999}));
  EXPECT_EQ(datetime_fields(2650467744000000000ull), std::nullopt);
  EXPECT_EQ(datetime_fields(static_cast<std::uint64_t>(-1)), std::nullopt);
  // Zero has calendar fields but no CSV text, so an unset time becomes an empty cell and not a
  // date in 1601.
  EXPECT_EQ(datetime_csv_text(0), std::nullopt);
  // 2024-03-01T08:15:30.250Z
  std::uint64_t t = 133537545302500000ull;
  EXPECT_EQ(datetime_csv_text(t), "2024-03-01T08:15:30.250Z");
  // 7 ticks are 700 ns, finer than a millisecond, so all seven decimals are written instead of
  // three.
  EXPECT_EQ(datetime_csv_text(t + 7), "2024-03-01T08:15:30.2500007Z");
}

TEST(ValueCsv, CellTexts) {
  EXPECT_EQ(status_code_csv_text(0), "Good");
  EXPECT_EQ(status_code_csv_text(0x80340000), "Bad_NodeIdUnknown");
  // A name is written just for a code that matches its entry exactly. With low bits set the cell
  // holds the whole code in hex, since "Good" alone would lose them.
  EXPECT_EQ(status_code_csv_text(0x00000400), "0x00000400");
  EXPECT_EQ(status_code_csv_text(0x00000100), "0x00000100");
  EXPECT_EQ(status_code_csv_text(0x80FF0000), "0x80FF0000");

  VariantArray ints{6, std::vector<W>{W::make<W::Int32>(1), W::make<W::Int32>(2), W::make<W::Int32>(3)}, std::nullopt};
  auto arr = VariantValue::array(ints);
  EXPECT_EQ(csv_value_text(&arr), "[1, 2, 3]");
  auto null_arr = VariantValue::array(VariantArray{6, std::nullopt, std::nullopt});
  EXPECT_EQ(csv_value_text(&null_arr), "");
  EXPECT_EQ(csv_value_text(nullptr), "");
  // A null name still keeps its namespace index and the colon.
  auto qn = VariantValue::scalar(W::make<W::QualifiedName>(QualifiedName{2, std::nullopt}));
  EXPECT_EQ(csv_value_text(&qn), "2:");
  auto bs = VariantValue::scalar(W::make<W::ByteString>(ByteString{0x0A, 0xFF}));
  EXPECT_EQ(csv_value_text(&bs), "0AFF");
  auto dt = VariantValue::scalar(W::make<W::DateTime>(opc::DateTime{0}));
  EXPECT_EQ(csv_value_text(&dt), "");
  auto node = VariantValue::scalar(W::make<W::NodeId>(NodeId::string(2, "Tank.Level")));
  EXPECT_EQ(csv_value_text(&node), "ns=2;s=Tank.Level");
  // A nested DataValue is written as its type name, without its content.
  auto dv = VariantValue::scalar(W::make<W::DataValue>(DataValue{}));
  EXPECT_EQ(csv_value_text(&dv), "DataValue");

  std::vector<QualifiedName> path{{2, "Pumps"}, {0, "P-101"}};
  // Namespace 0 is left out of a path element, other indexes go before a colon, and a dot within a
  // name is escaped with & so that it is not taken for a separator.
  EXPECT_EQ(browse_path_text(path), "/Objects/2:Pumps/P-101");
  std::vector<QualifiedName> dotted{{0, "a.b"}};
  EXPECT_EQ(browse_path_text(dotted), "/Objects/a&.b");
}

TEST(ValueCsv, RowsAreQuotedAndReadBack) {
  std::string out;
  RecordedSample sample;
  sample.value = VariantValue::scalar(W::make<W::String>("1,5"));
  sample.source_timestamp = 133537545302500000ll;
  write_values_csv_row(csv_value_row(1709280930250, "ns=2;s=A", sample), out);
  EXPECT_EQ(out, "2024-03-01T08:15:30.250Z,ns=2;s=A,\"1,5\",Good,2024-03-01T08:15:30.250Z,\n");
  out.clear();
  sample.value = VariantValue::scalar(W::make<W::String>("say \"hi\""));
  sample.status = 0x80340000;
  sample.source_timestamp.reset();
  // This time is one millisecond before 1601, which has no CSV text, so the first cell stays
  // empty; the cleared source timestamp leaves its cell empty too.
  write_values_csv_row(csv_value_row(-11644473600001, "n", sample), out);
  EXPECT_EQ(out, ",n,\"say \"\"hi\"\"\",Bad_NodeIdUnknown,,\n");

  std::string file = std::string(values_csv_header) + "\n" + out + "2024-03-01T08:15:30.250Z,x,\"a\nb\",Good,,\n";
  auto rows = read_values_csv(file);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].cells[2], "say \"hi\"");
  EXPECT_EQ((*rows)[1].cells[2], "a\nb");
  EXPECT_EQ((*rows)[1].line, 3u);

  // Line ends of "\r\n" (and one more "\r") are line ends; inside a quoted field they are the value's.
  const std::string crlf =
      std::string(values_csv_header) + "\r\n,x,\"a\r\nb\r\",Good,,\r\n\r\n,y,c,Good,,\r\r\n,z,\"\r\",Good,,";
  rows = read_values_csv(crlf);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].cells[2], "a\r\nb\r");
  EXPECT_EQ((*rows)[1].cells[5], "");
  EXPECT_EQ((*rows)[1].line, 5u);
  EXPECT_EQ((*rows)[2].cells[2], "\r");
}

TEST(ValueCsv, ReadingErrors) {
  std::string header(values_csv_header);
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "line 1: the header is not `time,node,value,status,source_timestamp,server_timestamp`"},
      {"time,node\n", "line 1: the header is not `time,node,value,status,source_timestamp,server_timestamp`"},
      {header + "\n,a,b,Good,,\n1,2,3,4,5\n", "line 3: 5 fields instead of 6"},
      {header + "\n,a,\"b\nc\",Good,,\n,a,b,Good,,\n,a,b,Good,,\n,a,b,Good,,\n,a,b,Good,,\n,a,b,Good,,\n,a,\"open\n",
       "line 9: the file ends inside a quoted field"},
  };
  for (const auto& c : cases) {
    auto r = read_values_csv(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(values_csv_cell_error(4, "status", "not a status"), "line 4: `status`: not a status");
}

}  // namespace
}  // namespace opc
