/*
 * Runs an engine inside a test on temporary folders and supplies what such a test needs around it:
 * device maps, connection profiles, peer processes, a pseudo-terminal pair and a reader for the
 * peers' request log. The probe starts the engine in its constructor and stops it in its
 * destructor, and the queries in between look at the engine's shared model through its read call.
 * Helpers that start a process return only once it is usable, or return nothing.
 */
#include "korv_test/mb_engine_probe.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "mb/map_json.hpp"

namespace mb::engine::probe {

EngineProbe::EngineProbe() : EngineProbe(EngineSshSettings{}) {}

EngineProbe::EngineProbe(EngineSshSettings ssh) : maps_("mb-engine-maps"), runtime_("mb-engine-run") {
  // The simulator's RTU links go to the runtime folder: one of this probe's own.
  ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  // The callback captures this copy of the pointer, not the probe itself, and counts through it.
  auto counter = repaints_;
  auto r = start_engine(maps_.path(), std::move(ssh), [counter] { ++*counter; });
  // A failed start throws nothing and leaves started_ empty, so a test has to check it before
  // using wait or connection.
  if (r) started_.emplace(std::move(*r));
}

EngineProbe::~EngineProbe() {
  if (started_) started_->handle.stop();
}

void EngineProbe::write_map(const std::string& name, const DeviceMap& map) {
  korv_test::write_file(maps_.path() / name, write_device_map_json(map));
}

// The predicate is run anew on each poll, inside the model's read call. It needs a started engine,
// since started_ is dereferenced unchecked.
bool EngineProbe::wait(const std::function<bool(const SharedModel&)>& pred, std::chrono::milliseconds timeout) {
  return korv_test::wait_until([&] { return started_->shared->read([&](const SharedModel& m) { return pred(m); }); },
                               timeout);
}

// Hands out a copy of the state, so the result stays usable after the read call has ended.
std::optional<ConnectionState> EngineProbe::connection(const std::string& id) {
  return started_->shared->read([&](const SharedModel& m) -> std::optional<ConnectionState> {
    if (auto* c = find_connection_state(m.connections, id)) return *c;
    return std::nullopt;
  });
}

// Builds consecutive writable holding registers: start 100 and count 3 give r100, r101 and r102.
// Keep start + count within 65536 so that addresses and names agree.
DeviceMap holding_map(std::uint16_t start, std::uint16_t count, std::uint16_t max_per_read) {
  DeviceMap m;
  m.title = "test";
  m.max_per_read = max_per_read;
  for (std::uint16_t i = 0; i < count; ++i) {
    MapRegister r;
    r.address = static_cast<std::uint16_t>(start + i);
    r.name = "r" + std::to_string(start + i);
    r.kind = RegisterKind::Holding;
    r.writable = true;
    m.registers.push_back(r);
  }
  return m;
}

std::string peers_dir() { return std::string(KORVEL_SOURCE_DIR) + "/tests/peers"; }

std::optional<Peer> start_peer(std::vector<std::string> argv, const std::filesystem::path& folder,
                               const std::string& tag, std::chrono::milliseconds timeout) {
  Peer p;
  p.out = folder / (tag + ".out");
  korv_test::SpawnOptions opts;
  opts.stdout_file = p.out;
  opts.stderr_file = folder / (tag + ".err");
  p.process = korv_test::Process(std::move(argv), opts);
  // The wait also ends when the process exits, which spares a test the full timeout after a failed
  // start. That is why a true result alone does not mean ready.
  bool ok = korv_test::wait_until(
      [&] {
        // Opened afresh on each poll, so the first line is always read from its beginning.
        std::ifstream in(p.out);
        std::string line;
        // A line cut off before its newline sets the end-of-file flag, so good() rejects it and a
        // half-written "ready 50" is not taken for the whole value.
        if (std::getline(in, line) && line.rfind("ready ", 0) == 0 && in.good()) {
          p.ready = line.substr(6);
          return true;
        }
        return !p.process.running();
      },
      timeout);
  // Catches the timeout, an exit without a ready line, and a ready line with nothing after the
  // prefix.
  if (!ok || p.ready.empty()) return std::nullopt;
  return p;
}

std::optional<korv_test::Process> start_pty_pair(const std::filesystem::path& folder) {
  auto a = folder / "ttyA", b = folder / "ttyB";
  korv_test::SpawnOptions opts;
  opts.stderr_file = folder / "socat.err";
  korv_test::Process p({"socat", "-d", "-d", "pty,raw,echo=0,link=" + a.string(), "pty,raw,echo=0,link=" + b.string()},
                       opts);
  // socat creates the two links itself some time after it starts, so opening either path earlier
  // could fail.
  if (!korv_test::wait_until([&] { return std::filesystem::exists(a) && std::filesystem::exists(b); },
                             std::chrono::seconds(5)))
    return std::nullopt;
  return p;
}

// The port is narrowed to 16 bits, so it must lie in 0 to 65535.
ConnectionProfile tcp_profile(const std::string& id, int port, std::vector<DeviceProfile> devices) {
  ConnectionProfile p;
  p.id = id;
  p.name = id;
  p.transport = TransportProfile::tcp("127.0.0.1", static_cast<std::uint16_t>(port));
  p.timeout_ms = 1000;
  p.interval_ms = 100;
  p.devices = std::move(devices);
  return p;
}

ConnectionProfile rtu_profile(const std::string& id, const std::string& path, LineSettings line, bool echo,
                              std::vector<DeviceProfile> devices) {
  ConnectionProfile p;
  p.id = id;
  p.name = id;
  p.transport = TransportProfile::rtu_port(path, line, echo);
  p.timeout_ms = 1000;
  p.interval_ms = 100;
  p.devices = std::move(devices);
  return p;
}

// Keeps the order of the log and skips lines of other kinds. A file that cannot be opened gives an
// empty list.
std::vector<LoggedRequest> read_peer_log(const std::filesystem::path& path) {
  std::vector<LoggedRequest> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "connect") {
      // A connect entry has no request fields; its tid of -1 is the same mark that "tid=-" gets
      // below.
      out.push_back(LoggedRequest{true, 0, -1, 0, 0});
      continue;
    }
    if (line.rfind("request ", 0) != 0) continue;
    LoggedRequest r;
    std::istringstream ss(line.substr(8));
    std::string field;
    while (ss >> field) {
      // Splits at the first equals sign, so "unit=1" gives "unit" and "1". Words without one and
      // unknown keys are passed over, but a known key with a non-numeric value makes the
      // conversion throw.
      auto eq = field.find('=');
      if (eq == std::string::npos) continue;
      auto key = field.substr(0, eq), value = field.substr(eq + 1);
      if (key == "t") r.t = std::stod(value);
      else if (key == "tid") r.tid = value == "-" ? -1 : std::stoi(value);
      else if (key == "unit") r.unit = std::stoi(value);
      else if (key == "fc") r.fc = std::stoi(value);
    }
    out.push_back(r);
  }
  return out;
}

bool pty_takes_parity(const std::filesystem::path& pty) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK keeps the
  // open from waiting for a carrier.
  int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  bool ok = ::tcgetattr(fd, &t) == 0;
  if (ok) {
    // Parity is added to the current settings, so the answer from tcsetattr concerns this one
    // change.
    t.c_cflag |= PARENB;
    ok = ::tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace mb::engine::probe
