// How fast the simulated cold-room controller serves strict clients, against libmodbus's own
// server on the same loopback: libmodbus clients read holding registers 0..19 of unit 10 in
// a loop, one client and then eight at once. Prints requests per second, p99 latencies and
// their ratios; judges nothing. Each side's time is cut into slices taken in turn (simulator,
// libmodbus, libmodbus, simulator, ...), so that a change in the machine's load during the run
// weighs on both alike.
//
// Beside the rates, where one round trip goes: the serving side's CPU time a request (the
// simulator's serving threads, libmodbus's server process), the clients' own, and the rest,
// the time neither side ran (the wake-ups and the loopback's delivery). Of that rest, the time
// each side was woken but waited for a CPU, and how often a request each side was put on one,
// from the scheduler's own figures. Then the spread of the slices' rates, and with one client
// how often the client and its server were found on one CPU, each slice counted with those
// mostly so or with those mostly apart: on a busy machine a pair parted serves at half the rate.
//
// mb_sim_serve [--seconds N] [--slices K] [--clients N]
// (10 s a side, in 40 slices, one client and then eight, by default)
#include <fcntl.h>
#include <modbus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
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
  double server_wait_us = 0, client_wait_us = 0;  // time a request woken and waiting for a CPU
  double server_slices = 0;                       // times a request the serving side was put on a CPU
};

// What the slices of one side have measured so far.
struct Tally {
  std::vector<std::uint32_t> latencies;
  double elapsed = 0;
  std::uint64_t errors = 0;
  double server_cpu = 0, client_cpu = 0;    // seconds
  double server_wait = 0, client_wait = 0;  // seconds woken and waiting for a CPU
  double server_slices = 0;                 // the times the serving side was put on a CPU
  double client_time = 0;                   // the clients' time summed over them, seconds
  std::vector<double> slice_rates;          // requests per second in each slice, in turn
  std::vector<double> slice_together;       // with one client: the share of a slice's looks that found
                                            // the client and its server last on one CPU

  Run run() {
    Run r;
    r.errors = errors;
    const double n = static_cast<double>(latencies.size());
    r.rate = elapsed > 0 ? n / elapsed : 0;
    if (!latencies.empty()) {
      r.mean_us = client_time * 1e6 / n;
      r.server_us = server_cpu * 1e6 / n;
      r.client_us = client_cpu * 1e6 / n;
      r.server_wait_us = server_wait * 1e6 / n;
      r.client_wait_us = client_wait * 1e6 / n;
      r.server_slices = server_slices / n;
      std::sort(latencies.begin(), latencies.end());
      r.p99_us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return r;
  }
};

// A task's scheduler figures from its schedstat: its time on a CPU, its time woken and waiting
// for one (seconds), and the times it was put on one.
struct Sched {
  double run = 0, wait = 0, slices = 0;
  Sched& operator+=(const Sched& o) {
    run += o.run;
    wait += o.wait;
    slices += o.slices;
    return *this;
  }
  Sched operator-(const Sched& o) const { return {run - o.run, wait - o.wait, slices - o.slices}; }
};

Sched sched_of(const std::filesystem::path& schedstat) {
  std::istringstream in(bench_procs::read_text(schedstat));
  std::uint64_t run = 0, wait = 0, slices = 0;
  Sched s;
  if (in >> run >> wait >> slices)
    s = {static_cast<double>(run) / 1e9, static_cast<double>(wait) / 1e9, static_cast<double>(slices)};
  return s;
}

// The calling thread's.
Sched thread_sched() { return sched_of("/proc/thread-self/schedstat"); }

// The tasks under `tasks` (/proc/self/task, /proc/PID/task) whose names start with `prefix`
// (any when empty), summed.
Sched tasks_sched(const std::filesystem::path& tasks, std::string_view prefix) {
  Sched sum;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    if (!prefix.empty()) {
      const std::string comm = bench_procs::read_text(task.path() / "comm");
      if (!comm.starts_with(prefix)) continue;
    }
    sum += sched_of(task.path() / "schedstat");
  }
  return sum;
}

// `clients` libmodbus connections, each on its own thread, reading for `seconds`; the serving
// side's scheduler figures are `server_sched()` before and after.
// The CPU a task last ran on, from its stat file; -1 when unknown.
// Read with plain calls: the task may have ended, and a stream reports that by throwing.
int last_cpu(const std::filesystem::path& stat_path) {
  char text[1024];
  const int fd = ::open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  const std::string_view stat(text, static_cast<std::size_t>(n));
  const auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream in(std::string(stat.substr(close_paren + 2)));
  std::string field;
  // The state is the third field and the CPU the thirty-ninth.
  for (int i = 3; i < 39 && in >> field; ++i) {
  }
  int cpu = -1;
  in >> cpu;
  return cpu;
}

template <class ServerSched>
void hammer(int port, int clients, double seconds, Tally& tally, ServerSched server_sched,
            const std::function<std::filesystem::path()>& server_stat = {}) {
  std::atomic<bool> go{false};
  std::atomic<int> ready{0};  // clients connected and served once, or given up
  std::vector<std::vector<std::uint32_t>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::uint64_t> errors(static_cast<std::size_t>(clients), 0);
  std::vector<Sched> sched(static_cast<std::size_t>(clients));
  std::vector<double> spent(static_cast<std::size_t>(clients), 0);
  std::atomic<pid_t> client_tid{0};
  std::vector<std::thread> threads;
  Clock::time_point end;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
      modbus_set_slave(ctx, 10);
      if (modbus_connect(ctx) != 0) {
        errors[static_cast<std::size_t>(c)] = 1;
        modbus_free(ctx);
        ++ready;
        return;
      }
      if (c == 0) client_tid = ::gettid();
      uint16_t regs[20];
      auto& lat = latencies[static_cast<std::size_t>(c)];
      lat.reserve(1 << 20);
      // One request before the slice, so that the server has taken the connection in.
      (void)modbus_read_registers(ctx, 0, 20, regs);
      ++ready;
      while (!go.load()) std::this_thread::yield();
      const Sched sched0 = thread_sched();
      const auto t0 = Clock::now();
      while (Clock::now() < end) {
        auto t = Clock::now();
        if (modbus_read_registers(ctx, 0, 20, regs) != 20) ++errors[static_cast<std::size_t>(c)];
        lat.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count()));
      }
      spent[static_cast<std::size_t>(c)] = std::chrono::duration<double>(Clock::now() - t0).count();
      sched[static_cast<std::size_t>(c)] = thread_sched() - sched0;
      modbus_close(ctx);
      modbus_free(ctx);
    });
  for (const auto limit = Clock::now() + std::chrono::seconds(10); ready.load() < clients && Clock::now() < limit;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const Sched server0 = server_sched();
  auto start = Clock::now();
  end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  // With one client, where it and its server are, looked at every half millisecond.
  std::size_t looks = 0, together = 0;
  const auto server_at = clients == 1 && server_stat ? server_stat() : std::filesystem::path();
  if (!server_at.empty() && client_tid.load() != 0) {
    const auto client_stat = std::filesystem::path("/proc/self/task") / std::to_string(client_tid.load()) / "stat";
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const int a = last_cpu(client_stat), b = last_cpu(server_at);
      if (a < 0 || b < 0) continue;
      ++looks;
      if (a == b) ++together;
    }
  }
  for (auto& t : threads) t.join();
  if (looks != 0) tally.slice_together.push_back(static_cast<double>(together) / static_cast<double>(looks));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  tally.elapsed += elapsed;
  std::size_t served = 0;
  for (const auto& l : latencies) served += l.size();
  tally.slice_rates.push_back(elapsed > 0 ? static_cast<double>(served) / elapsed : 0);
  const Sched server = server_sched() - server0;
  tally.server_cpu += server.run;
  tally.server_wait += server.wait;
  tally.server_slices += server.slices;
  for (auto& l : latencies) tally.latencies.insert(tally.latencies.end(), l.begin(), l.end());
  for (auto e : errors) tally.errors += e;
  for (const Sched& c : sched) {
    tally.client_cpu += c.run;
    tally.client_wait += c.wait;
  }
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
  // Each slice is a new placement of the clients on the CPUs, and on a busy machine one
  // placement serves three times faster than another: many short slices weigh both sides over
  // many placements.
  int slices = 40;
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
  const auto sim_sched = [] { return tasks_sched("/proc/self/task", "mb-sim-"); };
  const auto lm_tasks = std::filesystem::path("/proc") / std::to_string(lm.pid()) / "task";
  const auto lm_sched = [&] { return tasks_sched(lm_tasks, ""); };
  // With one client, the serving thread (or process) whose CPU is looked at.
  const std::function<std::filesystem::path()> sim_stat = [] {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
      if (bench_procs::read_text(task.path() / "comm").starts_with("mb-sim-1\n")) return task.path() / "stat";
    return std::filesystem::path();
  };
  const std::function<std::filesystem::path()> lm_stat = [&] {
    return std::filesystem::path("/proc") / std::to_string(lm.pid()) / "stat";
  };
  double ratio = 1e9;
  for (int clients : counts) {
    Tally sim_tally, lib_tally;
    for (int k = 0; k < slices; ++k) {
      const double slice = seconds / slices;
      if (k % 2 == 0) {
        hammer(sim_port, clients, slice, sim_tally, sim_sched, sim_stat);
        hammer(*lm_port, clients, slice, lib_tally, lm_sched, lm_stat);
      } else {
        hammer(*lm_port, clients, slice, lib_tally, lm_sched, lm_stat);
        hammer(sim_port, clients, slice, sim_tally, sim_sched, sim_stat);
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
      std::printf("\n             waiting for a CPU a request: server %.2f us, client %.2f us; server put on a CPU %.2f "
                  "times a request\n",
                  r.server_wait_us, r.client_wait_us, r.server_slices);
    }
    // Each slice places its clients anew, and with them, on a busy machine, the CPUs the two
    // sides are served on: the spread of the slices' rates shows how much that weighs.
    for (const auto& [name, t] : {std::pair{"simulator", &sim_tally}, std::pair{"libmodbus", &lib_tally}}) {
      auto rates = t->slice_rates;
      if (rates.empty()) continue;
      std::sort(rates.begin(), rates.end());
      std::printf("  %-9s: a slice's rate: lowest %.0f, median %.0f, highest %.0f req/s\n", name, rates.front(),
                  rates[rates.size() / 2], rates.back());
    }
    // With one client: the slices in which the client and its server were mostly found on one
    // CPU, and those in which they were mostly found apart, each with its median rate.
    for (const auto& [name, t] : {std::pair{"simulator", &sim_tally}, std::pair{"libmodbus", &lib_tally}}) {
      if (t->slice_together.size() != t->slice_rates.size() || t->slice_together.empty()) continue;
      std::vector<double> together, apart;
      double share = 0;
      for (std::size_t i = 0; i < t->slice_rates.size(); ++i) {
        share += t->slice_together[i];
        (t->slice_together[i] >= 0.5 ? together : apart).push_back(t->slice_rates[i]);
      }
      const auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      std::printf("  %-9s: client and server on one CPU %.0f%% of the looks; %zu slices mostly so (median %.0f "
                  "req/s), %zu mostly apart (median %.0f req/s)\n",
                  name, 100 * share / static_cast<double>(t->slice_together.size()), together.size(), median(together),
                  apart.size(), median(apart));
    }
    ratio = std::min(ratio, rate_ratio);
  }
  engine->handle.stop();
  std::printf("ratio %.3f\n", ratio);
  return 0;
}
