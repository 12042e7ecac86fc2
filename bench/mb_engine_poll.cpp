// Polling rate of the Modbus engine against libmodbus's own client, over loopback to
// libmodbus servers: one connection with 16 devices of 125 holding registers, then eight
// connections at once. Prints rates, p95 latencies and their ratios; judges nothing.
//
// mb_engine_poll [--seconds N]
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/engine/engine.hpp"
#include "mb/map_json.hpp"

using namespace mb;
using namespace mb::engine;
using Clock = std::chrono::steady_clock;

namespace {

struct Server {
  korv_test::Process process;
  int port = 0;
};

std::optional<Server> start_server(const korv_test::TempDir& dir, int n) {
  Server s;
  auto out = dir.path() / fmt::format("lm{}.out", n);
  korv_test::SpawnOptions opts;
  opts.stdout_file = out;
  s.process = korv_test::Process({(korv_test::bin_dir() / "lm_server").string(), "0", "125"}, opts);
  bool ok = korv_test::wait_until(
      [&] {
        std::ifstream in(out);
        std::string word;
        if (in >> word >> s.port && word == "ready") return true;
        return !s.process.running();
      },
      std::chrono::seconds(10));
  if (!ok || s.port == 0) return std::nullopt;
  return s;
}

std::uint32_t p95_of(std::vector<std::uint32_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  std::size_t k = std::max<std::size_t>((n * 95 + 99) / 100, 1) - 1;
  return v[std::min(k, n - 1)];
}

ConnectionProfile profile_for(const std::string& id, int port) {
  ConnectionProfile p;
  p.id = id;
  p.name = id;
  p.transport = TransportProfile::tcp("127.0.0.1", static_cast<std::uint16_t>(port));
  p.timeout_ms = 1000;
  p.interval_ms = 0;
  for (std::uint8_t u = 1; u <= 16; ++u) p.devices.push_back(DeviceProfile{u, fmt::format("d{}", u), "hr125.mbmap.json", 0, true});
  return p;
}

std::uint64_t ok_total(const ModbusSharedState& shared) {
  return shared.read([](const SharedModel& m) {
    std::uint64_t n = 0;
    for (auto& c : m.connections)
      for (auto& d : c.devices) n += d.ok_count;
    return n;
  });
}

// CPU time the engine thread has used so far, user and kernel apart, in seconds.
struct ThreadCpu {
  double user = 0, kernel = 0;
};

std::optional<ThreadCpu> engine_thread_cpu() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "mb-engine") continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // Fields after the parenthesised name: state is the 3rd field, utime the 14th, stime the 15th.
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int k = 3; k <= 13; ++k) rest >> field;
    double ut = 0, st = 0;
    if (!(rest >> ut >> st)) return std::nullopt;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return ThreadCpu{ut / tick, st / tick};
  }
  return std::nullopt;
}

struct EngineRun {
  double rate = 0;
  double user_us_per_poll = 0, kernel_us_per_poll = 0;  // the engine thread's CPU time per poll
  std::uint32_t p95_us = 0;
  std::uint32_t gap_p50_us = 0;  // one connection's reply to its next request, the median
};

// Polls through the engine with one connection per port for `seconds`.
std::optional<EngineRun> run_engine(const std::vector<int>& ports, double seconds) {
  korv_test::TempDir maps("mb-bench-maps");
  DeviceMap map;
  map.title = "bench";
  map.max_per_read = 125;
  for (std::uint16_t a = 0; a < 125; ++a) {
    MapRegister r;
    r.address = a;
    r.name = fmt::format("r{}", a);
    r.kind = RegisterKind::Holding;
    map.registers.push_back(r);
  }
  korv_test::write_file(maps.path() / "hr125.mbmap.json", write_device_map_json(map));
  auto started = start_engine(maps.path(), EngineSshSettings{}, [] {});
  if (!started) return std::nullopt;
  for (std::size_t i = 0; i < ports.size(); ++i)
    started->handle.send(cmd::UpsertConnection{profile_for(fmt::format("c{}", i), ports[i])});
  // Warm up: every device has read once.
  bool warm = korv_test::wait_until(
      [&] {
        return started->shared->read([&](const SharedModel& m) {
          if (m.connections.size() != ports.size()) return false;
          for (auto& c : m.connections)
            for (auto& d : c.devices)
              if (d.ok_count == 0) return false;
          return true;
        });
      },
      std::chrono::seconds(10));
  if (!warm) return std::nullopt;
  auto t0 = Clock::now();
  auto n0 = ok_total(*started->shared);
  auto cpu0 = engine_thread_cpu();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto n1 = ok_total(*started->shared);
  auto cpu1 = engine_thread_cpu();
  auto t1 = Clock::now();
  EngineRun run;
  run.rate = static_cast<double>(n1 - n0) / std::chrono::duration<double>(t1 - t0).count();
  if (cpu0 && cpu1 && n1 > n0) {
    const double polls = static_cast<double>(n1 - n0);
    run.user_us_per_poll = (cpu1->user - cpu0->user) * 1e6 / polls;
    run.kernel_us_per_poll = (cpu1->kernel - cpu0->kernel) * 1e6 / polls;
  }
  run.p95_us = started->shared->read([](const SharedModel& m) {
    std::vector<std::uint32_t> lat;
    for (auto& c : m.connections)
      for (auto& e : c.frame_log)
        if (e.done_us >= e.sent_us) lat.push_back(static_cast<std::uint32_t>(e.done_us - e.sent_us));
    return p95_of(std::move(lat));
  });
  run.gap_p50_us = started->shared->read([](const SharedModel& m) {
    std::vector<std::uint32_t> gaps;
    if (m.connections.empty()) return 0u;
    const auto& log = m.connections[0].frame_log;
    for (std::size_t k = 1; k < log.size(); ++k)
      if (log[k].sent_us >= log[k - 1].done_us) gaps.push_back(static_cast<std::uint32_t>(log[k].sent_us - log[k - 1].done_us));
    if (gaps.empty()) return 0u;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
  });
  started->handle.stop();
  return run;
}

struct ClientRun {
  double rate = 0;
  std::uint32_t p95_us = 0;
};

std::optional<ClientRun> run_libmodbus(int port, double seconds) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  if (!ctx || modbus_connect(ctx) != 0) {
    if (ctx) modbus_free(ctx);
    return std::nullopt;
  }
  std::uint16_t regs[125];
  std::vector<std::uint32_t> lat;
  lat.reserve(200000);
  std::uint64_t ok = 0;
  auto t0 = Clock::now();
  auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  int unit = 1;
  while (Clock::now() < end) {
    modbus_set_slave(ctx, unit);
    auto a = Clock::now();
    int rc = modbus_read_registers(ctx, 0, 125, regs);
    auto b = Clock::now();
    if (rc == 125) {
      ++ok;
      lat.push_back(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count()));
    }
    unit = unit % 16 + 1;
  }
  auto t1 = Clock::now();
  modbus_close(ctx);
  modbus_free(ctx);
  ClientRun r;
  r.rate = static_cast<double>(ok) / std::chrono::duration<double>(t1 - t0).count();
  r.p95_us = p95_of(std::move(lat));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::max(0.2, std::atof(argv[++i]));
    else if (a == "--smoke") seconds = 1;
  }
  korv_test::TempDir dir("mb-bench");
  std::vector<Server> servers;
  std::vector<int> ports;
  for (int i = 0; i < 8; ++i) {
    auto s = start_server(dir, i);
    if (!s) {
      std::fprintf(stderr, "mb_engine_poll: lm_server did not start\n");
      return 1;
    }
    ports.push_back(s->port);
    servers.push_back(std::move(*s));
  }

  auto one = run_engine({ports[0]}, seconds);
  auto lm = run_libmodbus(ports[0], seconds);
  auto eight = run_engine(ports, seconds);
  if (!one || !lm || !eight) {
    std::fprintf(stderr, "mb_engine_poll: a run did not complete\n");
    return 1;
  }
  std::printf("one connection, 16 devices x 125 holding registers, %.1f s each\n", seconds);
  std::printf("  korvel engine : %10.0f polls/s  p95 %6u us  (median %u us from a reply to the next request)\n",
              one->rate, one->p95_us, one->gap_p50_us);
  std::printf("  libmodbus     : %10.0f polls/s  p95 %6u us\n", lm->rate, lm->p95_us);
  std::printf("  rate ratio (korvel / libmodbus): %.3f (goal >= 0.9)\n", lm->rate > 0 ? one->rate / lm->rate : 0.0);
  // An interval of 0 runs as 1 ms: no device is polled more often than 1000 times a second.
  const double ceiling = 16 * 1000.0;
  std::printf("  the 1 ms interval allows at most %.0f polls/s: %.3f of libmodbus's rate, korvel reaches %.3f of it\n",
              ceiling, lm->rate > 0 ? ceiling / lm->rate : 0.0, one->rate / ceiling);
  std::printf("  p95 ratio  (korvel / libmodbus): %.3f\n",
              lm->p95_us > 0 ? static_cast<double>(one->p95_us) / lm->p95_us : 0.0);
  std::printf("eight connections at once\n");
  std::printf("  korvel engine : %10.0f polls/s  p95 %6u us\n", eight->rate, eight->p95_us);
  std::printf("  ratio to one connection: %.3f (goal >= 6)\n", one->rate > 0 ? eight->rate / one->rate : 0.0);
  // Every connection runs on the one engine thread, so its CPU time per poll bounds the
  // aggregate rate; the kernel's part (the loopback send and receive) is the floor.
  if (eight->kernel_us_per_poll > 0) {
    const double kernel_ceiling = 1e6 / eight->kernel_us_per_poll;
    std::printf("  engine thread per poll: %.1f us in the program, %.1f us in the kernel\n", eight->user_us_per_poll,
                eight->kernel_us_per_poll);
    std::printf("  the kernel time alone allows at most %.0f polls/s on one thread: %.3f of one connection's rate\n",
                kernel_ceiling, one->rate > 0 ? kernel_ceiling / one->rate : 0.0);
  }
  for (auto& s : servers) s.process.stop();
  // The figure the goal judges: one connection's rate against libmodbus's.
  std::printf("ratio %.3f\n", lm->rate > 0 ? one->rate / lm->rate : 0.0);
  return 0;
}
