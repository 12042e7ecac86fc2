// Recordings of one connection against pymodbus: the readings CSV read back with Python's csv,
// its value cells as values rather than display texts, the frames file's lines, two recordings in one second, a folder that cannot be used, and a
// full disk.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/pm_log.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

// Checks the readings file with Python's csv; prints "rows <n>" or the first problem.
constexpr const char* check_csv = R"(
import csv, re, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
if rows[0] != ["time", "unit", "register", "raw_words", "value", "unit_of_measure"]:
    sys.exit("header " + repr(rows[0]))
time = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
for r in rows[1:]:
    if len(r) != 6 or not time.match(r[0]) or r[1] != "1" or not re.match(r"^r\d+$", r[2]):
        sys.exit("row " + repr(r))
    address = int(r[2][1:])
    if r[3] != "%04X" % (100 + address) or r[4] != str(100 + address):
        sys.exit("values " + repr(r))
print("rows", len(rows) - 1)
)";

std::vector<std::filesystem::path> files_ending(const std::filesystem::path& dir, const std::string& end) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
    auto name = e.path().filename().string();
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
      out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// A pattern where '9' stands for one decimal digit and every other character for itself.
bool matches_digits(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '9' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i]) return false;
  }
  return true;
}

// "<time> (TX|RX) unit=<digits> fc=<2 digits> ..."
bool frame_line_form(std::string_view line) {
  if (line.size() < 24 || !matches_digits(line.substr(0, 24), "9999-99-99T99:99:99.999Z")) return false;
  line.remove_prefix(24);
  if (!(line.starts_with(" TX unit=") || line.starts_with(" RX unit="))) return false;
  line.remove_prefix(9);
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0) return false;
  line.remove_prefix(digits);
  return line.size() >= 7 && matches_digits(line.substr(0, 7), " fc=99 ");
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
    ASSERT_TRUE(peer.has_value());
    probe.write_map("hr.mbmap.json", holding_map(0, 10));
  }
  void connect(std::uint32_t interval_ms, bool with_silent_unit) {
    std::vector<DeviceProfile> devices{DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}};
    if (with_silent_unit) devices.push_back(DeviceProfile{7, "absent", "hr.mbmap.json", std::nullopt, true});
    auto p = tcp_profile("line 1/a", peer->port(), devices);
    p.interval_ms = interval_ms;
    p.timeout_ms = 200;
    probe.send(cmd::UpsertConnection{p});
    ASSERT_TRUE(probe.wait([](const SharedModel& m) {
      return !m.connections.empty() && m.connections[0].devices[0].ok_count > 0;
    }));
  }
  bool wait_recording(bool on) {
    return probe.wait([on](const SharedModel& m) { return m.recording.has_value() == on; });
  }
  std::optional<std::string> status_message() {
    return probe.shared().read([](const SharedModel& m) { return m.status_message; });
  }

  korv_test::TempDir dir{"mb-engine-rec"};
  EngineProbe probe;
  std::optional<Peer> peer;
};

}  // namespace

TEST_F(Recording, ThreeSecondsOfReadingsAndFrames) {
  connect(100, true);
  auto folder = dir.path() / "rec";
  probe.send(cmd::StartRecording{"line 1/a", folder.string()});
  ASSERT_TRUE(wait_recording(true));
  std::this_thread::sleep_for(3s);
  auto info = probe.shared().read([](const SharedModel& m) { return *m.recording; });
  EXPECT_GT(info.frames_written, 10u);
  EXPECT_GT(info.readings_rows, 100u);
  probe.send(cmd::StopRecording{});
  ASSERT_TRUE(wait_recording(false));
  EXPECT_FALSE(status_message().has_value()) << *status_message();

  auto csvs = files_ending(folder, "-readings.csv");
  auto frames = files_ending(folder, "-frames.txt");
  ASSERT_EQ(csvs.size(), 1u);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(matches_digits(csvs[0].filename().string(), "line-1-a-99999999-999999-readings.csv")) << csvs[0];

  auto check = korv_test::run_capture({"/usr/bin/python3", "-c", check_csv, csvs[0].string()});
  ASSERT_TRUE(check.status.exited && check.status.code == 0) << check.out << check.err;

  auto lines = lines_of(frames[0]);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.size() % 2, 0u);
  std::size_t ok_unit1 = 0, timeouts = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(frame_line_form(lines[i])) << lines[i];
    EXPECT_NE(lines[i].find(i % 2 == 0 ? " TX " : " RX "), std::string::npos) << lines[i];
    if (i % 2 == 1 && lines[i].find(" unit=1 fc=03 ") != std::string::npos && lines[i].ends_with(" ok")) ++ok_unit1;
    if (i % 2 == 1 && lines[i].find(" unit=7 ") != std::string::npos) {
      EXPECT_TRUE(lines[i].ends_with(" - timeout")) << lines[i];
      ++timeouts;
    }
  }
  EXPECT_GT(timeouts, 0u);
  // One row per decoded register: ten for each good poll of unit 1.
  EXPECT_EQ(check.out, fmt::format("rows {}\n", ok_unit1 * 10));
}

// The readings file carries values, not display texts: full precision, 64-bit integers exactly,
// enums and bit fields as their numbers, a sentinel as an empty value beside its raw words, and
// a time of day without the map's unit.
TEST(RecordingValues, AreValuesNotDisplayTexts) {
  ::setenv("TZ", "UTC", 1);
  korv_test::TempDir dir{"mb-engine-rec-values"};
  struct Cells {
    std::string name;
    DataTypeKind type;
    std::vector<std::uint16_t> words;
    std::string unit;
    std::string raw, value, unit_cell;
  };
  const std::vector<Cells> table{
      // 0.1 + 0.2 as a float64
      {"f64", DataTypeKind::F64, {0x3FD3, 0x3333, 0x3333, 0x3334}, "kWh", "3FD3 3333 3333 3334", "0.30000000000000004", "kWh"},
      // 2^53 + 1, which a double cannot hold
      {"i64", DataTypeKind::I64, {0x0020, 0x0000, 0x0000, 0x0001}, "", "0020 0000 0000 0001", "9007199254740993", ""},
      // 2^63 + 1, past the signed range
      {"u64", DataTypeKind::U64, {0x8000, 0x0000, 0x0000, 0x0001}, "", "8000 0000 0000 0001", "9223372036854775809", ""},
      {"mode", DataTypeKind::Enum, {2}, "", "0002", "2", ""},
      {"aux_probe", DataTypeKind::I16, {0x7FFF}, "°C", "7FFF", "", "°C"},
      {"supply", DataTypeKind::I16, {215}, "°C", "00D7", "21.5", "°C"},
      {"start_at", DataTypeKind::TimeOfDay, {7 * 60 + 30}, "min", "01C2", "07:30", ""},
      {"alarms", DataTypeKind::Bits, {5}, "", "0005", "5", ""},
      {"count", DataTypeKind::U32, {0x0001, 0x86A0}, "", "0001 86A0", "100000", ""},
  };
  DeviceMap map;
  map.title = "values";
  nlohmann::json hr = nlohmann::json::array();
  for (const auto& c : table) {
    MapRegister r;
    r.address = static_cast<std::uint16_t>(hr.size());
    r.name = c.name;
    r.type = DataType::of(c.type);
    r.unit = c.unit;
    if (c.name == "mode") r.extras.edit().enum_labels = {{1, "off"}, {2, "run"}};
    if (c.name == "alarms") r.extras.edit().bits = {"low", "high", "fault"};
    if (c.name == "aux_probe" || c.name == "supply") {
      r.scale = Scale::mul(0.1);
      r.extras.edit().sentinel = {32767};
    }
    map.registers.push_back(r);
    for (auto w : c.words) hr.push_back(w);
  }
  const auto seed = dir.path() / "seed.json";
  korv_test::write_file(seed, nlohmann::json{{"1", {{"hr", hr}}}}.dump());
  auto peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "--seed", seed.string(), "tcp", "127.0.0.1:0"},
                         dir.path(), "pm");
  ASSERT_TRUE(peer.has_value());
  EngineProbe probe;
  probe.write_map("values.mbmap.json", map);
  auto p = tcp_profile("plc", peer->port(), {DeviceProfile{1, "one", "values.mbmap.json", std::nullopt, true}});
  p.interval_ms = 50;
  probe.send(cmd::UpsertConnection{p});
  const auto folder = dir.path() / "rec";
  probe.send(cmd::StartRecording{"plc", folder.string()});
  ASSERT_TRUE(probe.wait([&](const SharedModel& m) { return m.recording && m.recording->readings_rows >= 2 * table.size(); }));
  probe.send(cmd::StopRecording{});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return !m.recording.has_value(); }));

  auto csvs = files_ending(folder, "-readings.csv");
  ASSERT_EQ(csvs.size(), 1u);
  const auto lines = lines_of(csvs[0]);
  ASSERT_GT(lines.size(), table.size());
  EXPECT_EQ(lines[0], "time,unit,register,raw_words,value,unit_of_measure");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto& c = table[(i - 1) % table.size()];
    std::string_view line = lines[i];
    ASSERT_GT(line.size(), 25u) << line;
    EXPECT_EQ(line.substr(24), fmt::format(",1,{},{},{},{}", c.name, c.raw, c.value, c.unit_cell)) << c.name;
  }
}

TEST_F(Recording, TwoRecordingsInOneSecondKeepBothPairs) {
  connect(20, false);
  auto folder = dir.path() / "twice";
  for (int k = 0; k < 2; ++k) {
    probe.send(cmd::StartRecording{"line 1/a", folder.string()});
    ASSERT_TRUE(wait_recording(true));
    std::this_thread::sleep_for(100ms);
    probe.send(cmd::StopRecording{});
    ASSERT_TRUE(wait_recording(false));
  }
  auto csvs = files_ending(folder, "-readings.csv");
  auto frames = files_ending(folder, "-frames.txt");
  ASSERT_EQ(csvs.size(), 2u);
  ASSERT_EQ(frames.size(), 2u);
  for (auto& f : csvs) {
    auto lines = lines_of(f);
    ASSERT_GT(lines.size(), 1u) << f;
    EXPECT_EQ(lines[0], "time,unit,register,raw_words,value,unit_of_measure");
  }
  for (auto& f : frames) EXPECT_FALSE(lines_of(f).empty()) << f;
}

TEST_F(Recording, AFolderThatCannotBeMadeIsRefused) {
  connect(100, false);
  korv_test::write_file(dir.path() / "plain", "x");
  auto folder = (dir.path() / "plain" / "rec").string();
  probe.send(cmd::StartRecording{"line 1/a", folder});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.status_message.has_value(); }));
  EXPECT_EQ(*status_message(), "cannot record in " + folder + ": Not a directory");
  EXPECT_FALSE(probe.shared().read([](const SharedModel& m) { return m.recording.has_value(); }));
}

// The recording ends by itself at the first failed write, within a flush period, with the
// system's reason; its files are cut back to their last whole row and frame, and its counts are
// what they hold.
TEST_F(Recording, AFullDiskEndsTheRecordingAtItsFirstFailedWrite) {
  auto mount_point = dir.path() / "small";
  std::filesystem::create_directories(mount_point);
  // Room for a few buffers of each file: the disk fills while the recording runs.
  if (::geteuid() != 0 || ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
  struct Unmount {
    std::filesystem::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  connect(0, false);
  probe.send(cmd::StartRecording{"line 1/a", mount_point.string()});
  ASSERT_TRUE(wait_recording(true));
  // Rows of ten registers at about a poll per millisecond pass 256 KiB well within the limit;
  // no stop is sent.
  ASSERT_TRUE(wait_recording(false));
  auto msg = status_message();
  ASSERT_TRUE(msg.has_value());
  EXPECT_EQ(*msg, "recording: No space left on device");
  const auto failure = probe.shared().read([](const SharedModel& m) { return m.recording_failure; });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->connection_id, "line 1/a");
  EXPECT_EQ(failure->error, "No space left on device");
  EXPECT_EQ(failure->serial, 1u);
  const auto readings = files_ending(mount_point, "-readings.csv");
  const auto frames = files_ending(mount_point, "-frames.txt");
  ASSERT_EQ(readings.size(), 1u);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(readings[0].filename().string(), failure->base + "-readings.csv");
  auto csv = korv_test::run_capture({"/usr/bin/python3", "-c", check_csv, readings[0].string()});
  EXPECT_EQ(csv.status.code, 0) << csv.err;
  EXPECT_TRUE(csv.out.starts_with("rows ")) << csv.out;
  const std::string frames_text = korv_test::read_file(frames[0]);
  ASSERT_FALSE(frames_text.empty());
  EXPECT_EQ(frames_text.back(), '\n');
  const auto lines = lines_of(frames[0]);
  EXPECT_EQ(lines.size() % 2, 0u);
  for (const auto& line : lines) EXPECT_TRUE(frame_line_form(line)) << line;
  EXPECT_TRUE(lines.back().ends_with(" ok")) << lines.back();
}

// ---- a recording that a crash cuts off --------------------------------------------------

namespace {

// The child half of the test below: this test again in a process of its own, whose engine
// records a 1 s poll of the server at KORVEL_TEST_RECORD_PORT into KORVEL_TEST_RECORD_INTO
// until it is killed. False in the parent.
bool records_until_killed() {
  const char* port = std::getenv("KORVEL_TEST_RECORD_PORT");
  const char* folder = std::getenv("KORVEL_TEST_RECORD_INTO");
  if (port == nullptr || folder == nullptr) return false;
  EngineProbe probe;
  probe.write_map("hr.mbmap.json", holding_map(0, 10));
  auto p = tcp_profile("line 1/a", std::stoi(port), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}});
  p.interval_ms = 1000;
  probe.send(cmd::UpsertConnection{p});
  probe.send(cmd::StartRecording{"line 1/a", folder});
  for (;;) ::pause();
}

}  // namespace

// Killed 3 s into a 1 s poll, the recording already holds the header and the first readings
// and frames: the buffers are written out at least every second, not only when full.
TEST(RecordingCrash, CrashLosesAtMostTheLastSeconds) {
  if (records_until_killed()) return;
  korv_test::TempDir dir{"mb-engine-rec-kill"};
  const auto log = dir.path() / "pm.log";
  auto peer = start_logged_pm_server(dir.path(), log);
  ASSERT_TRUE(peer.has_value());
  const auto folder = dir.path() / "rec";
  korv_test::SpawnOptions options;
  options.env["KORVEL_TEST_RECORD_PORT"] = std::to_string(peer->port());
  options.env["KORVEL_TEST_RECORD_INTO"] = folder.string();
  options.env["TZ"] = "UTC";
  korv_test::Process child({std::filesystem::read_symlink("/proc/self/exe").string(),
                            "--gtest_filter=RecordingCrash.CrashLosesAtMostTheLastSeconds"},
                           options);
  // Three polls seen by the server: about 2 s after the first.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (read_pm_log(log).size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_GE(read_pm_log(log).size(), 3u);
  ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
  auto ended = child.wait_for(10s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_FALSE(ended->exited);

  auto csvs = files_ending(folder, "-readings.csv");
  auto frames = files_ending(folder, "-frames.txt");
  ASSERT_EQ(csvs.size(), 1u);
  ASSERT_EQ(frames.size(), 1u);
  auto rows = lines_of(csvs[0]);
  ASSERT_GE(rows.size(), 11u) << "the header and the first poll's ten rows";
  EXPECT_EQ(rows[0], "time,unit,register,raw_words,value,unit_of_measure");
  auto check = korv_test::run_capture({"/usr/bin/python3", "-c", check_csv, csvs[0].string()}, {}, 20s);
  EXPECT_TRUE(check.out.starts_with("rows ")) << check.out << check.err;
  auto lines = lines_of(frames[0]);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(frame_line_form(lines[0])) << lines[0];
}
