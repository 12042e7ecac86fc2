// Notifications applied by our OPC UA engine against node-opcua's own client, on the same
// node-opcua server in the same run (1,000 Doubles changing every 100 ms): in alternating rounds,
// one client at a time, each subscribes the 1,000 items at 100 ms sampling on a 100 ms
// subscription and counts for a fixed time (30 s; 3 s with --smoke, which judges nothing).
// Prints, for each: notifications applied per wall-clock second, missed sequence numbers and
// notifications per CPU second of the applying thread (ours: the "opc-engine" thread; node-opcua:
// its process), and our repaint calls per second. The last line is `ratio R`: our per-CPU-second
// figure over node-opcua's.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "ua_variables_server.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/pki_store.hpp"

namespace {

using namespace opc;
using Clock = std::chrono::steady_clock;
// Passed to the server, to our engine and to the node-opcua client alike, so both sides subscribe
// the same number of items; changing it changes the load on both.
constexpr int items = 1000;
constexpr double sampling_ms = 100;

// One client's results for one round, and also the combined results that main's `total` builds.
// Fields a client does not measure stay 0.
struct Figures {
  double per_second = 0;
  double per_cpu_second = 0;
  std::uint64_t missed = 0;
  double repaints_per_second = 0;
  double process_cpu_share = 0;  // ours: the whole process's CPU seconds per second, as a check
};

// User plus system time over all threads of this process since it started, so only the difference
// between two calls says anything about an interval.
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process's thread named `name` (utime + stime from its stat file).
std::optional<double> thread_cpu_seconds(const std::string& name) {
  // Each entry is one live thread. The kernel keeps at most 15 characters of a thread name in
  // comm, so a longer `name` would match nothing; the first match wins.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The second field of stat is the thread name in parentheses, which may itself hold spaces or
    // parentheses. Splitting after the last ')' keeps the field count right; the text after ") "
    // begins at field 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    std::uint64_t utime = 0, stime = 0;
    // Numbered as in proc(5), where 14 is utime and 15 stime, both in clock ticks. At 100 ticks a
    // second, utime 250 and stime 50 give 3.0 s.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

struct Counts {
  std::uint64_t updates = 0, missed = 0;
  std::size_t active = 0;
};
// Sums over all connections and subscriptions inside one `read` callback. `updates` and `missed`
// are running totals, so `ours` subtracts a reading taken at the start of its window.
Counts counts(const EngineShared& shared) {
  return shared.read([](const EngineModel& m) {
    Counts c;
    for (const auto& r : m.connections)
      for (const auto& s : r.subscriptions) {
        // A gap counts whether the notifications were lost for good or fetched again by
        // republishing.
        c.missed += s.lost_count + s.republished_count;
        for (const auto& item : s.items) {
          c.updates += item.updates;
          // An item counts as active only once it has delivered a value, so the wait in `ours`
          // ends when data flows and not merely when the items exist.
          c.active += item.state.kind == SubscriptionState::Active && item.updates > 0 ? 1 : 0;
        }
      }
    return c;
  });
}

// Starts a fresh engine, waits until every item reports, then measures a window of `seconds`.
// Gives nullopt when the certificate, the engine start, the items or the thread's CPU reading
// fails.
std::optional<Figures> ours(const std::string& url, double seconds, const std::filesystem::path& dir) {
  auto pki = make_pki_store(dir / "pki", "bench");
  if (!load_or_create_own_certificate(*pki)) return std::nullopt;
  auto shared = std::make_shared<EngineShared>();
  // Shared with the repaint callback, which holds its own reference and so can't outlive the
  // counter.
  auto repaints = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto started = OpcEngineHandle::start(
      {shared, pki, [repaints] { repaints->fetch_add(1); }, std::make_shared<EngineTasks>(stack_engine_tasks())});
  if (!started) return std::nullopt;
  auto handle = std::move(*started);
  ConnectionProfile profile;
  profile.name = "bench";
  profile.endpoint_url = url;
  handle->post(cmd::Connect{ConnId{1}, profile});
  std::vector<ItemRequest> requests;
  // Handles run from 1 to 1000 while the node names run from Var0 to Var999 in namespace 2.
  for (int i = 0; i < items; ++i)
    requests.push_back(ItemRequest{ItemHandle{static_cast<std::uint32_t>(i + 1)}, NodeId::string(2, "Var" + std::to_string(i)),
                                   std::nullopt, sampling_ms, 10, true});
  handle->post(cmd::CreateSubscription{ConnId{1}, SubId{1}, sampling_ms, std::move(requests), std::nullopt, std::nullopt});
  const auto ready_by = Clock::now() + std::chrono::seconds(60);
  while (counts(*shared).active < static_cast<std::size_t>(items) && Clock::now() < ready_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop also ends at the 60 s deadline, so the count is checked again; measuring with fewer
  // items would make the two sides incomparable.
  if (counts(*shared).active < static_cast<std::size_t>(items)) {
    std::fprintf(stderr, "our engine: the items did not all report\n");
    return std::nullopt;
  }
  // Read only after all items report, which keeps connecting, subscribing and the first values out
  // of the figures.
  const Counts before = counts(*shared);
  const auto cpu0 = thread_cpu_seconds("opc-engine");
  const std::uint64_t repaints0 = repaints->load();
  const double process0 = process_cpu_seconds();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const Counts after = counts(*shared);
  const auto cpu1 = thread_cpu_seconds("opc-engine");
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const std::uint64_t repainted = repaints->load() - repaints0;
  const double process_cpu = process_cpu_seconds() - process0;
  // The thread's second CPU reading comes before this release, because a thread that has ended has
  // no entry under /proc/self/task.
  handle.reset();
  if (!cpu0 || !cpu1) return std::nullopt;
  const double applied = static_cast<double>(after.updates - before.updates);
  // CPU time advances in whole ticks, so a short window may show none; the 1 ms floor avoids
  // dividing by zero.
  const double cpu = std::max(*cpu1 - *cpu0, 1e-3);
  return Figures{applied / elapsed, applied / cpu, after.missed - before.missed, static_cast<double>(repainted) / elapsed,
                 process_cpu / elapsed};
}

std::optional<Figures> node_opcua(const std::string& url, double seconds) {
  const auto c = bench_ua::run_node_opcua_client(url, items, sampling_ms, seconds);
  if (!c) return std::nullopt;
  // The rate uses the duration the client itself reports, and its CPU time arrives in
  // microseconds. The two zeros are repaints and process share, which are not measured here.
  return Figures{c->notifications / c->seconds, c->notifications / std::max(c->cpu_us / 1e6, 1e-3), c->missed, 0, 0};
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const double seconds = smoke ? 3 : 30;
  const int rounds = smoke ? 1 : 2;
  korv_test::TempDir dir("opc-engine-notifications");
  const int port = korv_test::free_port();
  auto server = bench_ua::start_variables_server(dir.path(), port, items);
  if (!server) return 1;
  const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(port);
  std::vector<Figures> mine, theirs;
  for (int round = 0; round < rounds; ++round) {
    // The clients run one after the other, so neither takes CPU from the other while it is
    // measured. Each round has its own directory, so no round reuses an earlier one's PKI store.
    auto a = ours(url, seconds, dir / ("engine-" + std::to_string(round)));
    auto b = node_opcua(url, seconds);
    if (!a || !b) {
      server->stop(std::chrono::milliseconds(2000));
      return 1;
    }
    std::printf("round %d: ours %.0f/s %.0f per CPU s (process %.3f CPU s/s), missed %llu, %.1f repaints/s; "
                "node-opcua %.0f/s %.0f per CPU s, missed %llu\n",
                round + 1, a->per_second, a->per_cpu_second, a->process_cpu_share, static_cast<unsigned long long>(a->missed),
                a->repaints_per_second, b->per_second, b->per_cpu_second, static_cast<unsigned long long>(b->missed));
    mine.push_back(*a);
    theirs.push_back(*b);
  }
  server->stop(std::chrono::milliseconds(2000));
  // Averages the rates, adds up the missed counts and keeps the highest repaint rate. Rounds of
  // 9,900/s with 1 missed and 10,100/s with 2 missed give 10,000/s and 3 missed. The process share
  // is printed per round only and stays 0 here.
  auto total = [](const std::vector<Figures>& f) {
    Figures t;
    for (const auto& x : f) {
      t.per_second += x.per_second / static_cast<double>(f.size());
      t.per_cpu_second += x.per_cpu_second / static_cast<double>(f.size());
      t.missed += x.missed;
      t.repaints_per_second = std::max(t.repaints_per_second, x.repaints_per_second);
    }
    return t;
  };
  const Figures a = total(mine), b = total(theirs);
  std::printf("ours: %.0f notifications per second, %.0f per CPU second of the opc-engine thread, %llu missed, %.1f repaint calls per second\n",
              a.per_second, a.per_cpu_second, static_cast<unsigned long long>(a.missed), a.repaints_per_second);
  std::printf("node-opcua: %.0f notifications per second, %.0f per CPU second of its process, %llu missed\n", b.per_second,
              b.per_cpu_second, static_cast<unsigned long long>(b.missed));
  // Above 1 means our engine thread applies more notifications per CPU second: 50,000 against
  // 20,000 prints 2.50.
  std::printf("ratio %.2f\n", a.per_cpu_second / b.per_cpu_second);
  return 0;
}
