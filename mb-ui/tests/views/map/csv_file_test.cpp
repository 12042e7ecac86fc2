// CSV export and the all-or-nothing import of a map's registers through files, with their
// notices, and Python's csv module as the independent reader.
#include <gtest/gtest.h>

#include "registers.hpp"

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/map_csv.hpp"
#include "views/map/csv_file.hpp"

namespace mb::ui {
namespace {

using test::reg;

// A map of two registers whose fields are hard to carry through CSV: the label has a comma, a
// semicolon and quotes, and the sentinels are a list inside one cell. Refused imports must leave
// these two registers in place.
MapEditorState editor() {
  MapEditorState state;
  state.map = DeviceMap{};
  auto temp = reg("temp", 0);
  temp.type = DataType::of(DataTypeKind::I16);
  temp.scale = Scale::div(10);
  temp.unit = "degC";
  temp.label = "Room, north; \"A\"";
  auto setpoint = reg("setpoint", 20);
  setpoint.writable = true;
  setpoint.min = 0;
  setpoint.max = 80;
  setpoint.extras.edit().sentinel = {-1, 32767};
  state.map->registers = {temp, setpoint};
  return state;
}

TEST(MapCsvFile, ImportCases) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string title;
    std::string detail;
    std::size_t registers;  // after the import
  };
  // With semicolons between the cells, a comma inside a number is the decimal point, so 0,1 is one
  // cell. Line numbers count blank lines: the header is 1, "a" is 2, the blank is 3 and "maybe" is
  // on 4. A header without rows is a valid file and empties the map, whereas a file with no bytes
  // is refused.
  const std::vector<Case> cases{
      {"BOM, semicolons and decimal commas",
       "\xEF\xBB\xBF" "address;name;scale;offset\r\n0;temp;0,1;-2,5\r\n1;hum;;\r\n", "CSV imported",
       "2 registers from in.csv (unsaved)", 2},
      {"header only", "address,name\n", "CSV imported", "0 registers from in.csv (unsaved)", 0},
      {"bad writable with its line", "address,name,writable\n0,a,yes\n\n1,b,maybe\n", "Could not import the CSV",
       "line 4, column writable: \"maybe\" is not true/false", 2},
      {"missing column", "name,label\na,b\n", "Could not import the CSV", "missing column \"address\"", 2},
      {"empty", "", "Could not import the CSV", "empty CSV", 2},
      {"unterminated quote", "address,name\n0,\"a\n", "Could not import the CSV", "line 2: unterminated quote", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    korv_test::TempDir dir;
    korv_test::write_file(dir / "in.csv", c.bytes);
    auto state = editor();
    // A copy and not a reference, so that the comparison after a refused import shows any register
    // that was changed before the error was met.
    const auto before = *state.map;
    NoticeSlot notice;
    import_map_csv_file(notice, state, dir / "in.csv");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, c.title);
    EXPECT_EQ(notice->detail, c.detail);
    EXPECT_EQ(state.map->registers.size(), c.registers);
    if (c.title == "CSV imported") {
      EXPECT_TRUE(state.dirty);
      EXPECT_EQ(state.change_counter, 1u);
      EXPECT_FALSE(state.selected);
    } else {
      EXPECT_EQ(*state.map, before);
      EXPECT_FALSE(state.dirty);
      EXPECT_EQ(state.change_counter, 0u);
    }
  }
}

TEST(MapCsvFile, DecimalCommaScaleIsRead) {
  korv_test::TempDir dir;
  // The signs choose the form of the scale: ÷10 is stored as a divisor and ×0,5 as a multiplier.
  // They are kept apart and not turned into one factor.
  korv_test::write_file(dir / "in.csv", "address;name;scale\n0;temp;÷10\n1;flow;×0,5\n");
  auto state = editor();
  NoticeSlot notice;
  import_map_csv_file(notice, state, dir / "in.csv");
  ASSERT_EQ(state.map->registers.size(), 2u);
  EXPECT_EQ(state.map->registers[0].scale, Scale::div(10));
  EXPECT_EQ(state.map->registers[1].scale, Scale::mul(0.5));
}

TEST(MapCsvFile, MissingFileInFixedAndChosenModes) {
  korv_test::TempDir dir;
  auto state = editor();
  NoticeSlot notice;
  // The extra directory argument selects the fixed mode, where a missing file is answered with the
  // place to put it. Without it the user chose the path, so the same absence is reported as a
  // failed import.
  import_map_csv_file(notice, state, dir / "pumps.csv", dir.path());
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "No CSV to import");
  EXPECT_EQ(notice->detail, "Put pumps.csv in " + dir.path().string());
  import_map_csv_file(notice, state, dir / "pumps.csv");
  EXPECT_EQ(notice->title, "Could not import the CSV");
  EXPECT_FALSE(notice->detail.empty());
  EXPECT_FALSE(state.dirty);
}

TEST(MapCsvFile, ExportThenImportRoundTripsAndPythonReadsIt) {
  korv_test::TempDir dir;
  auto state = editor();
  NoticeSlot notice;
  export_map_csv_file(notice, state, dir / "out.csv");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Map exported");
  EXPECT_EQ(notice->detail, display_path(dir / "out.csv") + " · 2 rows");
  EXPECT_FALSE(state.dirty);  // exporting is not saving

  const auto bytes = korv_test::read_file(dir / "out.csv");
  EXPECT_TRUE(bytes.starts_with(std::string(map_csv_header()) + "\r\n"));
  // Python's assert demands three line ends, for the header and two rows, each of them CRLF.
  // newline='' hands the line ends to the csv module untouched. Column 2 is the label, which must
  // lose its quoting, and column 12 is the sentinel list, joined by a semicolon. A failed assert
  // gives a non-zero exit code, with its reason in py.err.
  const auto py = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import csv,sys\n"
       "raw=open(sys.argv[1],'rb').read()\n"
       "assert raw.count(b'\\r\\n')==raw.count(b'\\n')==3, raw\n"
       "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
       "print(len(rows), set(len(r) for r in rows), rows[1][2], rows[2][12])\n",
       (dir / "out.csv").string()});
  EXPECT_EQ(py.status.code, 0) << py.err;
  EXPECT_EQ(py.out, "3 {13} Room, north; \"A\" -1;32767\n");

  // The registers are cleared before the import, so those compared at the end can have come only
  // from the file.
  auto back = editor();
  back.map->registers.clear();
  import_map_csv_file(notice, back, dir / "out.csv");
  EXPECT_EQ(notice->title, "CSV imported");
  EXPECT_EQ(back.map->registers, state.map->registers);
}

TEST(MapCsvFile, FailedExportSaysSoAndWithoutAMapNothingIsWritten) {
  korv_test::TempDir dir;
  auto state = editor();
  NoticeSlot notice;
  // The last argument replaces the function that writes the file, so a full disk can be played
  // through without one. The notice must carry the message of the very error code it returns.
  export_map_csv_file(notice, state, dir / "out.csv", [](const std::filesystem::path&, std::string_view) {
    return std::expected<void, std::error_code>(std::unexpected(std::make_error_code(std::errc::no_space_on_device)));
  });
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Could not export");
  EXPECT_EQ(notice->detail, std::make_error_code(std::errc::no_space_on_device).message());

  MapEditorState empty;
  // A fresh slot, because the first still holds the failure notice. Without a map, neither a
  // notice nor a file may appear.
  NoticeSlot none;
  export_map_csv_file(none, empty, dir / "never.csv");
  EXPECT_FALSE(none);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.csv"));
}

}  // namespace
}  // namespace mb::ui
