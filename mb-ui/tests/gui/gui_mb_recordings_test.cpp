// Recording a TCP connection in the program under Xvfb against pymodbus: "Record this
// connection" from the connection menu, Stop in the recordings tab's banner, the session
// listed with its two files, Open folder through an xdg-open stub, Delete behind its
// confirmation; a recording ended by SIGTERM leaves a complete last frame line; and a
// recording onto a full disk stops at its first failed write and says so, its files ending in
// whole lines and the recordings list marking it failed.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/mb_engine_probe.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

struct Session {
  korv_test::TempDir dir{"gui-mb-rec"};
  std::optional<mb::engine::probe::Peer> server;
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::string window;

  fs::path recordings() const { return gui.config_dir() / "modbus" / "recordings"; }

  bool start(const std::string& settings = R"({"window": [1800, 1000], "side_width": 260})") {
    server = mb::engine::probe::start_peer({"/usr/bin/python3", mb::engine::probe::peers_dir() + "/pm_server.py", "--seed",
                                            fixtures + "/bench-plc.seed.json", "tcp", "127.0.0.1:0"},
                                           dir.path(), "pm");
    if (!server) return false;
    const auto modbus = gui.config_dir() / "modbus";
    fs::create_directories(modbus / "maps");
    fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
    korv_test::write_file(modbus / "connections.json",
                          R"([{"id":"bench-plc","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                          R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
                              std::to_string(server->port()) +
                              R"(},"timeout_ms":500,"interval_ms":250,)"
                              R"("devices":[{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"}]}])");
    gui.write_settings(settings);
    const auto stubs = dir.path() / "stubs";
    fs::create_directories(stubs);
    korv_test::write_file(stubs / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + (dir.path() / "xdg-open.args").string() + "\n");
    ::chmod((stubs / "xdg-open").c_str(), 0755);
    const char* inherited = std::getenv("PATH");
    auto opened = korv_test::open_korvel(gui, {{"PATH", stubs.string() + ":" + (inherited ? inherited : "/usr/bin:/bin")}},
                                         "Bench PLC", 60s);
    if (!opened) {
      ADD_FAILURE() << opened.error();
      return false;
    }
    window = *opened;
    return true;
  }

  // Right-clicks the connection's explorer row (its site "Bench" opened first: the last site of
  // that name, the demo project has one too) and picks `entry` of its menu.
  bool connection_menu(const std::string& entry) {
    // A connection's row reads its name and its protocol badge.
    auto row = gui.wait_for_text("Bench PLCMB", 2s, "tree-row");
    if (!row) {
      std::optional<korv_test::TraceText> site;
      for (const auto& t : gui.trace()) {
        if (t.text == "Bench" && t.role == "tree-row") site = t;
      }
      if (!site || !gui.click_on(window, *site)) return false;
      row = gui.wait_for_text("Bench PLCMB", 60s, "tree-row");
    }
    if (!row || !gui.click_on(window, *row, 0, 0, 60s, 3)) return false;
    return gui.click_text(window, entry, 60s, "menu-item").has_value();
  }

  // The size of the frames file, 0 while there is none.
  std::uintmax_t frames_size() const {
    for (const auto& f : files()) {
      std::error_code ec;
      const auto size = fs::file_size(f, ec);
      if (f.filename().string().ends_with("-frames.txt") && !ec) return size;
    }
    return 0;
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    if (!fs::exists(recordings())) return out;
    for (const auto& f : fs::directory_iterator(recordings())) out.push_back(f.path());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The last trace text equal to `text` (the topmost drawn).
std::optional<korv_test::TraceText> last_text(const korv_test::GuiSession& gui, std::string_view text) {
  std::optional<korv_test::TraceText> found;
  for (const auto& t : gui.trace()) {
    if (t.text == text) found = t;
  }
  return found;
}

TEST(GuiMbRecordings, RecordStopOpenFolderAndDelete) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.connection_menu("Record this connection")) << read_file(s.gui.ui_trace_file());
  // Frames are being recorded.
  ASSERT_TRUE(korv_test::wait_until([&] { return s.frames_size() > 0; }, 60s)) << read_file(s.gui.log_file());
  ASSERT_TRUE(korv_test::run_palette_entry(s.gui, s.window, "Open Modbus recordings")) << read_file(s.gui.ui_trace_file());
  ASSERT_TRUE(s.gui.wait_for_text("Recording", 60s)) << read_file(s.gui.ui_trace_file());
  ASSERT_TRUE(s.gui.click_text(s.window, "Stop")) << read_file(s.gui.ui_trace_file());
  ASSERT_TRUE(s.gui.wait_for_text("recording", 60s)) << read_file(s.gui.ui_trace_file());
  ASSERT_TRUE(s.gui.wait_for_text("1", 60s));
  s.gui.screenshot(s.window, "gui_mb_recordings");

  const auto files = s.files();
  ASSERT_EQ(files.size(), 2u) << read_file(s.gui.log_file());
  EXPECT_TRUE(files[0].filename().string().ends_with("-frames.txt"));
  EXPECT_TRUE(files[1].filename().string().ends_with("-readings.csv"));

  ASSERT_TRUE(s.gui.click_text(s.window, "Open folder"));
  const auto args = s.dir.path() / "xdg-open.args";
  ASSERT_TRUE(korv_test::wait_until([&] { return fs::exists(args) && !read_file(args).empty(); }, 60s));
  EXPECT_EQ(read_file(args), s.recordings().string() + "\n");

  ASSERT_TRUE(s.gui.click_text(s.window, "Delete"));
  // The dialog is laid out again on its second frame (it measures its body on the first): its
  // button is read where the dialog came to rest.
  ASSERT_TRUE(s.gui.wait_for_settled_text("Delete recording?", 60s)) << read_file(s.gui.ui_trace_file());
  // The dialog's Delete, drawn last; a dialog that has just opened can let a click pass on a
  // loaded machine, so it is clicked again while the dialog stays.
  bool deleted = false;
  for (int attempt = 0; attempt < 3 && !deleted; ++attempt) {
    if (attempt > 0 && !last_text(s.gui, "Delete recording?")) {
      deleted = korv_test::wait_until([&] { return s.files().empty(); }, 60s);
      break;
    }
    const auto confirm = last_text(s.gui, "Delete");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(s.gui.click_on(s.window, *confirm));
    deleted = korv_test::wait_until([&] { return s.files().empty(); }, attempt == 2 ? 60s : 15s);
  }
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(s.gui.wait_for_text("No recordings yet", 60s)) << read_file(s.gui.ui_trace_file());
  s.gui.program().stop(10s);
}

TEST(GuiMbRecordings, SigtermEndsARecordingWithACompleteLine) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.connection_menu("Record this connection")) << read_file(s.gui.ui_trace_file());
  std::uintmax_t first = 0;
  ASSERT_TRUE(korv_test::wait_until([&] { return (first = s.frames_size()) > 0; }, 60s));
  // More frames go in after the first ones: the end comes while the recording runs.
  ASSERT_TRUE(korv_test::wait_until([&] { return s.frames_size() > first; }, 60s));
  auto status = s.gui.program().stop(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << read_file(s.gui.program_stderr());
  std::optional<fs::path> frames;
  for (const auto& f : s.files()) {
    if (f.filename().string().ends_with("-frames.txt")) frames = f;
  }
  ASSERT_TRUE(frames);
  const std::string text = read_file(*frames);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::string body = text.substr(0, text.size() - 1);
  const std::string last = body.substr(body.rfind('\n') + 1);
  // A reply line of a read of unit 1 that ended well.
  const auto rx = last.find(" RX unit=1 fc=0");
  EXPECT_TRUE(rx != std::string::npos && last.size() > rx + 16 && last[rx + 15] >= '1' && last[rx + 15] <= '4' &&
              last.ends_with(" ok"))
      << last;
}

// The text drawn that starts with `start`, if any.
std::optional<korv_test::TraceText> text_starting(const korv_test::GuiSession& gui, std::string_view start) {
  for (const auto& t : gui.trace())
    if (t.text.starts_with(start)) return t;
  return std::nullopt;
}

// The fields of a CSV line, quoted ones taken whole.
std::size_t csv_fields(std::string_view line) {
  std::size_t fields = 1;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) ++fields;
  }
  return fields;
}

TEST(GuiMbRecordings, AFullDiskFailsTheRecordingAtItsFirstFailedWrite) {
  Session s;
  fs::create_directories(s.recordings());
  if (::geteuid() != 0 || ::mount("tmpfs", s.recordings().c_str(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "mounting the small tmpfs needs root";
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{s.recordings()};
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.connection_menu("Record this connection")) << read_file(s.gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return text_starting(s.gui, "REC ").has_value(); }, 60s))
      << read_file(s.gui.ui_trace_file());

  // The disk fills: the recording ends by itself with the system's reason, and the record
  // chip is released.
  ASSERT_TRUE(s.gui.wait_for_text("Recording failed", 180s, "toast")) << read_file(s.gui.ui_trace_file());
  EXPECT_TRUE(s.gui.wait_for_text("No space left on device", 60s, "toast")) << read_file(s.gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !text_starting(s.gui, "REC ").has_value(); }, 60s))
      << read_file(s.gui.ui_trace_file());

  // Both files end in whole lines: a frame is its two lines, a reading its six fields.
  const auto files = s.files();
  ASSERT_EQ(files.size(), 2u);
  const std::string frames = read_file(files[0]);
  const std::string readings = read_file(files[1]);
  ASSERT_TRUE(files[0].filename().string().ends_with("-frames.txt"));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), '\n');
  EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n') % 2, 0) << frames.substr(frames.size() - 200);
  ASSERT_FALSE(readings.empty());
  EXPECT_EQ(readings.back(), '\n');
  std::size_t rows = 0;
  for (std::size_t at = 0; at < readings.size();) {
    const std::size_t end = readings.find('\n', at);
    const std::string_view line(readings.data() + at, (end == std::string::npos ? readings.size() : end) - at);
    EXPECT_EQ(csv_fields(line), 6u) << "row " << rows << ": " << line;
    ++rows;
    at = end == std::string::npos ? readings.size() : end + 1;
  }
  EXPECT_GT(rows, 1u);

  // The recordings list marks it failed: the activity bar's fifth button shows it.
  std::vector<korv_test::TraceText> stripe;
  korv_test::wait_until(
      [&] {
        stripe.clear();
        for (const auto& t : s.gui.trace())
          if (t.role == "button" && t.x < 44) stripe.push_back(t);
        return stripe.size() >= 6;
      },
      60s);
  std::sort(stripe.begin(), stripe.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  ASSERT_GE(stripe.size(), 6u) << read_file(s.gui.ui_trace_file());
  ASSERT_TRUE(s.gui.click_at(s.window, static_cast<int>(stripe[4].centre_x()), static_cast<int>(stripe[4].centre_y())));
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto row = text_starting(s.gui, "Bench PLC \xC2\xB7 failed \xC2\xB7 ");
        return row.has_value();
      },
      60s))
      << read_file(s.gui.ui_trace_file());
  EXPECT_TRUE(s.gui.program().running());
  s.gui.program().stop(10s);
}

}  // namespace
