// How fast the simulated cold-room controller serves strict clients, against libmodbus's own
// server on the same loopback: libmodbus clients read holding registers 0..19 of unit 10 in
// a loop, one client and then eight at once. Prints requests per second, p99 latencies and
// their ratios; judges nothing. Each side's time is cut into slices taken in turn (simulator,
// libmodbus, libmodbus, simulator, ...), so that a change in the machine's load during the run
// weighs on both alike.
//
// Beside the rates, where one round trip goes: the serving side's CPU time a request (the
// simulator's serving threads, libmodbus's server process), the clients' own, and the rest,
// the time neither side ran (the wake-ups and the loopback's delivery).
//
// mb_sim_serve [--seconds N] [--slices K] [--clients N]
// (10 s a side, in 10 slices, one client and then eight, by default)
#include <modbus.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "korv_test/process.hpp"
#include "process_stats.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/engine/engine.hpp"
#include "mb/map_json.hpp"
#include "mb/samples.hpp"

using namespace mb;
using namespace mb::engine;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
  double rate = 0;  // requests per second, all clients together
  double p99_us = 0;
  double mean_us = 0;  // a round trip, as one client sees it
  std::uint64_t errors = 0;
  double server_us = 0, client_us = 0;  // CPU time a request
};

// What the slices of one side have measured so far.
struct Tally {
  std::vector<std::uint32_t> latencies;
  double elapsed = 0;
  std::uint64_t errors = 0;
  double server_cpu = 0, client_cpu = 0;  // seconds
  double client_time = 0;                 // the clients' time summed over them, seconds

  Run run() {
    Run r;
    r.errors = errors;
    const double n = static_cast<double>(latencies.size());
    r.rate = elapsed > 0 ? n / elapsed : 0;
    if (!latencies.empty()) {
      r.mean_us = client_time * 1e6 / n;
      r.server_us = server_cpu * 1e6 / n;
      r.client_us = client_cpu * 1e6 / n;
      std::sort(latencies.begin(), latencies.end());
      r.p99_us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return r;
  }
};

double thread_cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The time on a CPU of the tasks under `tasks` (/proc/self/task, /proc/PID/task) whose names
// start with `prefix` (any when empty), in seconds, from their schedstat.
double tasks_cpu_seconds(const std::filesystem::path& tasks, std::string_view prefix) {
  double sum = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    if (!prefix.empty()) {
      const std::string comm = bench_procs::read_text(task.path() / "comm");
      if (!comm.starts_with(prefix)) continue;
    }
    std::istringstream schedstat(bench_procs::read_text(task.path() / "schedstat"));
    std::uint64_t ns = 0;
    if (schedstat >> ns) sum += static_cast<double>(ns) / 1e9;
  }
  return sum;
}

// `clients` libmodbus connections, each on its own thread, reading for `seconds`; the serving
// side's CPU time is `server_cpu()` before and after.
template <class ServerCpu>
void hammer(int port, int clients, double seconds, Tally& tally, ServerCpu server_cpu) {
  std::atomic<bool> go{false};
  std::vector<std::vector<std::uint32_t>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::uint64_t> errors(static_cast<std::size_t>(clients), 0);
  std::vector<double> cpu(static_cast<std::size_t>(clients), 0), spent(static_cast<std::size_t>(clients), 0);
  std::vector<std::thread> threads;
  Clock::time_point end;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
      modbus_set_slave(ctx, 10);
      if (modbus_connect(ctx) != 0) {
        errors[static_cast<std::size_t>(c)] = 1;
        modbus_free(ctx);
        return;
      }
      uint16_t regs[20];
      auto& lat = latencies[static_cast<std::size_t>(c)];
      lat.reserve(1 << 20);
      while (!go.load()) std::this_thread::yield();
      const double cpu0 = thread_cpu_seconds();
      const auto t0 = Clock::now();
      while (Clock::now() < end) {
        auto t = Clock::now();
        if (modbus_read_registers(ctx, 0, 20, regs) != 20) ++errors[static_cast<std::size_t>(c)];
        lat.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count()));
      }
      spent[static_cast<std::size_t>(c)] = std::chrono::duration<double>(Clock::now() - t0).count();
      cpu[static_cast<std::size_t>(c)] = thread_cpu_seconds() - cpu0;
      modbus_close(ctx);
      modbus_free(ctx);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all connected
  const double server0 = server_cpu();
  auto start = Clock::now();
  end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (auto& t : threads) t.join();
  tally.elapsed += std::chrono::duration<double>(Clock::now() - start).count();
  tally.server_cpu += server_cpu() - server0;
  for (auto& l : latencies) tally.latencies.insert(tally.latencies.end(), l.begin(), l.end());
  for (auto e : errors) tally.errors += e;
  for (double c : cpu) tally.client_cpu += c;
  for (double t : spent) tally.client_time += t;
}

std::optional<int> ready_port(const std::filesystem::path& out, korv_test::Process& p) {
  int port = 0;
  bool ok = korv_test::wait_until(
      [&] {
        std::ifstream in(out);
        std::string word;
        if (in >> word >> port && word == "ready") return true;
        return !p.running();
      },
      std::chrono::seconds(10));
  if (!ok || port == 0) return std::nullopt;
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  int slices = 10;
  std::vector<int> counts{1, 8};
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--slices") == 0) slices = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--clients") == 0) counts = {std::max(1, std::atoi(argv[i + 1]))};
  }
  korv_test::TempDir dir("mb-sim-serve");
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  const auto maps = dir.path() / "maps";
  std::filesystem::create_directories(maps);
  for (auto& [name, map] : builtin_samples())
    if (map.title == "Cold-room controller") {
      std::ofstream(maps / "cold.mbmap.json") << write_device_map_json(map);
    }
  auto engine = start_engine(maps, EngineSshSettings{}, nullptr);
  if (!engine) {
    std::fprintf(stderr, "mb_sim_serve: the engine did not start\n");
    return 1;
  }
  ConnectionProfile p;
  p.id = "cold";
  p.name = "cold room";
  p.transport = TransportProfile::simulator("cold.mbmap.json", 10, "127.0.0.1:0");
  p.devices = {DeviceProfile{10, "cold room", "cold.mbmap.json", std::nullopt, true}};
  engine->handle.send(cmd::UpsertConnection{p});
  engine->handle.send(cmd::ConnectConnection{"cold"});
  int sim_port = 0;
  korv_test::wait_until(
      [&] {
        return engine->shared->read([&](const SharedModel& m) {
          auto* c = find_connection_state(m.connections, "cold");
          if (!c || c->status.kind != ConnectionStatus::Kind::Serving || !c->status.tcp) return false;
          sim_port = std::stoi(c->status.tcp->substr(c->status.tcp->rfind(':') + 1));
          return true;
        });
      },
      std::chrono::seconds(10));
  if (sim_port == 0) {
    std::fprintf(stderr, "mb_sim_serve: the simulator does not serve\n");
    return 1;
  }
  korv_test::SpawnOptions opts;
  opts.stdout_file = dir.path() / "lm.out";
  korv_test::Process lm({(korv_test::bin_dir() / "lm_server").string(), "0", "20"}, opts);
  auto lm_port = ready_port(dir.path() / "lm.out", lm);
  if (!lm_port) {
    std::fprintf(stderr, "mb_sim_serve: lm_server did not start\n");
    return 1;
  }

  // The simulator's clients are served on its threads "mb-sim-N"; libmodbus's, in its process.
  const auto sim_cpu = [] { return tasks_cpu_seconds("/proc/self/task", "mb-sim-"); };
  const auto lm_tasks = std::filesystem::path("/proc") / std::to_string(lm.pid()) / "task";
  const auto lm_cpu = [&] { return tasks_cpu_seconds(lm_tasks, ""); };
  double ratio = 1e9;
  for (int clients : counts) {
    Tally sim_tally, lib_tally;
    for (int k = 0; k < slices; ++k) {
      const double slice = seconds / slices;
      if (k % 2 == 0) {
        hammer(sim_port, clients, slice, sim_tally, sim_cpu);
        hammer(*lm_port, clients, slice, lib_tally, lm_cpu);
      } else {
        hammer(*lm_port, clients, slice, lib_tally, lm_cpu);
        hammer(sim_port, clients, slice, sim_tally, sim_cpu);
      }
    }
    Run sim = sim_tally.run();
    Run lib = lib_tally.run();
    const double rate_ratio = lib.rate > 0 ? sim.rate / lib.rate : 0;
    const double p99_ratio = sim.p99_us > 0 ? lib.p99_us / sim.p99_us : 0;
    std::printf("%d client%s: simulator %.0f req/s (p99 %.0f us, %llu errors), libmodbus %.0f req/s (p99 %.0f us, "
                "%llu errors); rate ratio %.3f, p99 ratio %.3f (information)\n",
                clients, clients == 1 ? "" : "s", sim.rate, sim.p99_us, static_cast<unsigned long long>(sim.errors),
                lib.rate, lib.p99_us, static_cast<unsigned long long>(lib.errors), rate_ratio, p99_ratio);
    // A round trip as a client sees it: the serving side's CPU time, the client's own, and, with
    // one client, the time in between that neither ran.
    for (const auto& [name, r] : {std::pair{"simulator", sim}, std::pair{"libmodbus", lib}}) {
      std::printf("  %-9s: round trip %.1f us; CPU a request: server %.2f us, client %.2f us", name, r.mean_us,
                  r.server_us, r.client_us);
      if (clients == 1) std::printf("; neither running %.1f us", std::max(0.0, r.mean_us - r.client_us - r.server_us));
      std::printf("\n");
    }
    ratio = std::min(ratio, rate_ratio);
  }
  engine->handle.stop();
  std::printf("ratio %.3f\n", ratio);
  return 0;
}
