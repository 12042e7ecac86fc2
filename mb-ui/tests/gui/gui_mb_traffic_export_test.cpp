// The traffic tab of a TCP connection in the program under Xvfb, pymodbus behind a TCP tap:
// ".csv" writes the listed frames through the save dialog (a zenity stub), every request equal
// to an ADU the tap saw; without a dialog program the file lands in the recordings folder.
#include <sys/stat.h>

#include <fstream>
#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/mb_engine_probe.hpp"
#include "mb_device_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using mb_device_gui::python_csv;
using mb_device_gui::wait_for_prefix;

const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

// The mode is set after the text is written, since a newly written file normally has no execute
// bit, and the stub could not be started by name without one.
void write_executable(const std::filesystem::path& path, const std::string& text) {
  korv_test::write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

// The config folder with "Bench PLC" on the tap's port and the bench map.
void write_bench_config(const korv_test::GuiSession& gui, int port) {
  // Both files must agree on the map's name: "map_file" in connections.json names the copy placed
  // under maps. copy_file throws when its target already exists, so this is called once per
  // session folder.
  const auto modbus = gui.config_dir() / "modbus";
  std::filesystem::create_directories(modbus / "maps");
  std::filesystem::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  korv_test::write_file(modbus / "connections.json",
                        R"([{"id":"bench-plc","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                        R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
                            std::to_string(port) +
                            R"(},"timeout_ms":500,"interval_ms":250,)"
                            R"("devices":[{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"}]}])");
  gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
}

// The MBAP ADUs of a client-to-server stream, as hex pairs.
std::set<std::string> adus_of(const std::string& bytes) {
  // A set is enough because the test only asks whether a request was seen, so repeated ADUs
  // collapse into one entry.
  std::set<std::string> out;
  std::size_t at = 0;
  while (at + 7 <= bytes.size()) {
    // The MBAP length is big-endian in bytes 4 and 5 and counts what follows it, so the whole ADU
    // is 6 + length bytes: 00 01 00 00 00 06 01 03 00 00 00 04 has length 6 and takes 12 bytes.
    // The casts keep bytes from 0x80 up from being sign-extended.
    const std::size_t length = (static_cast<unsigned char>(bytes[at + 4]) << 8) | static_cast<unsigned char>(bytes[at + 5]);
    // A capture can end in the middle of an ADU; the incomplete tail is left out.
    if (at + 6 + length > bytes.size()) break;
    std::string hex;
    for (std::size_t i = at; i < at + 6 + length; ++i) {
      if (!hex.empty()) hex += ' ';
      hex += fmt::format("{:02X}", static_cast<unsigned char>(bytes[i]));
    }
    out.insert(std::move(hex));
    // The step is at least 6 even for a length of 0, so the loop always ends.
    at += 6 + length;
  }
  return out;
}

// Members are destroyed in reverse order: the tap, then the server it forwards to, then the folder
// the tap writes in.
struct Bench {
  korv_test::TempDir dir{"gui-mb-traffic"};
  std::optional<mb::engine::probe::Peer> server;
  std::optional<korv_test::Process> tap;
  int tap_port = 0;

  bool start() {
    // Port 0 lets the system pick a free port, and the tap needs the picked one as its target, so
    // the server has to start first.
    server = mb::engine::probe::start_peer({"/usr/bin/python3", mb::engine::probe::peers_dir() + "/pm_server.py", "--seed",
                                     fixtures + "/bench-plc.seed.json", "tcp", "127.0.0.1:0"},
                                    dir.path(), "pm");
    if (!server) return false;
    const auto port_file = dir.path() / "tap.port";
    tap.emplace(std::vector<std::string>{"/usr/bin/python3", mb::engine::probe::peers_dir() + "/tcp_tap.py", "--target",
                                         std::to_string(server->port()), "--out", (dir.path() / "tap").string(),
                                         "--port-file", port_file.string()});
    // The tap's own port is known only through this file, so its appearance is what ends the wait.
    if (!korv_test::wait_until([&] { return std::filesystem::exists(port_file); }, 60s)) return false;
    tap_port = std::stoi(read_file(port_file));
    return true;
  }
  // The union over all .c2b captures, so it does not matter which of them holds a request. Before
  // the tap folder exists the result is empty.
  std::set<std::string> client_adus() const {
    std::set<std::string> out;
    if (!std::filesystem::exists(dir.path() / "tap")) return out;
    for (const auto& f : std::filesystem::directory_iterator(dir.path() / "tap")) {
      if (f.path().extension() == ".c2b") out.merge(adus_of(read_file(f.path())));
    }
    return out;
  }
};

// ASSERT macros need a function returning void, so each failure is recorded with ADD_FAILURE and
// returned as nullopt, which the caller asserts on.
std::optional<std::string> open_traffic(korv_test::GuiSession& gui, const korv_test::Environment& env) {
  auto window = korv_test::open_korvel(gui, env, "Bench PLC", 60s);
  if (!window) {
    ADD_FAILURE() << window.error();
    return std::nullopt;
  }
  if (!korv_test::run_palette_entry(gui, *window, "Traffic Bench")) {
    ADD_FAILURE() << "palette: " << read_file(gui.ui_trace_file());
    return std::nullopt;
  }
  if (!gui.wait_for_text("Traffic · Bench PLC", 60s) && !gui.wait_for_text("Traffic", 60s)) {
    ADD_FAILURE() << "no traffic tab: " << read_file(gui.ui_trace_file());
    return std::nullopt;
  }
  return *window;
}

// The count of an "Exported {} frames" notice, digits grouped by commas.
std::optional<std::size_t> count_of_notice(std::string_view text) {
  constexpr std::string_view head = "Exported ", tail = " frames";
  // The strict length check demands something between head and tail and keeps them from sharing a
  // space: "Exported frames" matches both ends but has 15 characters against 9 + 7. "Exported
  // 1,234 frames" leaves "1,234", which becomes 1234.
  if (!text.starts_with(head) || !text.ends_with(tail) || text.size() <= head.size() + tail.size()) return std::nullopt;
  std::string digits(text.substr(head.size(), text.size() - head.size() - tail.size()));
  std::erase(digits, ',');
  // stoul alone would accept a leading sign or blank and stop at the first other character,
  // reading "12 of 30" as 12.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoul(digits);
}

std::optional<std::size_t> exported_count(const korv_test::GuiSession& gui) {
  std::optional<std::size_t> count;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          // The assignment is the test: a text that does not match resets count to nullopt, so
          // after a timeout nothing stale is returned.
          if ((count = count_of_notice(t.text))) return true;
        }
        return false;
      },
      60s);
  return count;
}

// "traffic-bench-plc-YYYYMMDD-HHMMSS.csv"
bool default_export_name(std::string_view name) {
  constexpr std::string_view head = "traffic-bench-plc-", shape = "00000000-000000.csv";
  // Equal lengths keep name[i] in range in the loop below.
  if (!name.starts_with(head) || name.size() != head.size() + shape.size()) return false;
  name.remove_prefix(head.size());
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // A '0' in the shape stands for any digit and other characters for themselves;
    // "99999999-999999.csv" passes too, as the calendar is not checked.
    if (shape[i] == '0' ? (name[i] < '0' || name[i] > '9') : name[i] != shape[i]) return false;
  }
  return true;
}

TEST(GuiMbTrafficExport, CsvThroughTheSaveDialog) {
  Bench bench;
  ASSERT_TRUE(bench.start());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_bench_config(gui, bench.tap_port);
  const auto stubs = bench.dir.path() / "stubs";
  std::filesystem::create_directories(stubs);
  const auto chosen = bench.dir.path() / "traffic.csv";
  // Like zenity, the stub prints the chosen path on standard output; it also appends its arguments
  // to a file, where the suggested name is looked up later.
  write_executable(stubs / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + (bench.dir.path() / "zenity.args").string() +
                                         "\necho " + chosen.string() + "\n");
  const char* inherited = std::getenv("PATH");
  // The stub folder comes first so that it wins over an installed zenity.
  const std::string path = stubs.string() + ":" + (inherited ? inherited : "/usr/bin:/bin");
  auto window = open_traffic(gui, {{"PATH", path}});
  ASSERT_TRUE(window);
  // At least one read must be listed before the export, or the file would have no data row.
  ASSERT_TRUE(wait_for_prefix(gui, "Read HR ", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mb_traffic_export");
  ASSERT_TRUE(gui.click_text(*window, ".csv")) << read_file(gui.ui_trace_file());
  const auto count = exported_count(gui);
  ASSERT_TRUE(count) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  ASSERT_TRUE(std::filesystem::exists(chosen));
  EXPECT_NE(read_file(bench.dir.path() / "zenity.args").find("traffic-bench-plc-"), std::string::npos);

  const auto rows = python_csv(gui, chosen);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "unit", "fc", "summary", "request", "response", "request_bytes",
                                               "response_bytes", "ms", "result"}));
  // One row is the header.
  EXPECT_EQ(rows.size() - 1, *count);
  // Taken after the export, so the captures cover the exported requests. Polling goes on
  // meanwhile, so the tap may hold more ADUs than the file, and only membership is checked.
  const auto adus = bench.client_adus();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Fatal, because the columns are indexed below.
    ASSERT_EQ(rows[i].size(), 10u);
    EXPECT_TRUE(adus.contains(rows[i][4])) << rows[i][4];
    EXPECT_EQ(rows[i][1], "1");
    // "YYYY-MM-DD HH:MM:SS.mmm", and ranges as plain "0-3".
    const std::string& time = rows[i][0];
    EXPECT_TRUE(time.size() == 23 && time[4] == '-' && time[7] == '-' && time[10] == ' ' && time[13] == ':' && time[19] == '.')
        << time;
    EXPECT_EQ(rows[i][3].find("\u2013"), std::string::npos) << rows[i][3];
  }
  auto status = gui.program().stop(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
}

TEST(GuiMbTrafficExport, WithoutADialogProgramTheFileGoesToTheRecordingsFolder) {
  Bench bench;
  ASSERT_TRUE(bench.start());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_bench_config(gui, bench.tap_port);
  // PATH holds just this empty folder, so no dialog program can be found by name; python3 is
  // started by its full path.
  const auto empty = bench.dir.path() / "empty-path";
  std::filesystem::create_directories(empty);
  auto window = open_traffic(gui, {{"PATH", empty.string()}});
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_prefix(gui, "Read HR ", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, ".csv")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(exported_count(gui)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  const auto folder = gui.config_dir() / "modbus" / "recordings";
  std::vector<std::string> names;
  korv_test::wait_until(
      [&] {
        names.clear();
        // The folder may not exist yet; with the error code the listing ends quietly and the next
        // poll tries again.
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec))
          names.push_back(it->path().filename().string());
        return names.size() == 1 && default_export_name(names[0]);
      },
      60s);
  // The wait's result is not used: names keeps the last listing, so these checks show what was
  // there.
  ASSERT_EQ(names.size(), 1u) << fmt::format("{}", fmt::join(names, ", ")) << read_file(gui.log_file());
  EXPECT_TRUE(default_export_name(names[0])) << names[0];
  // The log reaches its file in batches: read until the line is there.
  EXPECT_TRUE(korv_test::wait_until(
      [&] { return read_file(gui.log_file()).find("no file dialog, saving to the fixed folder: ") != std::string::npos; },
      60s))
      << read_file(gui.log_file());
  gui.program().stop(10s);
}

}  // namespace
