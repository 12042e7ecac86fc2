// Files we write, read by outside readers: Python's csv module reads our values.csv.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/value_csv.hpp"

namespace opc {
namespace {

using W = WireValue;

// Four samples go through csv_value_row and write_values_csv_row into one string, which Python and
// then read_values_csv must split into the same cells. The samples carry what CSV has to quote: a
// comma, doubled quotes and a line break in a value, a comma in a node id, and UTF-8 letters.
TEST(OutsideReaders, PythonCsvReadsOurValuesCsv) {
  std::string file = std::string(values_csv_header) + "\n";
  std::vector<std::vector<std::string>> expected;
  struct Sample {
    std::string node;
    VariantValue value;
    std::uint32_t status;
  } samples[] = {
      {"nsu=urn:x%3By;i=5", VariantValue::scalar(W::make<W::String>("a,b \"quoted\"\nnext line")), 0},
      {"ns=2;s=Tank,Level", VariantValue::scalar(W::make<W::Double>(21.5)), 0x80340000},
      {"i=2258", VariantValue::array(VariantArray{6, std::vector<W>{W::make<W::Int32>(1), W::make<W::Int32>(2)}, std::nullopt}),
       0x00000400},
      {"ns=2;s=Füllstand", VariantValue::scalar(W::make<W::LocalizedText>(LocalizedText{"de", "Füllstand \"x\""})), 0},
  };
  for (const auto& s : samples) {
    RecordedSample sample;
    sample.value = s.value;
    sample.status = s.status;
    // Ticks of 100 ns since 1601: 2,500,000 ticks past 12:00:00 are 0.25 s, the same instant as
    // the 1714564800250 Unix milliseconds below, so both time cells expect one text.
    sample.source_timestamp = 133590384002500000ll;
    auto row = csv_value_row(1714564800250, s.node, sample);
    write_values_csv_row(row, file);
    // The value and status cells come from our own formatters, so the comparison proves the
    // quoting and not those texts; the two literal checks further down pin one of each.
    expected.push_back({"2024-05-01T12:00:00.250Z", s.node, row.value, status_code_csv_text(s.status),
                        "2024-05-01T12:00:00.250Z", ""});
  }
  korv_test::TempDir dir("opc-csv");
  korv_test::write_file(dir / "values.csv", file);
  // newline='' stops Python from translating line ends, so the break inside the quoted field
  // reaches the csv module unchanged.
  const char* script =
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    rows = list(csv.reader(f))\n"
      "print(json.dumps(rows))\n";
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", script, (dir / "values.csv").string()});
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  auto rows = nlohmann::json::parse(r.out).get<std::vector<std::vector<std::string>>>();
  // Python returns the header as row 0, which shifts sample i to row i + 1; read_values_csv leaves
  // the header out, so there the indexes match.
  ASSERT_EQ(rows.size(), expected.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "node", "value", "status", "source_timestamp", "server_timestamp"}));
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i + 1], expected[i]);
  EXPECT_EQ(rows[1][2], "a,b \"quoted\"\nnext line");
  EXPECT_EQ(rows[2][3], "Bad_NodeIdUnknown");

  // Our own reader gives the same cells.
  auto ours = read_values_csv(file);
  ASSERT_TRUE(ours.has_value());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*ours)[i].cells, expected[i]);
}

}  // namespace
}  // namespace opc
