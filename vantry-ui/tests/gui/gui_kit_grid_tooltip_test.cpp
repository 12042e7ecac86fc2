// The kit's grid in the program under Xvfb, on a Modbus device page against pymodbus: a 64-bit
// counter's value and raw decimal do not fit their cells and end in "…"; the pointer resting on
// such a cell shows its whole text in the tooltip, and leaving the cell takes the tooltip away.
#include <gtest/gtest.h>

#include <string>

#include "korv_test/gui_app.hpp"
#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace probe = mb::engine::probe;
using korv_test::read_file;

constexpr std::string_view whole_value = "18,446,744,073,709,551,615";
constexpr std::string_view whole_raw = "18446744073709551615";

// The first traced text of the grid's cells that starts with `prefix` and was cut.
std::optional<korv_test::TraceText> cut_cell(const korv_test::GuiSession& gui, std::string_view prefix) {
  for (const auto& t : gui.trace()) {
    if (t.role == "cell" && t.text.starts_with(prefix) && t.text.ends_with("\xE2\x80\xA6")) return t;
  }
  return std::nullopt;
}

std::optional<korv_test::TraceText> wait_for_cut_cell(const korv_test::GuiSession& gui, std::string_view prefix) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until([&] { return (found = cut_cell(gui, prefix)).has_value(); }, 60s);
  return found;
}

bool rest_pointer_on(const korv_test::GuiSession& gui, const std::string& window, const korv_test::TraceText& t) {
  return gui.run({"xdotool", "mousemove", "--window", window, std::to_string(t.centre_x()), std::to_string(t.centre_y())})
             .status.code == 0;
}

TEST(GuiKitGrid, ACutCellShowsItsWholeTextInTheTooltipWhileThePointerRestsOnIt) {
  korv_test::TempDir dir{"gui-kit-grid"};
  // Four registers of all ones: the largest unsigned 64-bit number, then a small one that fits.
  korv_test::write_file(dir.path() / "seed.json", R"({"1": {"hr": [65535, 65535, 65535, 65535, 215, 0, 0, 0]}})");
  auto peer = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                                 (dir.path() / "seed.json").string(), "tcp", "127.0.0.1:0"},
                                dir.path(), "pm");
  ASSERT_TRUE(peer);

  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  korv_test::write_file(modbus / "maps" / "counter.mbmap.json",
                        R"({"schema": 1, "title": "Counter", "address_base": 0, "registers": [)"
                        R"({"address": 0, "name": "energy_total", "label": "Energy", "type": "uint64"},)"
                        R"({"address": 4, "name": "temp_room", "label": "Room", "type": "int16"}]})");
  korv_test::write_file(modbus / "connections.json",
                        R"([{"id":"bench-plc","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                        R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
                            std::to_string(peer->port()) +
                            R"(},"timeout_ms":300,"interval_ms":1000,)"
                            R"("devices":[{"unit":1,"name":"Bench controller","map_file":"counter.mbmap.json"}]}])");
  gui.write_settings(R"({"window": [1440, 900]})");
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench")) << read_file(gui.ui_trace_file());

  const auto value = wait_for_cut_cell(gui, "18,446,744,073,709");
  ASSERT_TRUE(value) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::find_trace_text(gui.trace(), whole_value), nullptr) << "no tooltip before the pointer comes";

  ASSERT_TRUE(rest_pointer_on(gui, *window, *value));
  const auto tip = gui.wait_for_text(whole_value, 60s);
  ASSERT_TRUE(tip) << read_file(gui.ui_trace_file());
  EXPECT_GT(tip->y, value->y) << "below the cell";
  gui.screenshot(*window, "gui_kit_grid_tooltip");

  // Another cut cell of the row shows its own whole text; the first tooltip goes.
  const auto raw = wait_for_cut_cell(gui, "1844674407");
  ASSERT_TRUE(raw) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(rest_pointer_on(gui, *window, *raw));
  EXPECT_TRUE(gui.wait_for_text(whole_raw, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone(whole_value)) << read_file(gui.ui_trace_file());

  // Over a cell whose text fits, no tooltip stays.
  const auto fits = gui.wait_for_text("temp_room", 60s, "cell");
  ASSERT_TRUE(fits) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(rest_pointer_on(gui, *window, *fits));
  EXPECT_TRUE(gui.wait_for_text_gone(whole_raw)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.program().running());
  gui.program().stop(10s);
}

}  // namespace
