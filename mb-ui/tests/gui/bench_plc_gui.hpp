#pragma once
// The bench PLC under Xvfb: pm_server on loopback with the bench seed and a request log, the
// saved connection "Bench PLC" on it with the bench map, and the program opened on it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/pm_log.hpp"

namespace mb::ui::test {

namespace probe = mb::engine::probe;

struct BenchPlc {
  korv_test::TempDir dir;
  std::filesystem::path log = dir.path() / "pm.log";
  std::optional<probe::Peer> server;
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::string window;
  std::uint32_t interval_ms = 1000;  // the connection's poll interval
  std::string window_size = "[1800, 1000]";

  explicit BenchPlc(const std::string& name) : dir(name) {}

  static std::string fixtures() { return std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures"; }
  // The device's registers and the map the connection names; a test may point them at its own.
  std::string seed_file = fixtures() + "/bench-plc.seed.json";
  std::string map_file = fixtures() + "/bench-plc.mbmap.json";

  // `profile_extra` goes into the connection's JSON object, e.g. R"("live_plant":true,)".
  void start(const korv_test::Environment& env, std::string_view profile_extra = {}) {
    namespace fs = std::filesystem;
    server = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                                seed_file, "--log", log.string(), "tcp", "127.0.0.1:0"},
                               dir.path(), "pm");
    ASSERT_TRUE(server);
    const auto modbus = gui.config_dir() / "modbus";
    fs::create_directories(modbus / "maps");
    fs::copy_file(map_file, modbus / "maps" / "bench-plc.mbmap.json");
    korv_test::write_file(modbus / "connections.json",
                          R"([{"id":"bench","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                          R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
                              std::to_string(server->port()) + R"(},"timeout_ms":500,"interval_ms":)" +
                              std::to_string(interval_ms) + "," +
                              std::string(profile_extra) +
                              R"("devices":[{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"}]}])");
    gui.write_settings(R"({"window": )" + window_size + R"(, "side_width": 260})");
    auto w = korv_test::open_korvel(gui, env, "Bench PLC", std::chrono::seconds(60));
    ASSERT_TRUE(w) << w.error();
    window = *w;
  }
  // The requests pm_server received, of one function code.
  std::vector<probe::PmRequest> requests(int fc) const {
    std::vector<probe::PmRequest> out;
    for (auto& r : probe::read_pm_log(log)) {
      if (r.fc == fc) out.push_back(std::move(r));
    }
    return out;
  }
  std::size_t count(int fc) const { return requests(fc).size(); }
  // What pymodbus reads from holding register `address` of unit 1.
  std::string read_back(int address) const {
    const std::string script =
        "from pymodbus.client import ModbusTcpClient\n"
        "c = ModbusTcpClient('127.0.0.1', port=" + std::to_string(server->port()) + ")\n"
        "c.connect()\n"
        "r = c.read_holding_registers(" + std::to_string(address) + ", 1, slave=1)\n"
        "print(r.registers[0])\n"
        "c.close()\n";
    return korv_test::first_line(korv_test::run_capture({"/usr/bin/python3", "-c", script}).out);
  }
  void keys(const std::vector<std::string>& args) const { korv_test::window_keys(gui, window, args); }
};

}  // namespace mb::ui::test
