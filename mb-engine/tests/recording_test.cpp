// Recordings of one connection against pymodbus: the readings CSV read back with Python's csv,
// the frames file's lines, two recordings in one second, a folder that cannot be used, and a
// full disk.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "engine_probe.hpp"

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

TEST_F(Recording, AFullDiskIsReportedAtTheStop) {
  auto mount_point = dir.path() / "small";
  std::filesystem::create_directories(mount_point);
  if (::geteuid() != 0 || ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
  struct Unmount {
    std::filesystem::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  connect(0, false);
  probe.send(cmd::StartRecording{"line 1/a", mount_point.string()});
  ASSERT_TRUE(wait_recording(true));
  // Rows of ten registers at about a poll per millisecond pass 64 KiB well within the limit.
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.recording && m.recording->readings_rows > 20000; }, 20s));
  probe.send(cmd::StopRecording{});
  ASSERT_TRUE(wait_recording(false));
  auto msg = status_message();
  ASSERT_TRUE(msg.has_value());
  EXPECT_EQ(*msg, "recording: No space left on device");
}
