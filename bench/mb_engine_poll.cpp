// The Modbus engine against libmodbus's own client, like for like, over loopback to libmodbus
// servers. One connection with 16 devices of 125 holding registers, each device due every
// 1 ms (the engine's interval of 0), so the schedule asks for 16,000 polls a second: the
// engine runs it on one of its connection threads, and a libmodbus client on a thread of its own keeps the same
// schedule with the engine's rule (a device is due again 1 ms after its poll started, or at
// once when that has passed; the due devices in ring order; a timer sleep to the earliest
// due time; both threads with a timer slack of 1 us). The two take turns in slices of half a
// second (the engine's polling switched on for its slice and off for the client's), so both
// meet the same load of a busy machine, however it changes over the run. Prints each one's
// achieved rate against the schedule, its p95 round trip and its CPU time a poll over all its
// slices (the threads' own clocks: the engine's threads together, the client's), then the
// engine with eight such connections at once, its number of threads and the share of each run
// they spent ready but waiting for a CPU. Apart, it times the engine's own taking of a reply's
// 125 words into a device entry (the readings and history the window reads, which libmodbus's
// client does not make), with the entry in the nearest caches and with it cold, and prints the
// engine's program time without the first. The last line,
// `ratio R`, is the libmodbus client's CPU time a poll over the engine's. Where a poll's time
// goes, for both clients alike: the mean round trip, the server's CPU time a poll (each side
// polls a libmodbus server process of its own), the client's, and the time neither ran (the
// two wake-ups and the loopback's delivery). Judges nothing.
//
// mb_engine_poll [--seconds N] [--rounds R]
// --seconds: each side's polling time in a round (10); --rounds: each run is made R times in
// turn (3), and each figure's best is kept.
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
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
#include "process_stats.hpp"
#include "mb/engine/engine.hpp"
#include "mb/engine/scheduler.hpp"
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
  double mean_us = 0;            // a poll's round trip, the mean
  double server_us = 0;          // the server's CPU time a poll
  std::uint32_t gap_p50_us = 0;  // one connection's reply to its next request, the median
  double queued_share = 0;       // of the run, the engine's threads waited for a CPU, summed
  int threads = 0;               // the engine's threads
};

// The CPU time, polls and time of the measured windows of a run, summed.
struct Window {
  ThreadCpu cpu;  // the differences, summed
  double polls = 0;
  double seconds = 0;
  double server = 0;  // the server process's CPU seconds
  double round_trips_us = 0, round_trips = 0;  // the polls' round trips logged in the windows
  void add(const ThreadCpu& a, const ThreadCpu& b, double n, double s) {
    cpu.user += b.user - a.user;
    cpu.kernel += b.kernel - a.kernel;
    cpu.clock += b.clock - a.clock;
    cpu.queued += b.queued - a.queued;
    polls += n;
    seconds += s;
  }
};

// The devices' map: 125 holding registers of the default type, read in one request.
DeviceMap bench_map() {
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
  return map;
}

double thread_clock_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// What the window reads of a poll, alone: a good reply's 125 words taken into a device entry
// as the engine takes them (each register's reading and its history), work that libmodbus's
// client, which hands back the words, does not do. The engine's own function on this thread,
// many times over; the CPU time a take, in microseconds. Warm: one entry, taken again and
// again, so its lines stay in the nearest caches. Cold: the connection's 16 entries in turn,
// with a sweep over more memory than a core's own caches hold before each take (as a poll
// finds its device's entry after the other devices' polls and the kernel's work), the sweep
// left out of the time; this take's lines then come from the shared cache.
struct WindowPart {
  double warm_us = 0, cold_us = 0;
};

WindowPart window_part_us() {
  auto map = std::make_shared<const DeviceMap>(bench_map());
  DevicePoll poll;
  build_poll_plan(poll, map, 125);
  if (poll.plan.size() != 1 || poll.block_words.empty()) return {};
  poll.block_words[0].resize(125);
  for (std::uint16_t a = 0; a < 125; ++a) poll.block_words[0][a] = static_cast<std::uint16_t>(1000 + a);
  std::vector<DeviceEntry> entries;
  for (std::uint8_t u = 1; u <= devices; ++u)
    entries.push_back(new_device_entry(DeviceProfile{u, fmt::format("d{}", u), "hr125.mbmap.json", 0, true}, 0, map, std::nullopt));
  WindowPart part;
  {
    DeviceEntry& d = entries[0];
    constexpr int warm = 2000, takes = 200'000;
    for (int k = 0; k < warm; ++k) take_block_into(d, poll, 0, static_cast<std::uint64_t>(k));
    const double t0 = thread_clock_seconds();
    for (int k = 0; k < takes; ++k) {
      poll.block_words[0][static_cast<std::size_t>(k) % 125] = static_cast<std::uint16_t>(k);
      take_block_into(d, poll, 0, static_cast<std::uint64_t>(warm + k));
    }
    part.warm_us = (thread_clock_seconds() - t0) * 1e6 / takes;
  }
  {
    // Each take timed alone on the monotonic clock (the thread's clock is a system call), the
    // clock's own cost taken off, the median kept.
    std::vector<std::uint64_t> sweep(2 * 1024 * 1024 / sizeof(std::uint64_t));
    std::uint64_t touched = 0;
    constexpr int takes = 5'000;
    std::vector<double> ns, clock_ns;
    ns.reserve(takes);
    clock_ns.reserve(takes);
    for (int k = 0; k < takes; ++k) {
      for (std::size_t i = 0; i < sweep.size(); i += 8) touched += ++sweep[i];
      DeviceEntry& d = entries[static_cast<std::size_t>(k) % entries.size()];
      poll.block_words[0][static_cast<std::size_t>(k) % 125] = static_cast<std::uint16_t>(k);
      const auto a = Clock::now();
      take_block_into(d, poll, 0, static_cast<std::uint64_t>(k));
      const auto b = Clock::now();
      const auto c = Clock::now();
      ns.push_back(std::chrono::duration<double, std::nano>(b - a).count());
      clock_ns.push_back(std::chrono::duration<double, std::nano>(c - b).count());
    }
    auto median = [](std::vector<double>& v) {
      std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const double take_ns = median(ns), clock_cost = median(clock_ns);
    part.cold_us = std::max(0.0, take_ns - clock_cost) * 1e-3;
    asm volatile("" : : "g"(touched) : "memory");  // the sweep is kept
  }
  return part;
}

// An engine with one connection per port, every device read once.
struct EngineSession {
  korv_test::TempDir maps{"mb-bench-maps"};
  std::optional<StartedEngine> started;
  std::size_t connections = 0;

  bool start(const std::vector<int>& ports) {
    korv_test::write_file(maps.path() / "hr125.mbmap.json", write_device_map_json(bench_map()));
    auto engine = start_engine(maps.path(), EngineSshSettings{}, [] {});
    if (!engine) return false;
    started.emplace(std::move(*engine));
    connections = ports.size();
    for (std::size_t i = 0; i < ports.size(); ++i)
      started->handle.send(cmd::UpsertConnection{profile_for(fmt::format("c{}", i), ports[i])});
    return korv_test::wait_until(
        [&] {
          return started->shared->read([&](const SharedModel& m) {
            if (m.connections.size() != connections) return false;
            for (auto& c : m.connections)
              for (auto& d : c.devices)
                if (d.ok_count == 0) return false;
            return true;
          });
        },
        std::chrono::seconds(10));
  }

  // Polls for `seconds` and adds the window to `w`; the number of the engine's threads.
  int measure(double seconds, Window& w) {
    const std::uint64_t since = now_us();
    auto t0 = Clock::now();
    auto n0 = ok_total(*started->shared);
    int threads = 0;
    auto cpu0 = engine_thread_cpu(&threads);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    auto n1 = ok_total(*started->shared);
    auto cpu1 = engine_thread_cpu();
    auto t1 = Clock::now();
    if (cpu0 && cpu1) w.add(*cpu0, *cpu1, static_cast<double>(n1 - n0), std::chrono::duration<double>(t1 - t0).count());
    // The round trips of the window's polls the frame log still holds (its last 5,000).
    started->shared->read([&](const SharedModel& m) {
      for (auto& c : m.connections)
        for (auto& e : c.frame_log)
          if (e.sent_us >= since && e.done_us >= e.sent_us) {
            w.round_trips_us += static_cast<double>(e.done_us - e.sent_us);
            ++w.round_trips;
          }
    });
    return threads;
  }

  // Polling off, and the connections idle: no device's count moves for 20 ms.
  bool pause() {
    started->handle.send(cmd::SetPollingAll{false});
    auto last = ok_total(*started->shared);
    auto still_since = Clock::now();
    return korv_test::wait_until(
        [&] {
          auto n = ok_total(*started->shared);
          if (n != last) {
            last = n;
            still_since = Clock::now();
          }
          return Clock::now() - still_since >= std::chrono::milliseconds(20);
        },
        std::chrono::seconds(10));
  }

  // Polling on, and the first poll made.
  bool resume() {
    auto n0 = ok_total(*started->shared);
    started->handle.send(cmd::SetPollingAll{true});
    return korv_test::wait_until([&] { return ok_total(*started->shared) > n0; }, std::chrono::seconds(10));
  }

  EngineRun figures(const Window& w, int threads) const {
    EngineRun run;
    run.threads = threads;
    if (w.seconds > 0) run.rate = w.polls / w.seconds;
    if (w.polls > 0) {
      std::tie(run.user_us_per_poll, run.kernel_us_per_poll) = per_poll(ThreadCpu{}, w.cpu, w.polls);
      run.queued_share = w.cpu.queued / w.seconds;
    }
    run.p95_us = started->shared->read([](const SharedModel& m) {
      std::vector<std::uint32_t> lat;
      for (auto& c : m.connections)
        for (auto& e : c.frame_log)
          if (e.done_us >= e.sent_us) lat.push_back(static_cast<std::uint32_t>(e.done_us - e.sent_us));
      return p95_of(std::move(lat));
    });
    if (w.round_trips > 0) run.mean_us = w.round_trips_us / w.round_trips;
    if (w.polls > 0) run.server_us = w.server * 1e6 / w.polls;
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
    return run;
  }

  ~EngineSession() {
    if (started) started->handle.stop();
  }
};

// Polls through the engine with one connection per port for `seconds`.
std::optional<EngineRun> run_engine(const std::vector<int>& ports, double seconds) {
  EngineSession session;
  if (!session.start(ports)) return std::nullopt;
  Window w;
  const int threads = session.measure(seconds, w);
  return session.figures(w, threads);
}

struct ClientRun {
  double rate = 0;
  std::uint32_t p95_us = 0;
  double mean_us = 0, server_us = 0;  // a poll's round trip; the server's CPU time a poll
  double user_us_per_poll = 0, kernel_us_per_poll = 0;  // the client thread's CPU time per poll
  double cpu_us_per_poll() const { return user_us_per_poll + kernel_us_per_poll; }
};

std::uint64_t steady_us() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// libmodbus's client on a thread of its own, keeping the engine's schedule in the slices it
// is given: the first due device in ring order is polled, due again 1 ms after that poll
// started (or at once when that has passed); when none is due, the thread sleeps to the
// earliest due time. Between slices the thread waits, connected.
class LibmodbusClient {
 public:
  explicit LibmodbusClient(int port) : thread_([this, port] { body(port); }) {}
  LibmodbusClient(const LibmodbusClient&) = delete;
  LibmodbusClient& operator=(const LibmodbusClient&) = delete;
  ~LibmodbusClient() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // Polls for `seconds` on the client's thread and waits for the slice to end; false when the
  // client could not connect.
  bool slice(double seconds) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_ || failed_; });
    if (failed_) return false;
    slice_seconds_ = seconds;
    ++asked_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return done_ == asked_ || failed_; });
    return !failed_;
  }

  ClientRun figures() {
    std::lock_guard lock(mutex_);
    ClientRun r;
    if (window_.seconds > 0) r.rate = window_.polls / window_.seconds;
    r.p95_us = p95_of(lat_);
    double sum = 0;
    for (auto l : lat_) sum += l;
    if (!lat_.empty()) r.mean_us = sum / static_cast<double>(lat_.size());
    std::tie(r.user_us_per_poll, r.kernel_us_per_poll) = per_poll(ThreadCpu{}, window_.cpu, window_.polls);
    return r;
  }

 private:
  void body(int port) {
    // The same timer slack as the engine thread's, so both wake on time alike.
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
      if (ctx) modbus_free(ctx);
      std::lock_guard lock(mutex_);
      failed_ = true;
      cv_.notify_all();
      return;
    }
    std::uint16_t regs[125];
    std::vector<std::uint32_t> lat;
    lat.reserve(static_cast<std::size_t>(2 * schedule_per_connection) + 16);
    std::uint64_t due[devices];
    std::size_t cursor = 0;
    for (;;) {
      double seconds = 0;
      {
        std::unique_lock lock(mutex_);
        ready_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return quit_ || asked_ > done_; });
        if (quit_) break;
        seconds = slice_seconds_;
      }
      lat.clear();
      std::uint64_t ok = 0;
      const std::uint64_t first = steady_us();
      for (auto& d : due) d = first;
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
      std::lock_guard lock(mutex_);
      window_.add(cpu0, cpu1, static_cast<double>(ok), std::chrono::duration<double>(t1 - t0).count());
      lat_.insert(lat_.end(), lat.begin(), lat.end());
      ++done_;
      cv_.notify_all();
    }
    modbus_close(ctx);
    modbus_free(ctx);
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false, failed_ = false, quit_ = false;  // under mutex_
  std::uint64_t asked_ = 0, done_ = 0;                  // slices, under mutex_
  double slice_seconds_ = 0;                            // under mutex_
  Window window_;                                       // under mutex_
  std::vector<std::uint32_t> lat_;                      // under mutex_
  std::thread thread_;  // last: starts once the rest is made
};

inline constexpr double slice_seconds = 0.5;

// A server process's CPU seconds so far, to the nanosecond: its threads' schedstat.
double server_cpu_seconds(pid_t pid) {
  double sum = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
    std::istringstream schedstat(bench_procs::read_text(task.path() / "schedstat"));
    std::uint64_t ns = 0;
    if (schedstat >> ns) sum += static_cast<double>(ns) / 1e9;
  }
  return sum;
}

// The engine with one connection and libmodbus's client, each to a server of its own, taking
// turns in slices until each has polled for `seconds`.
std::optional<std::pair<EngineRun, ClientRun>> run_in_turns(const Server& engine_server, const Server& client_server,
                                                            double seconds) {
  const int engine_port = engine_server.port, client_port = client_server.port;
  double engine_server_cpu = 0, client_server_cpu = 0;
  EngineSession session;
  if (!session.start({engine_port}) || !session.pause()) return std::nullopt;
  LibmodbusClient client(client_port);
  Window w;
  int threads = 0;
  const int slices = std::max(1, static_cast<int>(seconds / slice_seconds + 0.5));
  const double each = seconds / slices;
  for (int k = 0; k < slices; ++k) {
    if (!session.resume()) return std::nullopt;
    const double a = server_cpu_seconds(engine_server.process.pid());
    threads = session.measure(each, w);
    engine_server_cpu += server_cpu_seconds(engine_server.process.pid()) - a;
    if (!session.pause()) return std::nullopt;
    const double b = server_cpu_seconds(client_server.process.pid());
    if (!client.slice(each)) return std::nullopt;
    client_server_cpu += server_cpu_seconds(client_server.process.pid()) - b;
  }
  w.server = engine_server_cpu;
  auto engine = session.figures(w, threads);
  auto lm = client.figures();
  if (lm.rate > 0) lm.server_us = client_server_cpu * 1e6 / (lm.rate * seconds);
  return std::pair(engine, lm);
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
  best->mean_us = std::min(best->mean_us, run->mean_us);
  best->server_us = std::min(best->server_us, run->server_us);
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
    if (auto both = run_in_turns(servers[0], servers[1], seconds)) {
      keep_best(one, std::optional<EngineRun>(both->first));
      keep_best(lm, std::optional<ClientRun>(both->second));
    }
    keep_best(eight, run_engine(ports, seconds));
  }
  for (auto& s : servers) s.process.stop();
  if (!one || !lm || !eight) {
    std::fprintf(stderr, "mb_engine_poll: a run did not complete\n");
    return 1;
  }
  std::printf("one connection, 16 devices x 125 holding registers, each due every 1 ms (%.0f polls/s), %.1f s each in "
              "turns of %.1f s, best of %d\n",
              schedule_per_connection, seconds, slice_seconds, rounds);
  std::printf("  korvel engine   : %8.0f polls/s, %.3f of the schedule  p95 %5u us  CPU %5.1f us a poll (%.1f program, %.1f kernel)\n",
              one->rate, one->rate / schedule_per_connection, one->p95_us, one->cpu_us_per_poll(), one->user_us_per_poll,
              one->kernel_us_per_poll);
  std::printf("  libmodbus client: %8.0f polls/s, %.3f of the schedule  p95 %5u us  CPU %5.1f us a poll (%.1f program, %.1f kernel)\n",
              lm->rate, lm->rate / schedule_per_connection, lm->p95_us, lm->cpu_us_per_poll(), lm->user_us_per_poll,
              lm->kernel_us_per_poll);
  std::printf("  korvel engine: median %u us from a reply to the next request\n", one->gap_p50_us);
  // Where a poll's time goes: the round trip is the client's sending, the server's wake-up and
  // work, its reply's delivery and the client's wake-up; 16 of them must fit in 1 ms (62.5 us
  // each) for the schedule to be kept.
  // What is left of a poll's share of the time, past its round trip, is the wait between polls:
  // for the next device's due time, and the sleep's wake-up past it.
  for (const auto& [name, rate, mean, server, client] :
       {std::tuple{"korvel engine   ", one->rate, one->mean_us, one->server_us, one->cpu_us_per_poll()},
        std::tuple{"libmodbus client", lm->rate, lm->mean_us, lm->server_us, lm->cpu_us_per_poll()}})
    std::printf("  %s: a poll every %.1f us: its round trip %.1f us (mean), the wait to the next %.1f us; CPU a "
                "poll: server %.1f us, client %.1f us; neither running about %.1f us of the round trip\n",
                name, rate > 0 ? 1e6 / rate : 0.0, mean, rate > 0 ? std::max(0.0, 1e6 / rate - mean) : 0.0, server,
                client, std::max(0.0, mean - server - client));
  // The like-for-like figure: the engine's program time less what only the window needs.
  const WindowPart window = window_part_us();
  std::printf("  korvel engine: the window's readings and history of 125 registers alone %.2f us a poll (%.2f with "
              "the entry's lines cold); program time without them %.1f us (libmodbus %.1f)\n",
              window.warm_us, window.cold_us, std::max(0.0, one->user_us_per_poll - window.warm_us), lm->user_us_per_poll);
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
