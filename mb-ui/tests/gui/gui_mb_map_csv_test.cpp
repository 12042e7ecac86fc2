// The map's CSV exchange in the program under Xvfb, through the file dialog (a zenity stub):
// Export CSV writes the register list with the fixed header, one row per register and CRLF
// ends, as Python's csv reads it; a semicolon file with decimal commas written by Python's csv
// imports all or nothing and Save keeps its scales; a cell that is not true/false refuses the
// whole file and leaves the map as it was.
#include <gtest/gtest.h>

#include "mb_map_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using mb_map_gui::MapSession;
namespace fs = std::filesystem;

// Writes rows with Python's csv, ';' between cells.
void write_semicolon_csv(const fs::path& path, const std::string& rows) {
  const std::string script = "import csv\nrows = " + rows + "\nwith open('" + path.string() +
                             "', 'w', newline='', encoding='utf-8') as f:\n    csv.writer(f, delimiter=';').writerows(rows)\n";
  ASSERT_EQ(korv_test::run_capture({"/usr/bin/python3", "-c", script}).status.code, 0);
}

TEST(GuiMbMapCsv, ExportThenImport) {
  MapSession s;
  s.prepare(false);
  if (HasFatalFailure()) return;
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;

  const fs::path exported = gui.root() / "bench-export.csv";
  korv_test::write_file(s.answer, exported.string() + "\n");
  ASSERT_TRUE(gui.click_text(s.window, "Export CSV", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Map exported", 60s)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  const std::string text = read_file(exported);
  EXPECT_TRUE(text.starts_with("address,name,label,kind,type,order,scale,offset,unit,writable,min,max,sentinel\r\n"));
  const auto registers = MapSession::python("import json\nprint(len(json.load(open('" + s.map.string() +
                                            "', encoding='utf-8'))['registers']))");
  const auto rows = MapSession::python(
      "import csv\nrows = list(csv.reader(open('" + exported.string() +
      "', newline='', encoding='utf-8')))\nprint(len(rows) - 1, set(len(r) for r in rows))");
  EXPECT_EQ(rows, registers + " {13}");
  EXPECT_EQ(korv_test::count_of(text, "\r\n"), korv_test::count_of(text, "\n"));

  // A semicolon file with decimal commas replaces the register list (unsaved until Save).
  const fs::path incoming = gui.root() / "incoming.csv";
  write_semicolon_csv(incoming, "[['address', 'name', 'type', 'scale', 'unit', 'writable'],"
                                " ['0', 'temp', 'int16', '\u00D70,1', 'degC', 'false'],"
                                " ['20', 'setpoint', 'int16', '\u00F710', 'degC', 'true'],"
                                " ['30', 'level', 'uint16', '\u00D70,25', '%', 'false']]");
  if (HasFatalFailure()) return;
  korv_test::write_file(s.answer, incoming.string() + "\n");
  ASSERT_TRUE(gui.click_text(s.window, "Import CSV", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("CSV imported", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("3 registers from incoming.csv (unsaved)", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, s.window, {"key", "ctrl+s"}));
  ASSERT_TRUE(gui.wait_for_text("Map saved", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(MapSession::python("import json\nm = json.load(open('" + s.map.string() +
                               "', encoding='utf-8'))\nprint([(r['name'], r.get('scale')) for r in m['registers']])"),
            "[('temp', {'mul': 0.1}), ('setpoint', {'div': 10.0}), ('level', {'mul': 0.25})]");

  // "maybe" under writable refuses the whole file.
  const auto before = read_file(s.map);
  const fs::path bad = gui.root() / "bad.csv";
  korv_test::write_file(bad, "address,name,writable\r\n0,a,maybe\r\n");
  korv_test::write_file(s.answer, bad.string() + "\n");
  ASSERT_TRUE(gui.click_text(s.window, "Import CSV", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Could not import the CSV", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("line 2, column writable: \"maybe\" is not true/false", 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("setpoint", 60s));
  // A write of the refused file would follow its notice within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return read_file(s.map) != before; }, 2s));
  EXPECT_EQ(read_file(s.map), before);
  gui.screenshot(s.window, "gui_mb_map_csv");
  gui.program().stop(10s);
}

}  // namespace
