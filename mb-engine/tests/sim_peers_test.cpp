// The simulated cold-room controller against strict outside clients: libmodbus over TCP and
// the pty, raw frames a bus would carry, the bad-CRC and delay faults, the log bound.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "korv_test/mb_engine_probe.hpp"
#include "mb/samples.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

// Serves a simulated controller as unit 10 over TCP and a pty at once, and drives both with
// clients in separate processes. Each test builds its own ColdRoom, whose constructor writes the
// map, connects the simulator and picks up the port and link it was given. A test asserts ready()
// before it uses either of them, sets faults if it needs any, and then compares the clients'
// printed output, the request count or the frame log with exact values. Raw pty frames get their
// checksum from rtu_frame and travel through pty_exchange.
struct ColdRoom {
  std::optional<EngineProbe> probe;  // with a runtime folder of its own for the pty's link
  int port = 0;
  std::string link;

  ColdRoom() {
    probe.emplace();
    // The sample is found by its exact title; with no match, no file is written under the name
    // that the profile below refers to.
    for (auto& [name, map] : builtin_samples())
      if (map.title == "Cold-room controller") probe->write_map("cold.mbmap.json", map);
    ConnectionProfile p;
    p.id = "cold";
    p.name = "cold room";
    // Port 0 lets the system choose a free port, so the real one is known only from the status
    // once the simulator serves.
    p.transport = TransportProfile::simulator("cold.mbmap.json", 10, "127.0.0.1:0");
    p.transport.rtu = true;
    p.transport.line = LineSettings{57600, 8, Parity::None, 1};
    p.devices = {DeviceProfile{10, "cold room", "cold.mbmap.json", std::nullopt, true}};
    probe->send(cmd::UpsertConnection{p});
    probe->send(cmd::ConnectConnection{"cold"});
    probe->wait([](const SharedModel& m) {
      auto* c = find_connection_state(m.connections, "cold");
      return c && c->status.kind == ConnectionStatus::Kind::Serving;
    });
    auto st = probe->connection("cold")->status;
    if (st.tcp) port = std::stoi(st.tcp->substr(st.tcp->rfind(':') + 1));
    if (st.rtu) link = *st.rtu;
  }
  // Both endpoints are needed: a port left at 0 or an empty link means that the simulator did not
  // come up on that side.
  bool ready() const { return port > 0 && !link.empty(); }
  // A missing simulator entry also reads as 0, the same as one that has served nothing.
  std::uint64_t received() {
    return probe->shared().read([](const SharedModel& m) -> std::uint64_t {
      for (auto& s : m.simulators)
        if (s.connection_id == "cold") return s.received;
      return 0;
    });
  }
  // Waits for the shared model to show the same faults, so that a test does not send its first
  // request before the change is taken up.
  void faults(SimulatorFaults f) {
    probe->send(cmd::SetSimulatorFaults{"cold", f});
    probe->wait([&](const SharedModel& m) {
      for (auto& s : m.simulators)
        if (s.connection_id == "cold") return s.faults == f;
      return false;
    });
  }
  // Joins stdout and stderr, so a failed expectation prints the client's errors along with its
  // summary line.
  std::string lm_client(std::vector<std::string> args) {
    std::vector<std::string> argv{(korv_test::bin_dir() / "lm_client").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = korv_test::run_capture(argv, {}, 120s);
    return r.out + r.err;
  }
};

// Writes each hex frame to the pty link (after the pause in ms that precedes it, "+50:"),
// then prints what came back within a second, or "none".
constexpr const char* pty_script = R"(
import os, select, sys, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
for item in sys.argv[2:]:
    if item.startswith("+"):
        pause, item = item[1:].split(":", 1)
        time.sleep(int(pause) / 1000)
    os.write(fd, bytes.fromhex(item))
got = b""
end = time.monotonic() + 1.0
while time.monotonic() < end:
    r, _, _ = select.select([fd], [], [], max(0, end - time.monotonic()))
    if r:
        got += os.read(fd, 300)
        if len(got) >= 5:
            time.sleep(0.05)
            r, _, _ = select.select([fd], [], [], 0)
            if not r:
                break
print(got.hex() or "none")
)";

// Appends the Modbus CRC-16, low byte first, to a frame given as pairs of hex digits:
// "0a0300000002" has the CRC 0x70C5 and becomes "0a0300000002c570".
std::string rtu_frame(const std::string& hex_without_crc) {
  std::vector<std::uint8_t> b;
  for (std::size_t i = 0; i + 1 < hex_without_crc.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(hex_without_crc.substr(i, 2), nullptr, 16)));
  std::uint16_t crc = 0xFFFF;
  for (auto byte : b) {
    crc ^= byte;
    // The CRC is worked bit by bit from the low end, with 0xA001 as the reflected polynomial.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return hex_without_crc + fmt::format("{:02x}{:02x}", crc & 0xFF, crc >> 8);
}

std::string pty_exchange(const std::string& link, std::vector<std::string> items) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", pty_script, link};
  argv.insert(argv.end(), items.begin(), items.end());
  auto r = korv_test::run_capture(argv, {}, 20s);
  auto out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The script prints "none" when no reply comes, so empty output means that it failed; its error
  // text is returned to show up in the comparison.
  return out.empty() ? r.err : out;
}

}  // namespace

TEST(SimPeers, LibmodbusAcceptsEveryReplyAndTheLogKeepsTheLast5000) {
  ColdRoom s;
  ASSERT_TRUE(s.ready());
  const std::string tcp = fmt::format("127.0.0.1:{}", s.port);
  auto over_tcp = s.lm_client({"tcp", tcp, "10", "1000", "0", "20", "7", "6", "8", "30"});
  EXPECT_NE(over_tcp.find("done reads=1000 failed=0 crc=0 timeouts=0 other=0 write=ok"), std::string::npos) << over_tcp;
  auto over_pty = s.lm_client({"rtu", s.link, "10", "200", "0", "20"});
  EXPECT_NE(over_pty.find("done reads=200 failed=0 crc=0 timeouts=0 other=0"), std::string::npos) << over_pty;
  // 1000 reads and one write over TCP plus 200 reads over the pty make 1201; the 4799 reads below
  // bring the total to 6000.
  EXPECT_TRUE(s.probe->wait([&](const SharedModel&) { return s.received() == 1201; })) << s.received();

  // 6000 requests in all: the frame log holds exactly the last 5000.
  auto more = s.lm_client({"tcp", tcp, "10", "4799", "0", "20"});
  EXPECT_NE(more.find("done reads=4799 failed=0"), std::string::npos) << more;
  EXPECT_TRUE(s.probe->wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "cold");
    return c && c->frame_counter == 6000;
  }));
  auto c = s.probe->connection("cold");
  // Asserted before front() and back() are used, which need a log that is not empty.
  ASSERT_EQ(c->frame_log.size(), 5000u);
  // Sequence numbers start at 1, so the last 5000 of 6000 begin at 6000 - 5000 + 1 = 1001.
  EXPECT_EQ(c->frame_log.front().seq, 1001u);
  EXPECT_EQ(c->frame_log.back().seq, 6000u);
}

TEST(SimPeers, BadCrcOnThePtyIsSeenByLibmodbus) {
  ColdRoom s;
  ASSERT_TRUE(s.ready());
  SimulatorFaults f;
  f.bad_crc_on = true;
  // At 100 percent every reply is hit, which makes the count of 20 failures below exact.
  f.bad_crc_percent = 100;
  s.faults(f);
  auto out = s.lm_client({"rtu", s.link, "10", "20", "0", "20"});
  EXPECT_NE(out.find("done reads=0 failed=20 crc=20"), std::string::npos) << out;
  EXPECT_NE(out.find("last=Invalid CRC"), std::string::npos) << out;
}

TEST(SimPeers, RawFramesOnThePtyAreFramedByTheLinesSilences) {
  ColdRoom s;
  ASSERT_TRUE(s.ready());
  // Unit 10, function 03, two registers from address 0.
  const std::string read = rtu_frame("0a0300000002");
  std::string broken = read;
  // Changes only the last hex digit, so the frame keeps its length and fails on the CRC alone:
  // c570 becomes c571.
  broken.back() = broken.back() == '0' ? '1' : '0';
  // A broken CRC: nothing comes back and nothing is logged.
  EXPECT_EQ(pty_exchange(s.link, {broken}), "none");
  EXPECT_EQ(s.received(), 0u);
  // A cut-off FC16 header that claims 250 bytes, then after 50 ms a whole read: the read is
  // answered.
  auto answer = pty_exchange(s.link, {"0a1000000064fa", "+50:" + read});
  // Unit 0a, function 03 and a byte count of 04, for two registers of two bytes; the values are
  // left unchecked.
  EXPECT_EQ(answer.substr(0, 6), "0a0304") << answer;
  // Function codes the device does not serve: exception 01, over the pty and over TCP.
  for (const char* pdu : {"11", "170000000100000001020000", "2b0e0100"}) {
    SCOPED_TRACE(pdu);
    const std::string fc = std::string(pdu).substr(0, 2);
    // An exception reply sets the top bit of the function code and adds the code 01: 0x11 gives
    // "9101", 0x2b gives "ab01".
    const std::string exception = fmt::format("{:02x}", std::stoi(fc, nullptr, 16) | 0x80) + "01";
    EXPECT_EQ(pty_exchange(s.link, {rtu_frame("0a" + std::string(pdu))}), rtu_frame("0a" + exception));
    // The same PDU over TCP has an MBAP header in place of the CRC; its length field counts the
    // unit byte too, so "11" is sent with length 2.
    auto r = korv_test::run_capture({"/usr/bin/python3", "-c", R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.settimeout(1)
pdu = bytes.fromhex(sys.argv[2])
s.sendall(b"\x00\x07\x00\x00" + (len(pdu) + 1).to_bytes(2, "big") + b"\x0a" + pdu)
print(s.recv(300).hex())
)",
                                     std::to_string(s.port), pdu},
                                    {}, 20s);
    // The reply repeats transaction id 7, and its length of 3 covers the unit and the two
    // exception bytes.
    EXPECT_EQ(r.out, "0007000000030a" + exception + "\n") << r.err;
  }
}

TEST(SimPeers, TheDelayFaultDelaysEachClientOnItsOwn) {
  ColdRoom s;
  ASSERT_TRUE(s.ready());
  SimulatorFaults f;
  f.delay_on = true;
  f.delay_ms = 500;
  f.delay_percent = 100;
  s.faults(f);
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", R"(
import socket, sys, threading, time
port = int(sys.argv[1])
req = bytes.fromhex("0001000000060a0300000002")
def one(sock):
    t = time.monotonic()
    sock.sendall(req)
    sock.recv(300)
    return time.monotonic() - t
a = socket.create_connection(("127.0.0.1", port))
b = socket.create_connection(("127.0.0.1", port))
out = {}
def first():
    out["a"] = [one(a) for _ in range(3)]
th = threading.Thread(target=first)
th.start()
time.sleep(0.25)
out["b"] = one(b)
th.join()
print(" ".join("%.3f" % x for x in out["a"]), "%.3f" % out["b"])
)",
                                   std::to_string(s.port)},
                                  {}, 20s);
  std::istringstream in(r.out);
  double a1 = 0, a2 = 0, a3 = 0, b = 0;
  // If the script fails, the four numbers do not parse, and the test stops here with the script's
  // output and errors.
  ASSERT_TRUE(in >> a1 >> a2 >> a3 >> b) << r.out << r.err;
  for (double a : {a1, a2, a3}) EXPECT_GE(a, 0.5);
  EXPECT_GE(b, 0.5);
  EXPECT_LE(b, 0.65);  // its own delay, not queued behind the first client's
}
