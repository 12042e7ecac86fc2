// The six sample maps written as files and read by outside readers: Python's json and csv.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "csv_kept.hpp"
#include "korv/write_file.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/map_csv.hpp"
#include "mb/map_json.hpp"
#include "mb/samples.hpp"

using namespace mb;

namespace {

// Runs the interpreter by absolute path, so PATH has no say in which Python reads the files. The
// result is returned unchecked; each caller tests the exit status before it parses the output.
korv_test::RunResult python(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3"};
  argv.insert(argv.end(), args.begin(), args.end());
  return korv_test::run_capture(argv);
}

// Reads a CSV file with Python's csv module and prints its rows as JSON.
constexpr const char* csv_reader =
    "import csv, json, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    print(json.dumps(list(csv.reader(f))))\n";

}  // namespace

TEST(Samples, MapFilesReadByPythonJson) {
  korv_test::TempDir dir("mb-samples");
  for (const auto& [file, map] : builtin_samples()) {
    const auto path = dir / file;
    const auto text = write_device_map_json(map);
    ASSERT_TRUE(korv::write_text_file(path, text).has_value());
    // json.tool parses the file and prints it again, and it exits with an error when the text is
    // not JSON. The checks below run on that reprint, so they compare what Python understood
    // rather than the bytes that were written.
    const auto tool = python({"-m", "json.tool", path.string()});
    EXPECT_TRUE(tool.status.exited && tool.status.code == 0) << file << ": " << tool.err;
    // Python sees the same registers in the same order.
    const auto parsed = nlohmann::json::parse(tool.out);
    // This has to stop the test on a mismatch: parsed is const, and indexing a const JSON array
    // past its end is undefined.
    ASSERT_EQ(parsed["registers"].size(), map.registers.size()) << file;
    EXPECT_EQ(parsed["title"], map.title);
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
      EXPECT_EQ(parsed["registers"][i]["name"], map.registers[i].name);
      EXPECT_EQ(parsed["registers"][i]["address"], map.registers[i].address);
    }
    // Reading the file back and writing it again must give the same bytes, so a field lost or
    // reformatted on either side shows up here.
    const auto back = read_device_map_json(korv_test::read_file(path));
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(write_device_map_json(*back), korv_test::read_file(path)) << file;
  }
  const auto cold = korv_test::read_file(dir / "cold-room-controller.mbmap.json");
  // Pins the literal layout: key order, indentation, one register to a line and the degree sign
  // written as UTF-8. Only this prefix is compared, so registers after the first can change
  // without touching the test.
  const std::string head =
      "{\n  \"schema\": 1,\n  \"title\": \"Cold-room controller\",\n  \"category\": \"Cold-room temperature "
      "controller\",\n  \"address_base\": 0,\n  \"registers\": [\n    { \"address\": 0, \"name\": \"temp_room\", "
      "\"label\": \"Room temperature\", \"type\": \"int16\", \"scale\": { \"mul\": 0.1 }, \"unit\": \"\u00B0C\", "
      "\"invalid_when\": { \"address\": 5, \"bit\": 6 } },\n";
  EXPECT_EQ(cold.substr(0, head.size()), head);
}

TEST(Samples, CsvReadByPythonCsv) {
  korv_test::TempDir dir("mb-samples-csv");
  const auto script = dir / "read_csv.py";
  korv_test::write_file(script, csv_reader);
  for (const auto& [file, map] : builtin_samples()) {
    const auto path = dir / (file + ".csv");
    const auto text = export_map_csv(map.registers);
    ASSERT_TRUE(korv::write_text_file(path, text).has_value());
    const auto result = python({script.string(), path.string()});
    ASSERT_TRUE(result.status.exited && result.status.code == 0) << result.err;
    const auto rows = nlohmann::json::parse(result.out);
    // One row more than there are registers, because the header comes first; register i is
    // therefore at rows[i + 1] below.
    ASSERT_EQ(rows.size(), map.registers.size() + 1) << file;
    EXPECT_EQ(rows[0], nlohmann::json({"address", "name", "label", "kind", "type", "order", "scale", "offset", "unit",
                                       "writable", "min", "max", "sentinel"}));
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
      const auto& r = map.registers[i];
      const auto& row = rows[i + 1];
      ASSERT_EQ(row.size(), 13u);
      // Python's csv reader yields every cell as a string, so the address is compared as text.
      EXPECT_EQ(row[0], std::to_string(r.address));
      EXPECT_EQ(row[1], r.name);
      EXPECT_EQ(row[2], r.label);
      EXPECT_EQ(row[4], r.type.text());
      EXPECT_EQ(row[8], r.unit);
    }
    const auto back = import_map_csv(korv_test::read_file(path));
    ASSERT_TRUE(back.has_value()) << back.error().text();
    ASSERT_EQ(back->size(), map.registers.size());
    for (std::size_t i = 0; i < back->size(); ++i) {
      // The register read back is held against csv_kept's result, not against the sample register
      // itself.
      const MapRegister want = mb_test::csv_kept(map.registers[i]);
      EXPECT_EQ((*back)[i], want) << file << " " << want.name;
    }
  }
}
