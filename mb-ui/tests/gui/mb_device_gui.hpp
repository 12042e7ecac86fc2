#pragma once
// What the device page's GUI tests share: pymodbus behind a TCP tap or on a serial line, the
// bench connections' configuration, the requests the tap saw, and texts looked up in the UI trace.
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/mb_engine_probe.hpp"

namespace mb_device_gui {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace probe = mb::engine::probe;

inline const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

// One read request as the tap saw it: function, first address, count.
struct Read {
  int fc = 0, start = 0, count = 0;
  bool operator==(const Read&) const = default;
};

// The requests of a client-to-server MBAP stream, in order.
inline std::vector<Read> reads_of(const std::string& bytes) {
  std::vector<Read> out;
  std::size_t at = 0;
  const auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
  while (at + 7 <= bytes.size()) {
    const std::size_t length = static_cast<std::size_t>((byte(at + 4) << 8) | byte(at + 5));
    if (length < 2 || at + 6 + length > bytes.size()) break;
    if (length >= 6) out.push_back({byte(at + 7), (byte(at + 8) << 8) | byte(at + 9), (byte(at + 10) << 8) | byte(at + 11)});
    at += 6 + length;
  }
  return out;
}

// pm_server on loopback (a free port, or `port`), behind tcp_tap.py when asked.
struct Bench {
  korv_test::TempDir dir{"gui-mb-device"};
  fs::path log = dir.path() / "pm.log";
  std::optional<probe::Peer> server;
  std::optional<korv_test::Process> tap;
  int port = 0;  // the port Korvel connects to

  bool start_server(int on_port = 0) {
    server = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                                fixtures + "/bench-plc.seed.json", "--log", log.string(), "tcp",
                                "127.0.0.1:" + std::to_string(on_port)},
                               dir.path(), "pm");
    if (!server) return false;
    if (!tap) port = server->port();
    return true;
  }
  bool start_tapped() {
    if (!start_server()) return false;
    const auto port_file = dir.path() / "tap.port";
    tap.emplace(std::vector<std::string>{"/usr/bin/python3", probe::peers_dir() + "/tcp_tap.py", "--target",
                                         std::to_string(server->port()), "--out", (dir.path() / "tap").string(),
                                         "--port-file", port_file.string()});
    if (!korv_test::wait_until([&] { return fs::exists(port_file); }, 60s)) return false;
    port = std::stoi(korv_test::read_file(port_file));
    return true;
  }
  std::vector<Read> tapped_reads() const {
    std::vector<Read> out;
    const auto folder = dir.path() / "tap";
    if (!fs::exists(folder)) return out;
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(folder)) {
      if (f.path().extension() == ".c2b") files.push_back(f.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      auto part = reads_of(korv_test::read_file(f));
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
};

// The bench connection on `port` with units 1 and, when asked, 7 (which the peer does not serve).
inline void write_config(const korv_test::GuiSession& gui, int port, std::uint32_t interval_ms, bool unit_7) {
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  std::string devices = R"([{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json","interval_ms":)" +
                        std::to_string(interval_ms) + "}";
  if (unit_7) devices += R"(,{"unit":7,"name":"Ghost","map_file":"bench-plc.mbmap.json"})";
  devices += "]";
  korv_test::write_file(modbus / "connections.json",
                        R"([{"id":"bench-plc","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                        R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
                            std::to_string(port) + R"(},"timeout_ms":300,"interval_ms":1000,"devices":)" + devices + "}]");
  gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
}

// pm_server at 19200 Bd on the far end (ttyB) of a socat pty pair, with even parity where the
// ptys take it; Korvel opens ttyA.
struct RtuBench {
  korv_test::TempDir dir;
  std::optional<korv_test::Process> pair;
  std::optional<probe::Peer> server;
  bool parity = false;

  explicit RtuBench(const std::string& name) : dir(name) {}
  fs::path tty() const { return dir.path() / "ttyA"; }
  // With `log`, pm_server writes every request it answers there.
  bool start(const std::optional<fs::path>& log = std::nullopt) {
    pair = probe::start_pty_pair(dir.path());
    if (!pair) return false;
    parity = probe::pty_takes_parity(dir.path() / "ttyB");
    std::vector<std::string> argv{"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                                  fixtures + "/bench-plc.seed.json"};
    if (log) argv.insert(argv.end(), {"--log", log->string()});
    argv.insert(argv.end(), {"rtu", (dir.path() / "ttyB").string(), "19200", parity ? "E" : "N"});
    server = probe::start_peer(argv, dir.path(), "pm");
    return server.has_value();
  }
};

// The "Bench RTU" connection on the bench's ttyA with `devices` (a JSON array), and the window's size.
inline void write_rtu_config(const korv_test::GuiSession& gui, const RtuBench& bench, std::uint32_t timeout_ms,
                             std::uint32_t interval_ms, const std::string& devices, const std::string& window) {
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  korv_test::write_file(modbus / "connections.json",
                        R"([{"id":"bench-rtu","name":"Bench RTU","site":"Bench","color":"#3574F0",)"
                        R"("transport":{"type":"rtu","path":")" +
                            bench.tty().string() + R"(","line":{"baud":19200,"data_bits":8,"parity":")" +
                            (bench.parity ? "even" : "none") + R"(","stop_bits":1}},"timeout_ms":)" +
                            std::to_string(timeout_ms) + R"(,"interval_ms":)" + std::to_string(interval_ms) +
                            R"(,"devices":)" + devices + "}]");
  gui.write_settings(R"({"window": )" + window + R"(, "side_width": 260})");
}

// The first trace text that starts with `prefix` (and contains `part`), waiting for it.
inline std::optional<korv_test::TraceText> wait_for_prefix(const korv_test::GuiSession& gui, std::string_view prefix,
                                                           std::chrono::milliseconds timeout, std::string_view part = {}) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          if (t.text.starts_with(prefix) && t.text.find(part) != std::string::npos) {
            found = t;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// How many pixels of a rectangle of the picture have the colour, through ImageMagick.
inline std::size_t pixels_of(const korv_test::GuiSession& gui, const fs::path& png, int x, int y, int w, int h,
                      const std::string& hex) {
  const auto r = gui.run({"convert", png.string(), "-crop", fmt::format("{}x{}+{}+{}", w, h, x, y), "+repage", "-fill", "black",
                          "+opaque", "#" + hex, "-fill", "white", "-opaque", "#" + hex, "-format", "%[fx:mean*w*h]", "info:"},
                         60s);
  try {
    return static_cast<std::size_t>(std::stod(r.out));
  } catch (...) {
    return 0;
  }
}

// Reads a CSV file with Python's csv module: one row per line, cells joined by a tab.
inline std::vector<std::vector<std::string>> python_csv(const korv_test::GuiSession& gui, const fs::path& file) {
  auto r = gui.run({"/usr/bin/python3", "-c",
                    "import csv,sys\nfor row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')): "
                    "print('\\t'.join(row))",
                    file.string()});
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    rows.push_back(std::move(cells));
  }
  return rows;
}

}  // namespace mb_device_gui
