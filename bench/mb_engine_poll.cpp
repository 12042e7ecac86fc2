// The Modbus engine against libmodbus's own client, like for like, over loopback to libmodbus
// servers. One connection with 16 devices of 125 holding registers, each device due every
// 1 ms (the engine's interval of 0), so the schedule asks for 16,000 polls a second: the
// engine runs it on one of its connection threads, and a libmodbus client on a thread of its own keeps the same
// schedule with the engine's rule (a device is due again 1 ms after its poll started, or at
// once when that has passed; the due devices in ring order; a timer sleep to the earliest
// due time; both threads with a timer slack of 1 us). Prints each one's achieved rate against the schedule, its p95 round trip and
// its CPU time a poll (the threads' own clocks: the engine's threads together, the client's),
// then the engine with eight such connections at once, its number of threads and the share of
// each run they spent ready but waiting for a CPU. The last line, `ratio R`, is the libmodbus
// client's CPU time a poll over the engine's. Judges nothing.
//
// mb_engine_poll [--seconds N] [--rounds R]
// --rounds: each run is made R times in turn (3), and each figure's best is kept.
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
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

constexpr int devices = 16;
constexpr std::uint64_t interval_us = 1000;
constexpr double schedule_per_connection = devices * 1e6 / interval_us;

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
  for (std::uint8_t u = 1; u <= devices; ++u) p.devices.push_back(DeviceProfile{u, fmt::format("d{}", u), "hr125.mbmap.json", 0, true});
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

// CPU time a thread has used so far, user and kernel apart, in seconds.
struct ThreadCpu {
  double user = 0, kernel = 0;
  double clock = 0;  // the thread's CPU clock, where known more finely than the split
  double queued = 0;  // time it was ready to run and waited for a CPU, where known
  double total() const { return clock > 0 ? clock : user + kernel; }
};

// The CPU time between two readings a poll, in microseconds, split as the readings split it.
std::pair<double, double> per_poll(const ThreadCpu& a, const ThreadCpu& b, double polls) {
  const double user = b.user - a.user, kernel = b.kernel - a.kernel, total = b.total() - a.total();
  if (polls <= 0) return {0, 0};
  const double split = user + kernel > 0 ? user / (user + kernel) : 1.0;
  return {total * split * 1e6 / polls, total * (1 - split) * 1e6 / polls};
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// The calling thread's.
ThreadCpu this_thread_cpu() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return ThreadCpu{seconds_of(u.ru_utime), seconds_of(u.ru_stime)};
}

// One of the engine's threads, by its entry in /proc/self/task; its total through the thread's
// CPU clock (the clock id the kernel gives a thread by its id), the split from its tick counts.
std::optional<ThreadCpu> task_cpu(const std::filesystem::path& task) {
  const pid_t tid = static_cast<pid_t>(std::stol(task.filename().string()));
  std::ifstream stat(task / "stat");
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
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);  // per thread, scheduler time
  timespec ts{};
  if (::clock_gettime(clock, &ts) != 0) return std::nullopt;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // schedstat: time on a CPU, time waiting for one, in nanoseconds.
  std::ifstream sched(task / "schedstat");
  double on_cpu_ns = 0, waiting_ns = 0;
  sched >> on_cpu_ns >> waiting_ns;
  return ThreadCpu{ut / tick, st / tick, static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9,
                   waiting_ns * 1e-9};
}

// The engine's threads together, found by their names: "mb-engine", which takes the commands,
// and "mb-engine-N", which run the connections (with the threads they started, such as the
// resolver's, which carry their names). `threads` gets the number of names.
std::optional<ThreadCpu> engine_thread_cpu(int* threads = nullptr) {
  std::error_code ec;
  std::optional<ThreadCpu> sum;
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || (name != "mb-engine" && !name.starts_with("mb-engine-"))) continue;
    auto one = task_cpu(task.path());
    if (!one) return std::nullopt;
    names.insert(name);
    if (!sum) sum = ThreadCpu{};
    sum->user += one->user;
    sum->kernel += one->kernel;
    sum->clock += one->clock;
    sum->queued += one->queued;
  }
  if (threads) *threads = static_cast<int>(names.size());
  return sum;
}

struct EngineRun {
  double rate = 0;
  double user_us_per_poll = 0, kernel_us_per_poll = 0;  // the engine's threads' CPU time per poll
  double cpu_us_per_poll() const { return user_us_per_poll + kernel_us_per_poll; }
  std::uint32_t p95_us = 0;
  std::uint32_t gap_p50_us = 0;  // one connection's reply to its next request, the median
  double queued_share = 0;       // of the run, the engine's threads waited for a CPU, summed
  int threads = 0;               // the engine's threads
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
  int threads = 0;
  auto cpu0 = engine_thread_cpu(&threads);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto n1 = ok_total(*started->shared);
  auto cpu1 = engine_thread_cpu();
  auto t1 = Clock::now();
  EngineRun run;
  run.threads = threads;
  run.rate = static_cast<double>(n1 - n0) / std::chrono::duration<double>(t1 - t0).count();
  if (cpu0 && cpu1 && n1 > n0) {
    std::tie(run.user_us_per_poll, run.kernel_us_per_poll) = per_poll(*cpu0, *cpu1, static_cast<double>(n1 - n0));
    run.queued_share = (cpu1->queued - cpu0->queued) / std::chrono::duration<double>(t1 - t0).count();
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
  double user_us_per_poll = 0, kernel_us_per_poll = 0;  // the client thread's CPU time per poll
  double cpu_us_per_poll() const { return user_us_per_poll + kernel_us_per_poll; }
};

std::uint64_t steady_us() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// libmodbus's client on a thread of its own, keeping the engine's schedule: the first due
// device in ring order is polled, due again 1 ms after that poll started (or at once when
// that has passed); when none is due, the thread sleeps to the earliest due time.
std::optional<ClientRun> run_libmodbus(int port, double seconds) {
  std::optional<ClientRun> result;
  std::thread client([&] {
    // The same timer slack as the engine thread's, so both wake on time alike.
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
      if (ctx) modbus_free(ctx);
      return;
    }
    std::uint16_t regs[125];
    std::vector<std::uint32_t> lat;
    lat.reserve(static_cast<std::size_t>(seconds * schedule_per_connection * 1.2) + 16);
    std::uint64_t due[devices];
    const std::uint64_t first = steady_us();
    for (auto& d : due) d = first;
    std::uint64_t ok = 0;
    std::size_t cursor = 0;
    const ThreadCpu cpu0 = this_thread_cpu();
    const auto t0 = Clock::now();
    const std::uint64_t end = first + static_cast<std::uint64_t>(seconds * 1e6);
    for (std::uint64_t now = first; now < end; now = steady_us()) {
      std::optional<std::size_t> pick;
      std::uint64_t earliest = UINT64_MAX;
      for (std::size_t k = 0; k < devices; ++k) {
        const std::size_t i = (cursor + k) % devices;
        if (due[i] <= now) {
          pick = i;
          break;
        }
        earliest = std::min(earliest, due[i]);
      }
      if (!pick) {
        timespec at{};
        const auto wake = Clock::time_point(std::chrono::microseconds(earliest));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch()).count();
        at.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        continue;
      }
      const std::size_t i = *pick;
      cursor = i + 1;
      modbus_set_slave(ctx, static_cast<int>(i + 1));
      const std::uint64_t a = steady_us();
      const int rc = modbus_read_registers(ctx, 0, 125, regs);
      const std::uint64_t b = steady_us();
      if (rc == 125) {
        ++ok;
        lat.push_back(static_cast<std::uint32_t>(b - a));
      }
      due[i] = std::max(a + interval_us, b);
    }
    const auto t1 = Clock::now();
    const ThreadCpu cpu1 = this_thread_cpu();
    modbus_close(ctx);
    modbus_free(ctx);
    ClientRun r;
    r.rate = static_cast<double>(ok) / std::chrono::duration<double>(t1 - t0).count();
    r.p95_us = p95_of(std::move(lat));
    std::tie(r.user_us_per_poll, r.kernel_us_per_poll) = per_poll(cpu0, cpu1, static_cast<double>(ok));
    result = r;
  });
  client.join();
  return result;
}

// The better of two runs, figure by figure.
template <class Run>
void keep_best(std::optional<Run>& best, const std::optional<Run>& run) {
  if (!run) return;
  if (!best) {
    best = run;
    return;
  }
  best->rate = std::max(best->rate, run->rate);
  best->p95_us = std::min(best->p95_us, run->p95_us);
  if constexpr (requires { run->gap_p50_us; }) {
    best->gap_p50_us = std::min(best->gap_p50_us, run->gap_p50_us);
    best->queued_share = std::min(best->queued_share, run->queued_share);
    best->threads = run->threads;
  }
  if (run->cpu_us_per_poll() < best->cpu_us_per_poll()) {
    best->user_us_per_poll = run->user_us_per_poll;
    best->kernel_us_per_poll = run->kernel_us_per_poll;
  }
}

double ratio_of(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::max(0.2, std::atof(argv[++i]));
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--smoke") {
      seconds = 1;
      rounds = 1;
    }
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

  std::optional<EngineRun> one, eight;
  std::optional<ClientRun> lm;
  for (int round = 0; round < rounds; ++round) {
    keep_best(one, run_engine({ports[0]}, seconds));
    keep_best(lm, run_libmodbus(ports[0], seconds));
    keep_best(eight, run_engine(ports, seconds));
  }
  for (auto& s : servers) s.process.stop();
  if (!one || !lm || !eight) {
    std::fprintf(stderr, "mb_engine_poll: a run did not complete\n");
    return 1;
  }
  std::printf("one connection, 16 devices x 125 holding registers, each due every 1 ms (%.0f polls/s), %.1f s, best of %d\n",
              schedule_per_connection, seconds, rounds);
  std::printf("  korvel engine   : %8.0f polls/s, %.3f of the schedule  p95 %5u us  CPU %5.1f us a poll (%.1f program, %.1f kernel)\n",
              one->rate, one->rate / schedule_per_connection, one->p95_us, one->cpu_us_per_poll(), one->user_us_per_poll,
              one->kernel_us_per_poll);
  std::printf("  libmodbus client: %8.0f polls/s, %.3f of the schedule  p95 %5u us  CPU %5.1f us a poll (%.1f program, %.1f kernel)\n",
              lm->rate, lm->rate / schedule_per_connection, lm->p95_us, lm->cpu_us_per_poll(), lm->user_us_per_poll,
              lm->kernel_us_per_poll);
  std::printf("  korvel engine: median %u us from a reply to the next request\n", one->gap_p50_us);
  std::printf("  engine's share of the schedule: %.3f (goal >= 0.98)\n", one->rate / schedule_per_connection);
  std::printf("  p95 ratio (korvel / libmodbus): %.3f (goal <= 1.0)\n", ratio_of(one->p95_us, lm->p95_us));
  std::printf("  CPU a poll (korvel / libmodbus): %.3f (goal <= 1.0)\n", ratio_of(one->cpu_us_per_poll(), lm->cpu_us_per_poll()));
  std::printf("eight connections at once (%.0f polls/s asked)\n", 8 * schedule_per_connection);
  std::printf("  korvel engine   : %8.0f polls/s  p95 %5u us  CPU %5.1f us a poll (%.1f program, %.1f kernel)\n", eight->rate,
              eight->p95_us, eight->cpu_us_per_poll(), eight->user_us_per_poll, eight->kernel_us_per_poll);
  std::printf("  ratio to one connection: %.3f (goal >= 3)\n", ratio_of(eight->rate, one->rate));
  // The connections spread over the engine's threads; on a loaded machine each of them may
  // wait for a CPU, summed here over all of them.
  std::printf("  engine threads: %d (one connection: %d); ready but waiting for a CPU: %.0f%% of the run, summed "
              "(one connection: %.0f%%)\n",
              eight->threads, one->threads, eight->queued_share * 100, one->queued_share * 100);
  // The figure the goal judges: the CPU time each side spends on a poll.
  std::printf("ratio %.3f\n", ratio_of(lm->cpu_us_per_poll(), one->cpu_us_per_poll()));
  return 0;
}
