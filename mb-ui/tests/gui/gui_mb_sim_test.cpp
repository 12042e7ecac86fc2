// The simulator view in the program under Xvfb: a simulator connection of its own on a free
// loopback port; opening its Simulator tab starts it; mbpoll's read over TCP is listed first in
// Requests with "ok"; a value typed into setpoint's cell is what mbpoll and pymodbus read; the
// exception 03 switch makes an out-of-range write fail with "Illegal data value"; mbpoll over
// the RTU pty the summary names is listed too; Stop and Start. A simulator whose port another
// program holds is moved to another one from the window. An outside poller at 10 ms wakes
// the window only while the Requests list shows what it asks. The Faults tab's parameter fields
// take clicks and keys without turning their faults on.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/sshd.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

struct SimSession {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  int port = korv_test::free_port();
  fs::path runtime = gui.root() / "run";
  std::string window;

  void start() {
    const auto modbus = gui.config_dir() / "modbus";
    fs::create_directories(modbus / "maps");
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
    korv_test::write_file(modbus / "connections.json",
                          R"([{"id":"benchsim","name":"Bench sim","site":"Bench","color":"#7B61D1",)"
                          R"("transport":{"type":"simulator","map_file":"bench-plc.mbmap.json","unit":1,)"
                          R"("tcp_bind":"127.0.0.1:)" + std::to_string(port) + R"(","rtu":true,"line":null},"devices":[]}])");
    gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
    auto w = korv_test::open_korvel(gui, {{"XDG_RUNTIME_DIR", runtime.string()}}, "Bench sim", 60s);
    ASSERT_TRUE(w) << w.error();
    window = *w;
  }
  korv_test::RunResult mbpoll(std::vector<std::string> args) const {
    std::vector<std::string> argv{"mbpoll"};
    argv.insert(argv.end(), args.begin(), args.end());
    return korv_test::run_capture(argv);
  }
  // The texts of the row whose name cell starts with `name`, left to right.
  std::vector<korv_test::TraceText> row_of(const std::string& name) const {
    const auto trace = gui.trace();
    std::vector<korv_test::TraceText> row;
    for (const auto& t : trace) {
      if (!t.text.starts_with(name)) continue;
      for (const auto& c : trace)
        if (c.centre_y() == t.centre_y()) row.push_back(c);
      break;
    }
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return row;
  }
  // Starts the program and opens the connection's Simulator tab from the welcome page, which
  // starts the simulator.
  void start_running() {
    start();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(gui.click_text(window, "Bench sim", 60s, "button")) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.wait_for_text("Running", 60s)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  }
  bool shows(std::string_view text) const {
    for (const auto& t : gui.trace())
      if (t.text.find(text) != std::string::npos) return true;
    return false;
  }
  bool wait_shows(std::string_view text, std::chrono::milliseconds timeout = 60s) const {
    return korv_test::wait_until([&] { return shows(text); }, timeout);
  }
};

// A loopback TCP port held open by this test, as another program would hold it.
struct HeldPort {
  int fd = -1;
  int port = 0;
  HeldPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd >= 0) ::close(fd);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
};

TEST(GuiMbSim, DrivenOverTcpAndRtu) {
  SimSession s;
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  // The welcome page's connection opens its Simulator tab.
  ASSERT_TRUE(gui.click_text(s.window, "Bench sim", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Running", 60s)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  const std::string tcp = "127.0.0.1:" + std::to_string(s.port);
  ASSERT_TRUE(s.wait_shows(tcp)) << read_file(gui.ui_trace_file());

  // A read over TCP is listed first with "ok".
  const auto read = s.mbpoll({"-m", "tcp", "-p", std::to_string(s.port), "-a", "1", "-t", "4", "-r", "1", "-c", "4", "-1",
                              "127.0.0.1"});
  EXPECT_EQ(read.status.code, 0) << read.out << read.err;
  ASSERT_TRUE(gui.click_text(s.window, "Requests")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(s.wait_shows("Read HR 0\u20133 (4)")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(s.wait_shows("ok"));

  // 12.5 typed into setpoint's value cell is what the clients read: 125 at address 20.
  ASSERT_TRUE(gui.click_text(s.window, "Registers")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(s.wait_shows("setpoint"));
  const auto row = s.row_of("setpoint");
  ASSERT_GE(row.size(), 3u) << read_file(gui.ui_trace_file());
  const auto& value = row[2];  // address, name, value
  ASSERT_TRUE(korv_test::edit_text(gui, s.window, value, "12.5", 0, 0, true, false)) << read_file(gui.ui_trace_file());
  std::string polled;
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        polled = s.mbpoll({"-m", "tcp", "-p", std::to_string(s.port), "-a", "1", "-t", "4", "-r", "21", "-c", "1", "-1",
                           "127.0.0.1"})
                     .out;
        return polled.find("[21]: \t125") != std::string::npos;
      },
      60s))
      << polled << read_file(gui.ui_trace_file());
  const std::string script = "from pymodbus.client import ModbusTcpClient\n"
                             "c = ModbusTcpClient('127.0.0.1', port=" + std::to_string(s.port) + ")\n"
                             "c.connect()\n"
                             "r = c.read_holding_registers(20, 1, slave=1)\n"
                             "print(r.registers[0])\n"
                             "c.close()\n";
  EXPECT_EQ(korv_test::first_line(korv_test::run_capture({"/usr/bin/python3", "-c", script}).out), "125");

  // Exception 03 on out-of-range writes: 2000 is 200.0, past setpoint's max of 100.
  ASSERT_TRUE(gui.click_text(s.window, "Faults")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Exception 03 Illegal data value on out-of-range writes"))
      << read_file(gui.ui_trace_file());
  std::string refused;
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto w = s.mbpoll({"-m", "tcp", "-p", std::to_string(s.port), "-a", "1", "-t", "4", "-r", "21", "127.0.0.1",
                                 "2000"});
        refused = w.out + w.err;
        return refused.find("Illegal data value") != std::string::npos;
      },
      60s))
      << refused;
  ASSERT_TRUE(gui.click_text(s.window, "Requests")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(s.wait_shows("exception 03")) << read_file(gui.ui_trace_file());

  // The RTU pty the summary line names answers too; the request is listed in its RTU framing.
  std::string pty;
  for (const auto& t : gui.trace()) {
    const auto at = t.text.find(" \u00B7 RTU ");
    if (at == std::string::npos) continue;
    const auto from = at + std::string(" \u00B7 RTU ").size();
    pty = t.text.substr(from, t.text.find(' ', from) - from);
  }
  ASSERT_TRUE(pty.starts_with(s.runtime.string() + "/korvel/")) << pty << "\n" << read_file(gui.ui_trace_file());
  auto rtu = s.mbpoll({"-m", "rtu", "-b", "19200", "-P", "even", "-a", "1", "-t", "4", "-r", "1", "-c", "1", "-1", pty});
  if (rtu.status.code != 0)  // a pty may refuse parity; the line is 8N1 then
    rtu = s.mbpoll({"-m", "rtu", "-b", "19200", "-P", "none", "-a", "1", "-t", "4", "-r", "1", "-c", "1", "-1", pty});
  EXPECT_EQ(rtu.status.code, 0) << rtu.out << rtu.err;
  EXPECT_TRUE(s.wait_shows("01 03 00 00 00 01 84 0A")) << read_file(gui.ui_trace_file());
  gui.screenshot(s.window, "gui_mb_sim_requests");

  ASSERT_TRUE(gui.click_text(s.window, "Stop", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Stopped", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Start", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Running", 60s)) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

// A simulator whose TCP port another program holds: its Simulator tab says why it did not start
// and offers Edit connection, where the Endpoints page takes another address; Save and connect
// starts it there, and mbpoll reads it.
TEST(GuiMbSim, APortHeldElsewhereIsMovedFromTheWindow) {
  HeldPort held;
  ASSERT_GT(held.port, 0);
  SimSession s;
  s.port = held.port;
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const auto file = gui.config_dir() / "modbus" / "connections.json";

  // The Simulator tab: the start failed, and the tab says so with its buttons.
  ASSERT_TRUE(gui.click_text(s.window, "Bench sim", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Edit connection", 60s, "button")) << read_file(gui.ui_trace_file())
                                                                           << read_file(gui.log_file());
  EXPECT_FALSE(s.shows("Running")) << "the port is held";

  // Endpoints: the TCP address field takes a free port.
  ASSERT_TRUE(gui.click_text(s.window, "Endpoints", 60s)) << read_file(gui.ui_trace_file());
  const int free = korv_test::free_port();
  const std::string moved = "127.0.0.1:" + std::to_string(free);
  auto field = gui.wait_for_text("127.0.0.1:" + std::to_string(held.port), 60s, "field");
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::type_over(gui, s.window, *field, moved)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Save and connect", 60s, "button")) << read_file(gui.ui_trace_file());

  // The simulator runs on the new port: the file keeps it, and mbpoll reads a holding register.
  ASSERT_TRUE(gui.wait_for_text("Running", 60s)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  EXPECT_NE(read_file(file).find(moved), std::string::npos) << read_file(file);
  const auto poll = s.mbpoll({"-m", "tcp", "-p", std::to_string(free), "-a", "1", "-t", "4", "-r", "1", "-c", "1", "-1", "127.0.0.1"});
  EXPECT_EQ(poll.status.code, 0) << poll.out << poll.err;
  EXPECT_NE(poll.out.find("[1]:"), std::string::npos) << poll.out;
  gui.program().stop(10s);
}

// How often the program's GUI thread has gone to sleep waiting (its voluntary context
// switches): each frame it draws ends in such a wait, so the count moves with every wake-up.
std::optional<long long> gui_thread_waits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stoll(line.substr(line.find(':') + 1));
  }
  return std::nullopt;
}

// A pymodbus client that reads four holding registers every 10 ms until it is stopped, and
// writes the count of answered reads to `count_file` after each one.
korv_test::Process start_poller(int port, const fs::path& count_file) {
  const std::string script = "import os, sys, time\n"
                             "from pymodbus.client import ModbusTcpClient\n"
                             "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
                             "c.connect()\n"
                             "n = 0\n"
                             "while True:\n"
                             "    r = c.read_holding_registers(0, 4, slave=1)\n"
                             "    if not r.isError():\n"
                             "        n += 1\n"
                             "        with open(sys.argv[2] + '.new', 'w') as f: f.write(str(n))\n"
                             "        os.replace(sys.argv[2] + '.new', sys.argv[2])\n"
                             "    time.sleep(0.01)\n";
  return korv_test::Process({"/usr/bin/python3", "-c", script, std::to_string(port), count_file.string()});
}

// The poller's count so far; 0 before its first answer.
long long answered(const fs::path& count_file) {
  std::ifstream in(count_file);
  long long n = 0;
  return in >> n ? n : 0;
}

// The transaction id of the newest request the Requests list shows: its top row's MBAP hex,
// "TT TT 00 00 00 06 01 03 ..." (a read of holding registers; the reply's length is not 6).
std::optional<int> newest_listed_request(const std::vector<korv_test::TraceText>& trace) {
  const std::string_view read_header = " 00 00 00 06 01 03";
  std::optional<int> tid;
  double top = 0;
  for (const auto& t : trace) {
    const std::string_view text = t.text;
    if (text.size() < 5 + read_header.size() || text.substr(5, read_header.size()) != read_header) continue;
    if (tid && t.y >= top) continue;
    std::string digits{text.substr(0, 2)};
    digits += text.substr(3, 2);
    if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos || text[2] != ' ') continue;
    tid = std::stoi(digits, nullptr, 16);
    top = t.y;
  }
  return tid;
}

// A poller reading every 10 ms while another tab is shown does not wake the window: its
// GUI thread sleeps through many answered reads. Shown again, the simulator's Requests list
// follows the poller without any input.
TEST(GuiMbSim, AnOutsidePollerWakesOnlyTheRequestsList) {
  SimSession s;
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  ASSERT_TRUE(gui.click_text(s.window, "Bench sim", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Running", 60s)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  ASSERT_TRUE(gui.click_text(s.window, "Requests")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(s.wait_shows("No requests yet")) << read_file(gui.ui_trace_file());

  // The recordings tab in front: nothing of the simulator is shown.
  ASSERT_TRUE(korv_test::run_palette_entry(gui, s.window, "Open Modbus recordings")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("No requests yet")) << read_file(gui.ui_trace_file());

  const fs::path count_file = gui.root() / "answered";
  auto poller = start_poller(s.port, count_file);
  ASSERT_TRUE(korv_test::wait_until([&] { return answered(count_file) > 0; }, 60s)) << "the poller got no answer";

  // A stretch of 30 answered reads (some 0.3 s) in which the GUI thread never woke. Before, a
  // pass of requests repainted the window at the frame rate; the clock registers' tick once a
  // second still does, as any value that moves does.
  const pid_t pid = gui.program().pid();
  struct Mark {
    long long waits = 0;
    long long reads = 0;
  };
  std::optional<Mark> still_since;
  long long longest = 0;
  const bool slept = korv_test::wait_until(
      [&] {
        const auto waits = gui_thread_waits(pid);
        if (!waits) return false;
        const long long reads = answered(count_file);
        if (!still_since || still_since->waits != *waits) still_since = Mark{*waits, reads};
        longest = std::max(longest, reads - still_since->reads);
        return reads - still_since->reads >= 30;
      },
      60s);
  EXPECT_TRUE(slept) << "the GUI thread woke within every " << longest << " answered reads";

  // The simulator's tab again, on its Requests list: the newest request listed moves on as
  // the poller reads, with no input after the click.
  ASSERT_TRUE(gui.click_text(s.window, "Simulator", 60s, "tab")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return newest_listed_request(gui.trace()).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  for (int step = 0; step < 3; ++step) {
    const auto seen = newest_listed_request(gui.trace());
    EXPECT_TRUE(korv_test::wait_until(
        [&] {
          const auto now = newest_listed_request(gui.trace());
          return now && now != seen;
        },
        30s))
        << step << "\n" << read_file(gui.ui_trace_file());
  }
  gui.screenshot(s.window, "gui_mb_sim_polled_requests");
  poller.stop();
  gui.program().stop(10s);
}

// The Faults tab's parameter fields take the click and the keys: the ms field of the Delay card
// and the % field of the Bad CRC card change their numbers, and neither click turns its fault on.
TEST(GuiMbSim, AFaultsParameterFieldTakesTheClickAndTheKeys) {
  SimSession s;
  s.start_running();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  ASSERT_TRUE(gui.click_text(s.window, "Faults")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Bad CRC on 0% of replies", 60s)) << read_file(gui.ui_trace_file());
  // The caption of a field, right of the card titled `title` and level with it.
  const auto caption = [&](const std::string& title, const std::string& text) -> std::optional<korv_test::TraceText> {
    const auto trace = gui.trace();
    const auto* card = korv_test::find_trace_text(trace, title);
    if (!card) return std::nullopt;
    std::optional<korv_test::TraceText> best;
    for (const auto& t : trace) {
      if (t.text != text || t.x <= card->x + card->w || t.y > card->y + 40 || t.y + t.h < card->y) continue;
      if (!best || std::abs(t.centre_y() - card->centre_y()) < std::abs(best->centre_y() - card->centre_y())) best = t;
    }
    return best;
  };
  const auto percent = caption("Bad CRC on 0% of replies", "%");
  ASSERT_TRUE(percent) << read_file(gui.ui_trace_file());
  // Into the field right of its caption; Return ends the edit, which commits it.
  ASSERT_TRUE(korv_test::edit_text(gui, s.window, *percent, "30", 40)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Bad CRC on 30% of replies", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(s.shows("Bad CRC on 1% of replies")) << "the click turned the fault on";

  const auto ms = caption("Delay 0 ms on 0% of replies", "ms");
  ASSERT_TRUE(ms) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::edit_text(gui, s.window, *ms, "40", 40)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Delay 40 ms on 0% of replies", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(s.shows("Delay 250 ms on 10% of replies")) << "the click turned the delay on";

  // Both faults stay off: every read answers.
  for (int i = 0; i < 10; ++i) {
    const auto read = s.mbpoll({"-m", "tcp", "-p", std::to_string(s.port), "-a", "1", "-t", "4", "-r", "1", "-c", "1", "-1",
                                "127.0.0.1"});
    EXPECT_EQ(read.status.code, 0) << read.out << read.err;
  }
  gui.program().stop(10s);
}

}  // namespace
