// The simulator served over TCP and a pty, read by mbpoll and by the engine's own connections.
#include <fmt/format.h>
#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

#include "korv_test/raw_peer.hpp"

#include "korv_test/mb_engine_probe.hpp"
#include "test_registers.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

}  // namespace

// ---- served ---------------------------------------------------------------------------------

namespace {

int port_of(const std::string& endpoint) { return std::stoi(endpoint.substr(endpoint.rfind(':') + 1)); }

struct Served {
  korv_test::TempDir dir{"mb-engine-sim"};
  EngineProbe probe;

  Served() {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    DeviceMap m;
    m.title = "sample";
    for (std::uint16_t a = 0; a < 10; ++a) {
      auto r = holding(a, fmt::format("r{}", a));
      r.min = 0;
      r.max = 100;  // starts at 50
      m.registers.push_back(r);
    }
    probe.write_map("sim.mbmap.json", m);
  }
  void start(bool rtu) {
    ConnectionProfile p;
    p.id = "sim one";
    p.name = "sim";
    p.transport = TransportProfile::simulator("sim.mbmap.json", 1, "127.0.0.1:0");
    p.transport.rtu = rtu;
    p.devices = {DeviceProfile{1, "one", "sim.mbmap.json", std::nullopt, true}};
    probe.send(cmd::UpsertConnection{p});
    probe.send(cmd::ConnectConnection{"sim one"});
  }
  std::optional<ConnectionStatus> serving() {
    if (!probe.wait([](const SharedModel& m) {
          auto* c = find_connection_state(m.connections, "sim one");
          return c && c->status.kind != ConnectionStatus::Kind::Disconnected;
        }))
      return std::nullopt;
    return probe.connection("sim one")->status;
  }
  std::optional<SimulatorSnapshot> snapshot() {
    return probe.shared().read([](const SharedModel& m) -> std::optional<SimulatorSnapshot> {
      for (auto& s : m.simulators)
        if (s.connection_id == "sim one") return s;
      return std::nullopt;
    });
  }
  // Serves over TCP with the idle limit the developer fixture sets (for this start only); the
  // port, or 0 when it does not serve.
  int serve_tcp_idle(const char* idle_ms) {
    ::setenv("KORVEL_MB_SIM_IDLE_MS", idle_ms, 1);
    start(false);
    auto st = serving();
    ::unsetenv("KORVEL_MB_SIM_IDLE_MS");
    return st && st->tcp ? port_of(*st->tcp) : 0;
  }
  // Serves over TCP and runs a Python script of clients with the port and `args`, its output
  // in clients_out(); nullopt when the simulator does not serve.
  std::optional<korv_test::Process> tcp_clients(const char* script, std::vector<std::string> args = {}) {
    start(false);
    auto st = serving();
    if (!st || !st->tcp) return std::nullopt;
    korv_test::SpawnOptions opts;
    opts.stdout_file = clients_out();
    std::vector<std::string> command{"/usr/bin/python3", "-c", script, std::to_string(port_of(*st->tcp))};
    command.insert(command.end(), args.begin(), args.end());
    return korv_test::Process(command, opts);
  }
  std::filesystem::path clients_out() const { return dir.path() / "clients.out"; }
};

// mbpoll reads holding register 1 once.
auto mbpoll_read_first(int port) {
  return korv_test::run_capture({"mbpoll", "-m", "tcp", "-p", std::to_string(port), "-a", "1", "-t", "4", "-r", "1",
                                 "-c", "1", "-1", "127.0.0.1"},
                                {}, 20s);
}

}  // namespace

TEST(Simulator, ServesModbusTcpToMbpollAndToTheEngine) {
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st.has_value());
  ASSERT_EQ(st->kind, ConnectionStatus::Kind::Serving) << st->message;
  ASSERT_TRUE(st->tcp.has_value());
  EXPECT_FALSE(st->rtu.has_value());
  int port = port_of(*st->tcp);
  ASSERT_GT(port, 0);

  auto read = korv_test::run_capture({"mbpoll", "-m", "tcp", "-p", std::to_string(port), "-a", "1", "-t", "4", "-r",
                                      "1", "-c", "3", "-1", "127.0.0.1"},
                                     {}, 20s);
  EXPECT_NE(read.out.find("[1]: \t50"), std::string::npos) << read.out << read.err;
  auto write = korv_test::run_capture({"mbpoll", "-m", "tcp", "-p", std::to_string(port), "-a", "1", "-t", "4", "-r",
                                       "3", "-1", "127.0.0.1", "77"},
                                      {}, 20s);
  EXPECT_TRUE(write.status.exited && write.status.code == 0) << write.out << write.err;
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    return !m.simulators.empty() && m.simulators[0].values.size() == 10 && m.simulators[0].values[2] == 77;
  }));
  // The served requests reach the connection's frame log and the device's readings.
  auto c = s.probe.connection("sim one");
  ASSERT_GE(c->frame_log.size(), 2u);
  EXPECT_EQ(c->frame_log.front().origin, origin_simulator);
  ASSERT_TRUE(c->devices[0].readings[2].has_value());
  EXPECT_EQ(c->devices[0].readings[2]->words[0], 77);
  EXPECT_GE(s.snapshot()->received, 2u);

  // The engine's own TCP connection polls it; unit 7 gets silence.
  s.probe.write_map("r.mbmap.json", holding_map(0, 10));
  auto client = tcp_profile("client", port, {DeviceProfile{1, "one", "r.mbmap.json", std::nullopt, true},
                                             DeviceProfile{7, "seven", "r.mbmap.json", std::nullopt, true}});
  client.timeout_ms = 200;
  s.probe.send(cmd::UpsertConnection{client});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "client");
    return c && c->devices[0].ok_count > 0 && c->devices[1].status.kind == DeviceStatus::Kind::NoReply;
  }));
  auto cl = s.probe.connection("client");
  EXPECT_EQ(cl->devices[0].readings[0]->words[0], 50);
  EXPECT_EQ(cl->devices[0].readings[2]->words[0], 77);

  // Edits: a value, then the exception fault on an out-of-range write.
  s.probe.send(cmd::SetSimulatorValue{"sim one", 0, 12});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "client");
    return c && c->devices[0].readings[0] && c->devices[0].readings[0]->words[0] == 12;
  }));
  SimulatorFaults f;
  f.exception_03 = true;
  s.probe.send(cmd::SetSimulatorFaults{"sim one", f});
  s.probe.send(cmd::SendRequest{"client", 1, 9, AdHocWrite{RegisterKind::Holding, 4, {500}}});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "client");
    return c && !c->write_log.empty() && c->write_log.back().result.kind != WriteResult::Kind::Pending;
  }));
  EXPECT_EQ(s.probe.connection("client")->write_log.back().result.text, "exception 03 (Illegal data value)");
  EXPECT_TRUE(s.snapshot()->faults.exception_03);

  s.probe.send(cmd::StopSimulator{"sim one"});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "sim one");
    return c && c->status.kind == ConnectionStatus::Kind::Disconnected && !m.simulators.empty() &&
           !m.simulators[0].running;
  }));
}

TEST(Simulator, ServesRtuOnAVirtualSerialPair) {
  Served s;
  s.start(true);
  auto st = s.serving();
  ASSERT_TRUE(st.has_value());
  ASSERT_EQ(st->kind, ConnectionStatus::Kind::Serving) << st->message;
  ASSERT_TRUE(st->rtu.has_value());
  std::filesystem::path link = *st->rtu;
  EXPECT_EQ(link.parent_path(), s.dir.path() / "korvel");
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  auto read = korv_test::run_capture({"mbpoll", "-m", "rtu", "-b", "19200", "-P", "none", "-a", "1", "-t", "4", "-r",
                                      "1", "-c", "2", "-1", link.string()},
                                     {}, 20s);
  EXPECT_NE(read.out.find("[1]: \t50"), std::string::npos) << read.out << read.err;

  s.probe.write_map("r.mbmap.json", holding_map(0, 10));
  auto client = rtu_profile("rtu client", link.string(), LineSettings{19200, 8, Parity::None, 1}, false,
                            {DeviceProfile{1, "one", "r.mbmap.json", std::nullopt, true}});
  s.probe.send(cmd::UpsertConnection{client});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "rtu client");
    return c && c->devices[0].ok_count > 0;
  })) << s.probe.connection("rtu client")->status.message;
  EXPECT_EQ(s.probe.connection("rtu client")->devices[0].readings[9]->words[0], 50);

  s.probe.send(cmd::StopSimulator{"sim one"});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return !m.simulators.empty() && !m.simulators[0].running; }));
  EXPECT_TRUE(korv_test::wait_until([&] { return !std::filesystem::exists(link); }, 2s));
}

TEST(Simulator, ABindThatFailsShowsTheError) {
  Served s;
  ConnectionProfile p;
  p.id = "sim one";
  p.transport = TransportProfile::simulator("sim.mbmap.json", 1, "127.0.0.1:notaport");
  s.probe.send(cmd::UpsertConnection{p});
  s.probe.send(cmd::ConnectConnection{"sim one"});
  auto st = s.serving();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->kind, ConnectionStatus::Kind::Failed);
  EXPECT_EQ(st->message.rfind("simulator: ", 0), 0u) << st->message;
}

namespace {

// A raw MBAP client: sends each request on one connection and prints, per request, the reply
// in hex or "none" (no reply within 300 ms) or "closed".
constexpr const char* mbap_client = R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.settimeout(0.3)
for i, pdu_hex in enumerate(sys.argv[2:]):
    unit, pdu = int(pdu_hex[:2], 16), bytes.fromhex(pdu_hex[2:])
    tid = i + 1
    s.sendall(tid.to_bytes(2, "big") + b"\0\0" + (len(pdu) + 1).to_bytes(2, "big") + bytes([unit]) + pdu)
    try:
        r = s.recv(300)
        print(r.hex() if r else "closed")
    except socket.timeout:
        print("none")
)";

}  // namespace

TEST(Simulator, SilenceAddressingAndBroadcast) {
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st && st->tcp);
  int port = port_of(*st->tcp);
  SimulatorFaults f;
  f.silence_on = true;
  f.silence_every = 3;
  s.probe.send(cmd::SetSimulatorFaults{"sim one", f});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return !m.simulators.empty() && m.simulators[0].faults.silence_on; }));
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", mbap_client, std::to_string(port),
                                   "01030000000a" /*1*/, "070300000001" /*2: another unit*/, "010300000001" /*3*/,
                                   "ff0300000001" /*4: 255*/, "00060004002a" /*5: broadcast*/, "010300040001" /*6*/,
                                   "010300040001" /*7*/},
                                  {}, 20s);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 7u) << r.out << r.err;
  EXPECT_EQ(lines[0].substr(0, 22), "0001000000170103140032");  // tid 1, 10 registers from 50
  EXPECT_EQ(lines[1], "none");                              // unit 7: not this device
  EXPECT_EQ(lines[2], "none");                              // the third request: silence
  EXPECT_EQ(lines[3], "000400000005ff03020032");            // unit 255 answers as 255
  EXPECT_EQ(lines[4], "none");                              // broadcast: applied, not answered
  EXPECT_EQ(lines[5], "none");                              // the sixth: silence
  EXPECT_EQ(lines[6], "000700000005010302002a");            // the broadcast wrote 42 at 4
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "sim one");
    return c && c->frame_log.size() >= 7;
  }));
  auto log = s.probe.connection("sim one")->frame_log;
  EXPECT_EQ(log[1].outcome.kind, ExchangeOutcome::Kind::NoReply);
  EXPECT_EQ(log[1].unit, 7);
  EXPECT_FALSE(log[1].reply.has_value());
  EXPECT_EQ(log[4].outcome, ExchangeOutcome::ok());
  EXPECT_EQ(log[6].reply->size(), 11u);
}

// Clients that send nothing are closed after the idle limit (set short here through the
// developer fixture), not before; one that keeps asking stays; the simulator serves 256 TCP
// clients at once and closes the next at once; mbpoll is served throughout.
TEST(Simulator, IdleClientsAreClosedAndTheClientPastTheLimitIsRefused) {
  korv_test::raise_descriptor_limit();
  Served s;
  const int port = s.serve_tcp_idle("4000");
  ASSERT_GT(port, 0);
  const auto start = std::chrono::steady_clock::now();
  std::vector<korv_test::RawPeer> idle;
  for (int i = 0; i < 256; ++i) {
    idle.emplace_back(port);
    ASSERT_TRUE(idle.back().ok()) << i;
  }
  korv_test::RawPeer refused(port);
  ASSERT_TRUE(refused.ok());
  EXPECT_TRUE(refused.closed_within(2000ms)) << "the client past the limit is closed at once";
  const auto refused_at = std::chrono::steady_clock::now() - start;
  EXPECT_LT(refused_at, 4000ms);
  EXPECT_FALSE(idle.front().closed_within(0ms)) << "the clients within the limit are still served";

  // The idle ones go after the limit; a slot is free again for a client that keeps asking.
  for (auto& c : idle) EXPECT_TRUE(c.closed_within(30s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3500ms);
  korv_test::RawPeer busy(port);
  ASSERT_TRUE(busy.ok());
  const std::vector<std::uint8_t> read_one = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(busy.send_bytes(read_one)) << i;
    // A slow poller's second between requests, under the idle limit: no close comes.
    EXPECT_FALSE(busy.closed_within(1000ms)) << "a client that keeps asking is not idle";
  }
  auto read = mbpoll_read_first(port);
  EXPECT_NE(read.out.find("[1]: \t50"), std::string::npos) << read.out << read.err;
}

// However a client's bytes are cut into segments, each whole request is answered once, in
// order: requests sent together, a request cut anywhere, a request and part of the next. A bad
// header after a good request ends the connection once the good one is answered.
TEST(Simulator, RequestsAreServedHoweverTheBytesArrive) {
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st && st->tcp);
  const std::string port = std::to_string(port_of(*st->tcp));
  // The segments (hex, sent apart), the replies in order, then "closed" or "open".
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    std::string out;
  };
  const std::string reply1 = "0001000000050103020032", reply2 = "0002000000050103020032";
  const Case cases[] = {
      {"two requests in one segment", {"000100000006010300000001000200000006010300000001"}, reply1 + "\n" + reply2 + "\nopen\n"},
      {"cut in the header", {"000100", "000006010300000001"}, reply1 + "\nopen\n"},
      {"cut after the header", {"00010000000601", "0300000001"}, reply1 + "\nopen\n"},
      {"cut in the body", {"000100000006010300", "000001"}, reply1 + "\nopen\n"},
      {"byte by byte", {"00", "01", "00", "00", "00", "06", "01", "03", "00", "00", "00", "01"}, reply1 + "\nopen\n"},
      {"a request and part of the next", {"00010000000601030000000100020000", "0006010300000001"},
       reply1 + "\n" + reply2 + "\nopen\n"},
      {"a request then a bad header", {"000100000006010300000001000200010006010300000001"}, reply1 + "\nclosed\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/usr/bin/python3", "-c", R"(
import socket, sys, time
port, replies, segments = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
c = socket.create_connection(("127.0.0.1", port))
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
c.settimeout(5)
for k, seg in enumerate(segments):
    if k:
        time.sleep(0.05)
    c.sendall(bytes.fromhex(seg))
got = b""
while len(got) < 11 * replies:
    part = c.recv(100)
    if not part:
        break
    got += part
for k in range(0, len(got), 11):
    print(got[k:k + 11].hex())
c.settimeout(0.5)
try:
    print("closed" if not c.recv(100) else "more")
except socket.timeout:
    print("open")
except ConnectionResetError:
    print("closed")
)",
                                     port, std::to_string(std::count(c.out.begin(), c.out.end(), '\n') - 1)};
    args.insert(args.end(), c.segments.begin(), c.segments.end());
    auto r = korv_test::run_capture(args, {}, 20s);
    EXPECT_EQ(r.out, c.out) << c.name << ": " << r.err;
  }
}

// The clients are served on threads of their own over one register bank: what one writes the
// others read at once. Stopping the simulator closes every client and ends those threads.
TEST(Simulator, ClientsShareTheRegistersAndAreClosedWhenTheSimulatorStops) {
  Served s;
  auto started = s.tcp_clients(R"(
import socket, sys
port = int(sys.argv[1])
cs = [socket.create_connection(("127.0.0.1", port)) for _ in range(4)]
for c in cs:
    c.settimeout(10)
def ask(c, hexbytes, size):
    c.sendall(bytes.fromhex(hexbytes))
    got = b""
    while len(got) < size:
        part = c.recv(100)
        if not part:
            break
        got += part
    return got.hex()
print(ask(cs[0], "000100000006010600030042", 12), flush=True)
for k, c in enumerate(cs[1:]):
    print(ask(c, "00%02x00000006010300030001" % (k + 2), 11), flush=True)
print("asked", flush=True)
for c in cs:
    try:
        print("closed" if not c.recv(100) else "more", flush=True)
    except ConnectionResetError:
        print("closed", flush=True)
    except socket.timeout:
        print("open", flush=True)
)");
  ASSERT_TRUE(started);
  auto& clients = *started;
  const auto out = s.clients_out();
  const auto text = [&] {
    std::ifstream in(out);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  };
  ASSERT_TRUE(korv_test::wait_until([&] { return text().find("asked\n") != std::string::npos || !clients.running(); },
                                    20s))
      << text();
  const auto serving_threads = [] {
    int n = 0;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(t.path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name.starts_with("mb-sim-")) ++n;
    }
    return n;
  };
  EXPECT_GE(serving_threads(), 1);
  s.probe.send(cmd::StopSimulator{"sim one"});
  auto ended = clients.wait_for(20s);
  ASSERT_TRUE(ended) << text();
  EXPECT_EQ(text(),
            "000100000006010600030042\n"
            "0002000000050103020042\n0003000000050103020042\n0004000000050103020042\n"
            "asked\nclosed\nclosed\nclosed\nclosed\n");
  EXPECT_TRUE(korv_test::wait_until([&] { return serving_threads() == 0; }, 10s)) << "the serving threads end";
}

// As many clients as the simulator starts serving threads ask back to back, each alone on its
// thread; one more client, placed beside one of them, is served all the same, and every
// request of all of them is logged.
TEST(Simulator, AClientPlacedBesideOneThatAsksBackToBackIsServed) {
  Served s;
  const unsigned busy = std::max(std::thread::hardware_concurrency() / 2, 1u);
  auto clients = s.tcp_clients(R"(
import socket, sys, threading
port, busy = int(sys.argv[1]), int(sys.argv[2])
stop = threading.Event()
started = threading.Barrier(busy + 1)
counts = [0] * busy
def ask(c, tid):
    c.sendall(bytes.fromhex("%04x00000006010300000001" % tid))
    got = b""
    while len(got) < 11:
        part = c.recv(100)
        if not part:
            raise SystemExit("closed")
        got += part
    return got
def run(k):
    c = socket.create_connection(("127.0.0.1", port))
    c.settimeout(10)
    ask(c, 1)
    counts[k] += 1
    started.wait()
    while not stop.is_set():
        ask(c, 1)
        counts[k] += 1
    c.close()
threads = [threading.Thread(target=run, args=(k,)) for k in range(busy)]
for t in threads:
    t.start()
started.wait()
late = socket.create_connection(("127.0.0.1", port))
late.settimeout(10)
ok = sum(1 for _ in range(20) if ask(late, 7).hex() == "000700000005010302" + "0032")
stop.set()
for t in threads:
    t.join()
late.close()
print("late", ok, flush=True)
print("asked", sum(counts) + 20, flush=True)
)",
                               {std::to_string(busy)});
  ASSERT_TRUE(clients && clients->wait_for(60s));
  std::ifstream in(s.clients_out());
  std::string word, asked;
  int late = -1;
  std::uint64_t total = 0;
  in >> word >> late >> asked >> total;
  ASSERT_EQ(word, "late");
  EXPECT_EQ(late, 20) << "each of the late client's requests has its reply";
  ASSERT_EQ(asked, "asked");
  EXPECT_TRUE(s.probe.wait([&](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "sim one");
    return c && c->frame_counter == total;
  })) << "each request is logged once: " << total;
}

// The simulated unit's device entry keeps each register's history as its value moves: a
// plain and a scaled register, each set in turn while the other stays.
TEST(Simulator, TheHistoryFollowsEachValueAsItMoves) {
  Served s;
  DeviceMap m;
  m.title = "history";
  for (std::uint16_t a = 0; a < 2; ++a) {
    auto r = holding(a, fmt::format("r{}", a));
    r.min = 0;
    r.max = 100;  // starts at 50
    if (a == 1) r.scale = Scale::mul(0.1);
    m.registers.push_back(r);
  }
  s.probe.write_map("sim.mbmap.json", m);
  s.start(false);
  ASSERT_TRUE(s.serving());
  auto history = [&] {
    std::array<std::optional<float>, 2> out;
    auto c = s.probe.connection("sim one");
    if (!c || c->devices.empty() || c->devices[0].history.size() != 2) return out;
    for (std::size_t k = 0; k < 2; ++k)
      if (!c->devices[0].history[k].empty()) out[k] = c->devices[0].history[k].back();
    return out;
  };
  // A pass comes when something changes: each register's history starts with its first set.
  std::array<std::optional<float>, 2> want{};
  struct Step {
    std::uint64_t index;
    double value;
  };
  const Step steps[] = {{0, 50}, {1, 72.5}, {0, 12}, {1, 3.1}, {0, 99}, {1, 72.5}};
  for (const auto& step : steps) {
    s.probe.send(cmd::SetSimulatorValue{"sim one", step.index, step.value});
    want[step.index] = static_cast<float>(step.value);
    bool seen = korv_test::wait_until(
        [&] {
          auto h = history();
          return (!want[0] || h[0] == want[0]) && (!want[1] || h[1] == want[1]);
        },
        10s);
    auto h = history();
    EXPECT_TRUE(seen) << step.index << " = " << step.value << ": newest " << h[0].value_or(-1) << ", "
                      << h[1].value_or(-1);
  }
}

// Past the frame log's capacity the oldest entries give way, and every entry still shows its
// own request and reply: a client asks for registers 0..n with a transaction id of its own
// each time, well past the capacity.
TEST(Simulator, AFullFrameLogKeepsEachEntrysOwnBytes) {
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st && st->tcp);
  const int total = static_cast<int>(frame_log_capacity) + 1500;
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", R"(
import socket, struct, sys
port, total = int(sys.argv[1]), int(sys.argv[2])
c = socket.create_connection(("127.0.0.1", port))
c.settimeout(10)
done = 0
while done < total:
    batch = min(100, total - done)
    want = 0
    out = b""
    for k in range(done, done + batch):
        count = 1 + k % 10
        out += struct.pack(">HHHBBHH", k & 0xFFFF, 0, 6, 1, 3, 0, count)
        want += 9 + 2 * count
    c.sendall(out)
    got = b""
    while len(got) < want:
        part = c.recv(65536)
        if not part:
            sys.exit("closed")
        got += part
    done += batch
print("ok")
)",
                                   std::to_string(port_of(*st->tcp)), std::to_string(total)},
                                  {}, 60s);
  ASSERT_EQ(r.out, "ok\n") << r.err;
  ASSERT_TRUE(s.probe.wait(
      [&](const SharedModel& m) {
        auto* c = find_connection_state(m.connections, "sim one");
        return c && c->frame_counter >= static_cast<std::uint64_t>(total);
      },
      20s));
  auto c = s.probe.connection("sim one");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->frame_log.size(), frame_log_capacity);
  // The log holds the newest requests, k = total - capacity .. total - 1, in order.
  int k = total - static_cast<int>(frame_log_capacity);
  for (const auto& e : c->frame_log) {
    const int count = 1 + k % 10;
    const std::vector<std::uint8_t> request = {static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k & 0xFF), 0, 0,
                                               0, 6, 1, 3, 0, 0, 0, static_cast<std::uint8_t>(count)};
    ASSERT_EQ(e.request, request) << k;
    ASSERT_TRUE(e.reply) << k;
    ASSERT_EQ(e.reply->size(), 9u + 2u * static_cast<std::size_t>(count)) << k;
    EXPECT_EQ((*e.reply)[0], request[0]) << k;
    EXPECT_EQ((*e.reply)[1], request[1]) << k;
    EXPECT_EQ((*e.reply)[8], 2 * count) << k;
    ++k;
  }
}

TEST(Simulator, ABadHeaderClosesOnlyThatClient) {
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st && st->tcp);
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", R"(
import socket, sys
a = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
b = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
a.settimeout(2); b.settimeout(2)
a.sendall(bytes.fromhex("000100010006010300000001"))
try:
    print("a", a.recv(100).hex() or "closed")
except ConnectionResetError:
    print("a closed")
b.sendall(bytes.fromhex("000900000006010300000001"))
print("b", b.recv(100).hex())
)",
                                   std::to_string(port_of(*st->tcp))},
                                  {}, 20s);
  EXPECT_EQ(r.out, "a closed\nb 0009000000050103020032\n") << r.err;
}

TEST(Simulator, GeneratorsTickDelayAndRecording) {
  ::setenv("TZ", "UTC", 1);
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st && st->tcp);
  // A ramp of 120 per minute adds 2 a tick, and the publisher shows it without any client.
  s.probe.send(cmd::SetSimulatorGenerator{"sim one", 1, ValueGenerator{ValueGenerator::Kind::Ramp, 0, 120}});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return !m.simulators.empty() && m.simulators[0].values[1] >= 52; },
                           5s));
  EXPECT_EQ(s.snapshot()->generators[1].kind, ValueGenerator::Kind::Ramp);

  // Replies delayed by 300 ms on every reply.
  SimulatorFaults f;
  f.delay_on = true;
  f.delay_ms = 300;
  f.delay_percent = 100;
  s.probe.send(cmd::SetSimulatorFaults{"sim one", f});
  s.probe.write_map("r.mbmap.json", holding_map(0, 10));
  auto client = tcp_profile("client", port_of(*st->tcp), {DeviceProfile{1, "one", "r.mbmap.json", std::nullopt, true}});
  client.interval_ms = 50;
  auto folder = s.dir.path() / "rec";
  s.probe.send(cmd::StartRecording{"sim one", folder.string()});
  s.probe.send(cmd::UpsertConnection{client});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "client");
    return c && c->devices[0].ok_count >= 2;
  }));
  EXPECT_GE(s.probe.connection("client")->devices[0].last_latency_us, 295'000u);
  s.probe.send(cmd::StopRecording{});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return !m.recording; }));
  // The simulator's served requests are recorded as received (RX) then answered (TX).
  std::vector<std::filesystem::path> frames;
  for (auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().string().ends_with("-frames.txt")) frames.push_back(e.path());
  ASSERT_EQ(frames.size(), 1u);
  auto text = korv_test::read_file(frames[0]);
  ASSERT_FALSE(text.empty());
  auto first = text.substr(0, text.find('\n'));
  EXPECT_NE(first.find(" RX unit=1 fc=03 "), std::string::npos) << first;
  auto second = text.substr(text.find('\n') + 1);
  second = second.substr(0, second.find('\n'));
  EXPECT_NE(second.find(" TX unit=1 fc=03 "), std::string::npos) << second;
  EXPECT_TRUE(second.ends_with(" ok")) << second;
}

// A client waiting for a delayed reply is not idle: the reply comes even when the delay is
// longer than the idle limit, and only the quiet after it counts toward the limit.
TEST(Simulator, AClientWaitingForADelayedReplyIsNotIdle) {
  ::setenv("KORVEL_MB_SIM_IDLE_MS", "600", 1);
  Served s;
  s.start(false);
  auto st = s.serving();
  ::unsetenv("KORVEL_MB_SIM_IDLE_MS");
  ASSERT_TRUE(st && st->tcp);
  SimulatorFaults f;
  f.delay_on = true;
  f.delay_ms = 1000;
  f.delay_percent = 100;
  s.probe.send(cmd::SetSimulatorFaults{"sim one", f});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return !m.simulators.empty() && m.simulators[0].faults.delay_on; }));
  korv_test::RawPeer client(port_of(*st->tcp));
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.send_bytes({0, 7, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1}));
  // The reply: the MBAP header with the request's transaction id, then 03 02 and the value 50.
  std::vector<std::uint8_t> reply;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (reply.size() < 11 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{client.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    std::uint8_t buf[64];
    const ssize_t n = ::recv(client.fd(), buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.insert(reply.end(), buf, buf + n);
  }
  EXPECT_EQ(reply, (std::vector<std::uint8_t>{0, 7, 0, 0, 0, 5, 1, 3, 2, 0, 50}))
      << "the connection was closed while its reply was delayed";
  EXPECT_TRUE(client.closed_within(10s)) << "the quiet after the reply counts toward the idle limit";
}

namespace {

// A client that sends read requests and never reads a reply. Its requests ask for 20000
// replies of 259 bytes, more than the two sockets' buffers can hold, so once they are all sent
// the server is stuck writing replies nobody takes.
class DeafClient {
 public:
  explicit DeafClient(int port) : peer_(port) {
    const int small = 4096;
    if (peer_.ok()) ::setsockopt(peer_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }

  bool jam() {
    if (!peer_.ok()) return false;
    static constexpr std::uint8_t request[] = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 125};
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 20000; ++i) burst.insert(burst.end(), std::begin(request), std::end(request));
    std::size_t sent = 0;
    while (sent < burst.size()) {
      const ssize_t n = ::send(peer_.fd(), burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Whether the server has closed (or reset) the connection; nothing is read.
  bool closed() const {
    pollfd p{peer_.fd(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

 private:
  korv_test::RawPeer peer_;
};

}  // namespace

// Clients that send requests and never read their replies are closed once a reply has waited
// for the idle limit; mbpoll is served while they are stuck, and after them every place is free.
TEST(Simulator, ClientsThatNeverReadTheirRepliesAreClosed) {
  korv_test::raise_descriptor_limit();
  Served s;
  s.probe.write_map("sim.mbmap.json", holding_map(0, 125));
  const int port = s.serve_tcp_idle("3000");
  ASSERT_GT(port, 0);
  const auto poll_once = [&] { return mbpoll_read_first(port); };

  // Each one's burst is more than the sockets' buffers hold, so its replies back up; eight of
  // them (160,000 requests to serve before they are stuck) keep 263 clients past the limit below.
  std::vector<DeafClient> deaf;
  for (int i = 0; i < 8; ++i) {
    deaf.emplace_back(port);
    ASSERT_TRUE(deaf.back().jam()) << "client " << i;
  }
  auto meanwhile = poll_once();
  EXPECT_TRUE(meanwhile.status.exited && meanwhile.status.code == 0) << meanwhile.out << meanwhile.err;

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::size_t open = deaf.size();
  while (open != 0 && std::chrono::steady_clock::now() < deadline) {
    open = static_cast<std::size_t>(std::count_if(deaf.begin(), deaf.end(), [](auto& c) { return !c.closed(); }));
    if (open != 0) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(open, 0u) << "clients stuck on a reply they never read were kept";

  // Every place is free again: 255 new clients and mbpoll are all taken in.
  std::vector<korv_test::RawPeer> fresh;
  for (int i = 0; i < 255; ++i) {
    fresh.emplace_back(port);
    ASSERT_TRUE(fresh.back().ok()) << i;
  }
  auto after = poll_once();
  EXPECT_TRUE(after.status.exited && after.status.code == 0) << after.out << after.err;
}

namespace {

// Whether the server has closed (or reset) the connection; nothing is read.
bool peer_closed(const korv_test::RawPeer& c) {
  pollfd p{c.fd(), POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// How long after `start` mbpoll, asking again and again for a place, was served: none within
// ten idle limits.
std::optional<std::chrono::steady_clock::duration> mbpoll_served_after(int port, std::chrono::steady_clock::time_point start,
                                                                       std::chrono::milliseconds limit) {
  while (std::chrono::steady_clock::now() - start < 10 * limit) {
    auto r = mbpoll_read_first(port);
    if (r.out.find("[1]: \t50") != std::string::npos) return std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// How many clients after the first are still open once all are closed or `within` has passed.
std::size_t others_open_after(const std::vector<korv_test::RawPeer>& peers, std::chrono::milliseconds within) {
  std::size_t open = 0;
  const auto deadline = std::chrono::steady_clock::now() + within;
  do {
    open = static_cast<std::size_t>(std::count_if(peers.begin() + 1, peers.end(), [](auto& c) { return !peer_closed(c); }));
    if (open != 0) std::this_thread::sleep_for(50ms);
  } while (open != 0 && std::chrono::steady_clock::now() < deadline);
  return open;
}

// Stops a thread's loop and joins it on leaving the scope.
struct StopAndJoin {
  std::atomic<bool>& stop;
  std::thread& t;
  ~StopAndJoin() {
    stop = true;
    t.join();
  }
};

}  // namespace

// Clients that keep asking at a poller's pace and never read a reply fill every place while
// their replies pile up in socket buffers far too slowly for a write to block: each is closed
// once a reply has lain unread for the idle limit, and a client waiting for a place is served
// then. One client among them asks as fast and reads what comes: it is kept.
TEST(Simulator, ClientsThatAskOnAndNeverReadAreClosedWithinTheIdleLimit) {
  korv_test::raise_descriptor_limit();
  constexpr auto limit = 3000ms;
  Served s;
  const int port = s.serve_tcp_idle("3000");
  ASSERT_GT(port, 0);

  // Client 0 reads; the 255 others never do. Together they take every place.
  std::vector<korv_test::RawPeer> peers;
  for (int i = 0; i < 256; ++i) {
    peers.emplace_back(port);
    ASSERT_TRUE(peers.back().ok()) << i;
  }
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> reader_bytes{0};
  const auto start = std::chrono::steady_clock::now();
  // Each asks for one register about 80 times a second.
  std::thread pacer([&] {
    static constexpr std::uint8_t read_one[] = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    std::vector<bool> gone(peers.size(), false);
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
      for (std::size_t i = 0; i < peers.size(); ++i) {
        if (gone[i]) continue;
        const ssize_t n = ::send(peers[i].fd(), read_one, sizeof read_one, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) gone[i] = true;
      }
      std::uint8_t buf[4096];
      for (ssize_t n; (n = ::recv(peers[0].fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0;)
        reader_bytes += static_cast<std::size_t>(n);
      next += 12500us;
      std::this_thread::sleep_until(next);
    }
  });
  StopAndJoin join{stop, pacer};

  // mbpoll waits for a place: it is refused while the clients hold them all, and served once
  // the ones that never read are closed.
  const auto served_at = mbpoll_served_after(port, start, limit);
  ASSERT_TRUE(served_at.has_value()) << "no place came free while the clients never read";
  EXPECT_GE(*served_at, limit - 500ms) << "clients were closed before a reply had waited the idle limit";
  EXPECT_LT(*served_at, 3 * limit) << "the clients that never read held their places past the idle limit";

  const std::size_t open = others_open_after(peers, 3 * limit);
  EXPECT_EQ(open, 0u) << "clients that never read were kept";
  EXPECT_FALSE(peer_closed(peers[0])) << "the client that reads its replies was closed";
  EXPECT_GT(reader_bytes.load(), 11u * 100) << "the client that reads got too few replies";
}

// Clients that keep asking at a poller's pace and take one byte of their replies a second fill
// every place: their replies pile up unread however much they take, and each is closed once a
// reply has lain unread for the idle limit, so a client waiting for a place is served within
// three limits. One client among them asks once a second and reads each reply, slowly as it
// asks: it is never closed.
TEST(Simulator, ClientsThatReadAByteASecondAreClosedAndASlowReaderIsKept) {
  korv_test::raise_descriptor_limit();
  constexpr auto limit = 3000ms;
  Served s;
  const int port = s.serve_tcp_idle("3000");
  ASSERT_GT(port, 0);

  // Client 0 reads each reply; the 255 others take a byte a second. Together they take every place.
  std::vector<korv_test::RawPeer> peers;
  for (int i = 0; i < 256; ++i) {
    peers.emplace_back(port);
    ASSERT_TRUE(peers.back().ok()) << i;
  }
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> reader_bytes{0};
  const auto start = std::chrono::steady_clock::now();
  std::thread pacer([&] {
    static constexpr std::uint8_t read_one[] = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    std::vector<bool> gone(peers.size(), false);
    auto next = std::chrono::steady_clock::now();
    auto drip = next;
    for (std::uint64_t tick = 0; !stop; ++tick) {
      // The drippers ask about 80 times a second, the slow reader once a second.
      for (std::size_t i = 0; i < peers.size(); ++i) {
        if (gone[i] || (i == 0 && tick % 80 != 0)) continue;
        const ssize_t n = ::send(peers[i].fd(), read_one, sizeof read_one, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) gone[i] = true;
      }
      std::uint8_t buf[4096];
      for (ssize_t n; (n = ::recv(peers[0].fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0;)
        reader_bytes += static_cast<std::size_t>(n);
      if (std::chrono::steady_clock::now() >= drip) {
        drip += 1s;
        for (std::size_t i = 1; i < peers.size(); ++i) {
          if (!gone[i]) (void)::recv(peers[i].fd(), buf, 1, MSG_DONTWAIT);
        }
      }
      next += 12500us;
      std::this_thread::sleep_until(next);
    }
  });
  StopAndJoin join{stop, pacer};

  const auto served_at = mbpoll_served_after(port, start, limit);
  ASSERT_TRUE(served_at.has_value()) << "no place came free while the clients took a byte a second";
  EXPECT_LT(*served_at, 3 * limit) << "the clients that took a byte a second held their places past the idle limit";

  const std::size_t open = others_open_after(peers, 3 * limit);
  EXPECT_EQ(open, 0u) << "clients that took a byte a second were kept";
  EXPECT_FALSE(peer_closed(peers[0])) << "the client that reads each reply was closed";
  EXPECT_GT(reader_bytes.load(), 11u) << "the slow reader got no reply";
}

// ---- repaints of served requests ------------------------------------------------------------

namespace {

// pymodbus reads four holding registers `count` times, 10 ms apart, as an outside poller does.
void poll_with_pymodbus(int port, int count) {
  const std::string script = "import sys, time\n"
                             "from pymodbus.client import ModbusTcpClient\n"
                             "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
                             "c.connect()\n"
                             "for _ in range(int(sys.argv[2])):\n"
                             "    c.read_holding_registers(0, 4, slave=1)\n"
                             "    time.sleep(0.01)\n"
                             "c.close()\n";
  const auto r = korv_test::run_capture({"/usr/bin/python3", "-c", script, std::to_string(port), std::to_string(count)},
                                        {}, 60s);
  EXPECT_EQ(r.status.code, 0) << r.out << r.err;
}

}  // namespace

// An outside poller's requests ask the front end for no repaint while no view draws them; a
// view that draws them is repainted for them (and for those served before it drew); a write
// that moves a value asks for one in any case.
TEST(Simulator, ServedRequestsRepaintOnlyAViewThatDrawsThem) {
  Served s;
  s.start(false);
  auto st = s.serving();
  ASSERT_TRUE(st && st->tcp);
  const int port = port_of(*st->tcp);
  const auto published = [&](std::uint64_t received) {
    return s.probe.wait([&](const SharedModel& m) {
      auto* c = find_connection_state(m.connections, "sim one");
      return !m.simulators.empty() && m.simulators[0].received >= received && c && c->frame_counter >= received;
    });
  };
  const auto drawn = [&] { s.probe.shared().read([](const SharedModel& m) { requests_drawn(m, "sim one"); }); };
  const auto repainted_after = [&](int before) {
    return korv_test::wait_until([&] { return s.probe.repaints() > before; }, 10s);
  };
  // The first pass fills the device entry, which every view of the unit shows.
  poll_with_pymodbus(port, 1);
  ASSERT_TRUE(published(1));

  // Fifty requests with no view drawing them: at most the first pass's repaint, still on its way.
  int before = s.probe.repaints();
  poll_with_pymodbus(port, 50);
  ASSERT_TRUE(published(51));
  EXPECT_LE(s.probe.repaints() - before, 1);

  // A view draws the requests: it is woken once for those it was not woken for ...
  before = s.probe.repaints();
  drawn();
  EXPECT_TRUE(repainted_after(before));
  // ... and each request served after a frame that drew them repaints it.
  for (int round = 0; round < 3; ++round) {
    before = s.probe.repaints();
    drawn();
    poll_with_pymodbus(port, 1);
    EXPECT_TRUE(repainted_after(before)) << round;
  }
  ASSERT_TRUE(published(54));

  // The view is no longer drawn: the requests after the last pass it was woken for are quiet.
  before = s.probe.repaints();
  poll_with_pymodbus(port, 30);
  ASSERT_TRUE(published(84));
  EXPECT_LE(s.probe.repaints() - before, 1);

  // A write that moves a value repaints with no view drawing the requests.
  before = s.probe.repaints();
  const auto write = korv_test::run_capture({"mbpoll", "-m", "tcp", "-p", std::to_string(port), "-a", "1", "-t", "4",
                                             "-r", "3", "-1", "127.0.0.1", "77"},
                                            {}, 20s);
  EXPECT_EQ(write.status.code, 0) << write.out << write.err;
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return !m.simulators.empty() && m.simulators[0].values[2] == 77; }));
  EXPECT_TRUE(repainted_after(before));
}
