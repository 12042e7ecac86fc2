// The scan tab in the program under Xvfb against pymodbus: a unit-ID scan from 1 to 8 sends one
// FC03 read of holding 0 to each unit in ascending order with no poll in between, lists unit 1
// as configured and guesses the bench map for unit 5, whose "Add as device" saves "Unit 5"; the
// address probe finds unit 1's holding registers 0 to 47 by narrowing the refused block 40–49,
// and its coils, discrete inputs and input registers, tables shorter than a block,
// and "Add to map" writes every address the map lacks, which the next poll reads. A device's
// map is changed later from its explorer menu and from the Devices view, the list offering a
// map copied into the folder while the program runs, and the engine polls by the new map.
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bench_plc_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;
namespace probe = mb::engine::probe;

// Whether pm_server's log comes to hold, after its first `from` requests, an FC03 read of unit 1
// that covers holding register `address`.
bool holding_read_since(const fs::path& log, std::size_t from, int address) {
  return korv_test::wait_until(
      [&] {
        const auto now = probe::read_pm_log(log);
        for (std::size_t i = from; i < now.size(); ++i) {
          const auto& r = now[i];
          if (r.fc == 3 && r.unit == 1 && r.address <= address && r.address + r.count > address) return true;
        }
        return false;
      },
      60s);
}

TEST(GuiMbScan, UnitIdScanGuessesAndAddsADevice) {
  mb::ui::test::BenchPlc b("gui-mb-scan");
  b.start({});
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  const fs::path& log = b.log;
  const auto modbus = gui.config_dir() / "modbus";
  const std::string* window = &b.window;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Scan Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("No scan yet", 60s)) << read_file(gui.ui_trace_file());

  // to 8, timeout 1000 (a loaded machine's pymodbus can take longer than 50 ms to answer, and a
  // unit that does not answer in time is not listed): the field right of each caption.
  for (const auto& [caption, value] : {std::pair{"to", "8"}, std::pair{"timeout", "1000"}}) {
    const auto field = gui.wait_for_text(caption, 60s);
    ASSERT_TRUE(field) << caption << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::type_over(gui, *window, *field, value, 40)) << caption << read_file(gui.ui_trace_file());
  }
  ASSERT_TRUE(gui.wait_for_text("8 × 1000 ms ≈ 8.0 s", 60s)) << read_file(gui.ui_trace_file());
  const auto start_at = probe::read_pm_log(log).size();
  ASSERT_TRUE(gui.click_text(*window, "Start")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("bench-plc.mbmap.json?", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("0x00D7 = 21.5 at ×0.1, like temp_room", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Bench controller · configured", 60s));
  EXPECT_TRUE(gui.wait_for_text("Open", 60s));

  // The scan's requests: FC03 of holding 0 × 1 to units 1 to 8, ascending, nothing between.
  // The peer's log is written apart from what the program shows: read until it holds eight.
  struct Request {
    int unit, fc, address, count;
  };
  std::vector<Request> scan;
  korv_test::wait_until(
      [&] {
        const auto requests = probe::read_pm_log(log);
        scan.clear();
        for (std::size_t i = start_at; i < requests.size() && scan.size() < 8; ++i) {
          const auto& r = requests[i];
          if (scan.empty() && !(r.unit == 1 && r.fc == 3 && r.address == 0 && r.count == 1)) continue;
          scan.push_back({r.unit, r.fc, r.address, r.count});
        }
        return scan.size() == 8;
      },
      60s);
  std::vector<int> units;
  for (const auto& r : scan) {
    EXPECT_EQ(r.fc, 3);
    EXPECT_EQ(r.address, 0);
    EXPECT_EQ(r.count, 1);
    units.push_back(r.unit);
  }
  EXPECT_EQ(units, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  ASSERT_TRUE(gui.click_text(*window, "Add as device")) << read_file(gui.ui_trace_file());
  bool added = korv_test::wait_until(
      [&] {
        const auto j = nlohmann::json::parse(read_file(modbus / "connections.json"), nullptr, false);
        if (j.is_discarded() || !j.is_array() || j.empty()) return false;
        for (const auto& d : j[0]["devices"]) {
          if (d.value("unit", 0) == 5 && d.value("name", "") == "Unit 5" && d.value("map_file", "") == "bench-plc.mbmap.json") {
            return true;
          }
        }
        return false;
      },
      60s);
  EXPECT_TRUE(added) << read_file(modbus / "connections.json");
  gui.screenshot(*window, "gui_mb_scan");
  gui.program().stop(10s);
}

TEST(GuiMbScan, ProbeNarrowsTheEdgeAndAddsToTheMap) {
  mb::ui::test::BenchPlc b("gui-mb-probe");
  b.start({});
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, b.window, "Scan Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "Address ranges", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("No probe yet", 60s)) << read_file(gui.ui_trace_file());
  // The step field starts at 10.
  ASSERT_TRUE(gui.wait_for_text("10", 60s, "field")) << read_file(gui.ui_trace_file());
  const auto probe_from = probe::read_pm_log(b.log).size();
  ASSERT_TRUE(gui.click_text(b.window, "Probe")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("0\u201347", 60s)) << read_file(gui.ui_trace_file());

  // The block 40–49 was refused and narrowed from 40 upward to the edge: 47 answers, 48 not.
  // The peer's log is written apart from what the program shows: read until it holds them.
  bool block = false, edge = false, past = false;
  korv_test::wait_until(
      [&] {
        const auto requests = probe::read_pm_log(b.log);
        for (std::size_t i = probe_from; i < requests.size(); ++i) {
          const auto& r = requests[i];
          if (r.fc != 3 || r.unit != 1) continue;
          block = block || (r.address == 40 && r.count == 10);
          edge = edge || (r.address == 47 && r.count == 1);
          past = past || (r.address == 48 && r.count == 1);
        }
        return block && edge && past;
      },
      60s);
  EXPECT_TRUE(block);
  EXPECT_TRUE(edge);
  EXPECT_TRUE(past);
  // Tables shorter than a block are found too, each refused block read address by address:
  // coils 0-7, discrete inputs 0-3 and input registers 0-3, none "nothing answers".
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        std::size_t four = 0;
        bool eight = false, nothing = false;
        for (const auto& t : gui.trace()) {
          four += t.text == "0\u20133";
          eight = eight || t.text == "0\u20137";
          nothing = nothing || t.text.find("nothing answers") != std::string::npos;
        }
        return four >= 2 && eight && !nothing;
      },
      60s))
      << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(b.window, "Add to map")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Added 37 registers to the map", 60s)) << read_file(gui.ui_trace_file());
  const auto added_at = probe::read_pm_log(b.log).size();

  // Python's json reads the map: a reg_N for every holding address the map lacked, in order.
  const auto map_file = gui.config_dir() / "modbus" / "maps" / "bench-plc.mbmap.json";
  const std::string script =
      "import json, sys\n"
      "m = json.load(open(sys.argv[1]))\n"
      "rank = {'coil': 0, 'discrete': 1, 'input': 2, 'holding': 3}\n"
      "keys = [(rank[r.get('kind', 'holding')], r['address']) for r in m['registers']]\n"
      "print('sorted' if keys == sorted(keys) else 'unsorted')\n"
      "print(' '.join(r['name'] for r in m['registers'] if r.get('kind', 'holding') == 'holding'))\n";
  std::string out, order, names;
  korv_test::wait_until(
      [&] {
        out = korv_test::run_capture({"/usr/bin/python3", "-c", script, map_file.string()}).out;
        std::istringstream lines(out);
        std::getline(lines, order);
        std::getline(lines, names);
        return (" " + names + " ").find(" reg_47 ") != std::string::npos;
      },
      60s);
  EXPECT_EQ(order, "sorted") << out;
  const std::set<int> covered{0, 1, 2, 10, 11, 12, 13, 14, 15, 20, 30};
  for (int a = 0; a <= 47; ++a) {
    if (covered.contains(a)) continue;
    EXPECT_NE((" " + names + " ").find(" reg_" + std::to_string(a) + " "), std::string::npos) << a << ": " << names;
  }

  // The engine reloads the map: the next poll reads address 47.
  EXPECT_TRUE(holding_read_since(b.log, added_at, 47));
  gui.screenshot(b.window, "gui_mb_scan_probe");
  gui.program().stop(10s);
}

// The map shown by the dialog's field: the text of that name nearest under "Register map".
std::optional<korv_test::TraceText> map_field(const korv_test::GuiSession& gui, std::string_view file) {
  std::optional<korv_test::TraceText> label, best;
  for (const auto& t : gui.trace())
    if (t.text == "Register map") label = t;
  if (!label) return std::nullopt;
  for (const auto& t : gui.trace()) {
    // The open list shows the same names as its rows; only the field's own text counts.
    if (t.text != file || t.y <= label->y || t.role == "menu-item") continue;
    if (!best || t.y < best->y) best = t;
  }
  return best;
}

// The unit's map file in connections.json, empty while it cannot be read.
std::string saved_map_of_unit_1(const fs::path& modbus) {
  const auto j = nlohmann::json::parse(read_file(modbus / "connections.json"), nullptr, false);
  if (j.is_discarded() || !j.is_array() || j.empty()) return {};
  for (const auto& d : j[0]["devices"])
    if (d.value("unit", 0) == 1) return d.value("map_file", "");
  return {};
}

TEST(GuiMbScan, ADevicesMapIsChangedFromItsMenuAndTheDevicesView) {
  mb::ui::test::BenchPlc b("gui-mb-change-map");
  b.start({});
  if (HasFatalFailure()) return;
  auto& gui = b.gui;
  const auto modbus = gui.config_dir() / "modbus";
  // Copied in while the program runs: holding 40 only, which the bench map does not read.
  korv_test::write_file(modbus / "maps" / "late-meter.mbmap.json",
                        R"({"schema": 1, "title": "Late meter", "registers": [)"
                        R"({"address": 40, "name": "late_total", "label": "Late total", "type": "uint16"}]})");

  // The Devices view of the connection: its unit panel's button.
  ASSERT_TRUE(gui.click_text(b.window, "Bench PLC", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "Change map\u2026", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Register map", 60s)) << read_file(gui.ui_trace_file());
  const auto field = map_field(gui, "bench-plc.mbmap.json");
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(b.window, *field)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "late-meter.mbmap.json", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return map_field(gui, "late-meter.mbmap.json").has_value(); }, 60s))
      << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  const auto changed_at = probe::read_pm_log(b.log).size();
  ASSERT_TRUE(gui.click_text(b.window, "Use map", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("unit 1 reads late-meter.mbmap.json", 60s))
      << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return saved_map_of_unit_1(modbus) == "late-meter.mbmap.json"; }, 60s))
      << read_file(modbus / "connections.json");
  // The engine polls by the new map: holding 40 is read.
  EXPECT_TRUE(holding_read_since(b.log, changed_at, 40));

  // Back to the bench map from the explorer's device row, by its menu.
  const auto row = gui.wait_for_text("Bench controller", 60s, "tree-row");
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(b.window, *row, 0, 0, 60s, 3)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("unit 1 \u00B7 Bench controller", 60s)) << read_file(gui.ui_trace_file());
  // The menu's entries can be drawn a frame after its heading.
  std::optional<korv_test::TraceText> entry;
  korv_test::wait_until([&] {
    for (const auto& t : gui.trace())
      if (t.text == "Change map\u2026" && t.x < row->x + 400) entry = t;
    return entry.has_value();
  }, 60s);
  ASSERT_TRUE(entry) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(b.window, *entry)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Register map", 60s)) << read_file(gui.ui_trace_file());
  const auto late = map_field(gui, "late-meter.mbmap.json");
  ASSERT_TRUE(late) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(b.window, *late)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(b.window, "bench-plc.mbmap.json", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return map_field(gui, "bench-plc.mbmap.json").has_value(); }, 60s))
      << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  ASSERT_TRUE(gui.click_text(b.window, "Use map", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return saved_map_of_unit_1(modbus) == "bench-plc.mbmap.json"; }, 60s))
      << read_file(modbus / "connections.json");
  EXPECT_TRUE(gui.wait_for_text("unit 1 reads bench-plc.mbmap.json", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(b.window, "gui_mb_change_map");
  gui.program().stop(10s);
}

}  // namespace
