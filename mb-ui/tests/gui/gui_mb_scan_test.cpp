// The scan tab in the program under Xvfb against pymodbus: a unit-ID scan from 1 to 8 sends one
// FC03 read of holding 0 to each unit in ascending order with no poll in between, lists unit 1
// as configured and guesses the bench map for unit 5, whose "Add as device" saves "Unit 5".
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_probe.hpp"
#include "gui_app.hpp"
#include "pm_log.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;
namespace probe = mb::engine::probe;

const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

TEST(GuiMbScan, UnitIdScanGuessesAndAddsADevice) {
  korv_test::TempDir dir("gui-mb-scan");
  const fs::path log = dir.path() / "pm.log";
  auto server = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                                   fixtures + "/bench-plc.seed.json", "--log", log.string(), "tcp", "127.0.0.1:0"},
                                  dir.path(), "pm");
  ASSERT_TRUE(server);
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  korv_test::write_file(modbus / "connections.json",
                        R"([{"id":"bench","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                        R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
                            std::to_string(server->port()) + R"(},"timeout_ms":500,"interval_ms":1000,)"
                            R"("devices":[{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"}]}])");
  gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 30s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Scan Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("No scan yet", 20s)) << read_file(gui.ui_trace_file());

  // to 8, timeout 50.
  for (const auto& [caption, value] : {std::pair{"to", "8"}, std::pair{"timeout", "50"}}) {
    const auto field = gui.wait_for_text(caption, 5s);
    ASSERT_TRUE(field) << caption << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_at(*window, field->centre_x() + 40, field->centre_y()));
    std::this_thread::sleep_for(300ms);
    korv_test::window_keys(gui, *window, {"key", "ctrl+a"});
    korv_test::window_keys(gui, *window, {"type", "--delay", "40", value});
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(gui.wait_for_text("8 × 50 ms ≈ 0.4 s", 5s)) << read_file(gui.ui_trace_file());
  const auto start_at = probe::read_pm_log(log).size();
  ASSERT_TRUE(gui.click_text(*window, "Start")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("bench-plc.mbmap.json?", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("0x00D7 = 21.5 at ×0.1, like temp_room", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Bench controller · configured", 5s));
  EXPECT_TRUE(gui.wait_for_text("Open", 5s));

  // The scan's requests: FC03 of holding 0 × 1 to units 1 to 8, ascending, nothing between.
  const auto requests = probe::read_pm_log(log);
  std::vector<int> units;
  bool in_scan = false;
  for (std::size_t i = start_at; i < requests.size(); ++i) {
    const auto& r = requests[i];
    if (!in_scan && !(r.unit == 1 && r.fc == 3 && r.address == 0 && r.count == 1)) continue;
    in_scan = true;
    if (units.size() == 8) break;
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
      10s);
  EXPECT_TRUE(added) << read_file(modbus / "connections.json");
  gui.screenshot(*window, "gui_mb_scan");
  gui.program().stop(10s);
}

}  // namespace
