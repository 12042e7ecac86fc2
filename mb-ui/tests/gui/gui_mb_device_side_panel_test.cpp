// The device page's register inspector in the program under Xvfb against pymodbus: its left
// edge dragged through the real pointer widens it, the width is saved in the Modbus settings,
// and a double-click on the edge gives the shared default back. A register made writable in
// the map file by another program loses its read-only notice without a restart. A 64-bit value
// cut in the grid and in the inspector's byte-order table reads whole under the pointer.
#include <cmath>

#include "mb_device_gui.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;

// The inspector's title, once it stands still.
std::optional<korv_test::TraceText> inspector_title(const korv_test::GuiSession& gui) {
  return gui.wait_for_settled_text("Register", 60s);
}

// Runs xdotool on the window, then waits until the program has drawn the frames after it.
bool pointer(const korv_test::GuiSession& gui, const std::string& window, std::vector<std::string> args) {
  const auto mark = gui.frame_mark();
  std::vector<std::string> argv{"xdotool"};
  for (auto& a : args) argv.push_back(a == "%w" ? window : std::move(a));
  if (gui.run(argv).status.code != 0) return false;
  return gui.wait_for_frame_after(mark, 60s);
}

std::string saved_settings(const korv_test::GuiSession& gui) {
  const auto path = gui.config_dir() / "modbus" / "settings.json";
  return fs::exists(path) ? read_file(path) : std::string();
}

// The bench device's page, opened from the palette against pymodbus, once its values show.
void open_bench_page(const Bench& bench, korv_test::GuiSession& gui, std::optional<std::string>& window) {
  write_config(gui, bench.port, 1000, false);
  auto opened = korv_test::open_korvel(gui, {}, "Bench PLC", 30s);
  ASSERT_TRUE(opened) << opened.error();
  window = *opened;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("00D7", 60s)) << read_file(gui.ui_trace_file());
}

TEST(GuiMbDeviceSidePanel, TheEdgeDraggedWidensThePanelAndTheWidthIsSaved) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  std::optional<std::string> window;
  open_bench_page(bench, gui, window);
  if (HasFatalFailure()) return;
  const auto title = inspector_title(gui);
  ASSERT_TRUE(title) << read_file(gui.ui_trace_file());

  // The panel's left edge is 12 pt left of its title; the pointer over it shows the hint.
  const int edge = static_cast<int>(std::lround(title->x - 12));
  const int y = title->centre_y() + 200;
  ASSERT_TRUE(pointer(gui, *window, {"mousemove", "--window", "%w", std::to_string(edge), std::to_string(y)}));
  ASSERT_TRUE(gui.wait_for_text("Drag to resize - double-click to reset", 60s)) << read_file(gui.ui_trace_file());

  // Pressed there and moved 100 pt to the left in steps, each drawn before the next.
  ASSERT_TRUE(pointer(gui, *window, {"mousedown", "1"}));
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(pointer(gui, *window, {"mousemove", "--window", "%w", std::to_string(edge - 25 * step), std::to_string(y)}));
  }
  ASSERT_TRUE(pointer(gui, *window, {"mouseup", "1"}));
  std::optional<korv_test::TraceText> wider;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        wider = gui.wait_for_text("Register", 5s);
        return wider && std::abs(wider->x - (title->x - 100)) <= 1.5;
      },
      60s))
      << "title at " << (wider ? wider->x : -1) << ", was " << title->x;
  EXPECT_TRUE(korv_test::wait_until([&] { return saved_settings(gui).find("\"inspector_width\": 480") != std::string::npos; }, 60s))
      << saved_settings(gui);

  // A double-click on the edge, now 100 pt further left, resets the shared width.
  ASSERT_TRUE(pointer(gui, *window, {"mousemove", "--window", "%w", std::to_string(edge - 100), std::to_string(y)}));
  ASSERT_TRUE(gui.wait_for_text("Drag to resize - double-click to reset", 60s)) << read_file(gui.ui_trace_file());
  // On a loaded machine the program may draw the two clicks too far apart to take them for a
  // double-click; a lone click on the edge changes nothing, so the pair is sent again.
  std::optional<korv_test::TraceText> back;
  const auto reset = [&] {
    back = gui.wait_for_text("Register", 5s);
    return back && std::abs(back->x - title->x) <= 1.5;
  };
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        if (!pointer(gui, *window, {"click", "--repeat", "2", "--delay", "80", "1"})) return false;
        return korv_test::wait_until(reset, 5s);
      },
      120s))
      << "title at " << (back ? back->x : -1);
  EXPECT_TRUE(korv_test::wait_until([&] { return saved_settings(gui).find("\"inspector_width\": 380") != std::string::npos; }, 60s))
      << saved_settings(gui);
  gui.screenshot(*window, "gui_mb_device_side_panel");
}

// The map file rewritten in place (the folder's time does not move) with flow made writable:
// the page reads the file again: its read-only notice gives way to the write section.
TEST(GuiMbDeviceSidePanel, AnOutsideEditToTheMapReachesThePage) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  std::optional<std::string> window;
  open_bench_page(bench, gui, window);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(gui.click_text(*window, "flow")) << read_file(gui.ui_trace_file());
  const std::string notice = "Read-only in bench-plc.mbmap.json: set Access to rw to write";
  const auto shown = gui.wait_for_text(notice, 60s);
  ASSERT_TRUE(shown) << read_file(gui.ui_trace_file());

  const auto map = gui.config_dir() / "modbus" / "maps" / "bench-plc.mbmap.json";
  const std::string script = "import json\np = '" + map.string() + "'\nm = json.load(open(p, encoding='utf-8'))\n"
                             "for r in m['registers']:\n    if r['name'] == 'flow': r['writable'] = True\n"
                             "open(p, 'w', encoding='utf-8').write(json.dumps(m))\n";
  ASSERT_EQ(korv_test::run_capture({"/usr/bin/python3", "-c", script}).status.code, 0);
  EXPECT_TRUE(gui.wait_for_text_gone(notice, 60s)) << read_file(gui.ui_trace_file());
  // flow is still the register shown, now with its write section where the notice stood.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text == "Write" && std::abs(t.centre_y() - shown->centre_y()) <= 40) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

// A uint64 at 40–43 holding its largest value: the grid's raw and value cells and the byte-order
// table's cells cut it; resting the pointer on each shows the whole number in the kit's tooltip.
TEST(GuiMbDeviceSidePanel, ACutSixtyFourBitValueReadsWholeUnderThePointer) {
  korv_test::TempDir dir("gui-mb-cut");
  const auto seed = dir.path() / "seed.json";
  std::string words = "215, 16672";
  for (int a = 2; a < 40; ++a) words += ", 0";
  words += ", 65535, 65535, 65535, 65535";
  korv_test::write_file(seed, R"({"1": {"hr": [)" + words + R"(], "co": [1, 0, 1, 0, 0, 0, 0, 1], "di": [1, 0, 0, 1], "ir": [101, 102, 103, 104]}})");
  const auto server = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed", seed.string(), "tcp",
                                         "127.0.0.1:0"},
                                        dir.path(), "pm");
  ASSERT_TRUE(server);
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, server->port(), 1000, false);
  // The bench map less its holdings past 1, with the counter added.
  const auto map = gui.config_dir() / "modbus" / "maps" / "bench-plc.mbmap.json";
  const std::string script = "import json\np = '" + map.string() + "'\nm = json.load(open(p, encoding='utf-8'))\n"
                             "m['registers'] = [r for r in m['registers'] if r.get('kind', 'holding') != 'holding' or r['address'] < 2]\n"
                             "m['registers'].append({'address': 40, 'name': 'energy', 'type': 'uint64', 'unit': 'Wh'})\n"
                             "open(p, 'w', encoding='utf-8').write(json.dumps(m))\n";
  ASSERT_EQ(korv_test::run_capture({"/usr/bin/python3", "-c", script}).status.code, 0);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 30s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench")) << read_file(gui.ui_trace_file());

  const std::string grouped = "18,446,744,073,709,551,615", plain = "18446744073709551615";
  // Rests the pointer on `cut` and waits for `whole` in a text that is not one of the page's own.
  const auto reads_whole = [&](const korv_test::TraceText& cut, const std::string& whole) {
    if (!pointer(gui, *window, {"mousemove", "--window", "%w", std::to_string(cut.centre_x()), std::to_string(cut.centre_y())}))
      return false;
    return korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.text == whole && t.role != "cell" && std::abs(t.centre_y() - cut.centre_y()) > 4) return true;
          return false;
        },
        60s);
  };
  const auto cell = [&](std::string_view start) {
    return wait_for_prefix(gui, start, 60s);
  };
  const auto value = cell("18,446,744");
  ASSERT_TRUE(value) << read_file(gui.ui_trace_file());
  ASSERT_NE(value->text, grouped);
  EXPECT_TRUE(reads_whole(*value, grouped)) << read_file(gui.ui_trace_file());
  const auto raw = cell("1844674");
  ASSERT_TRUE(raw) << read_file(gui.ui_trace_file());
  ASSERT_NE(raw->text, plain);
  EXPECT_TRUE(reads_whole(*raw, plain)) << read_file(gui.ui_trace_file());

  // The inspector of the row: its byte-order rows cut the same number.
  ASSERT_TRUE(gui.click_text(*window, "energy")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("40\u201343 \u00B7 energy", 60s)) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> order_value;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role != "cell" && t.text.starts_with("1844674") && t.text != plain) order_value = t;
        return order_value.has_value();
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(reads_whole(*order_value, plain)) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
