// Throughput of our OPC UA server against node-opcua's own server in the same run, both with
// 1000 Double variables (ns=2;s=Var0 ...), in two halves:
// - Reads: 1, 2, 4 and 8 node-opcua client processes (tests/peers/ua-server-bench.mjs), each
//   keeping 4 Reads of 100 nodes in flight for 10 s; a server's figure is its highest total of
//   Reads per second over those loads.
// - Subscriptions: both servers changing their variables every 100 ms; 1, 2, 4, 8 and 16 client
//   processes each subscribe the 1000 variables at 100 ms sampling on a 100 ms subscription for
//   10 s, so each offers 10,000 notifications a second; a server's figure is the highest total
//   of notifications per second its clients received.
// Prints each load with the share of the offer delivered, both figures, each server process's
// CPU time per Read or notification (from /proc/PID/stat) and the ratios ours to node-opcua's;
// the last line is `ratio R`, the lower of the two halves' ratios. `--smoke` runs one client for
// one second in each half.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "process_stats.hpp"

namespace {

using bench_procs::cpu_seconds_of;
using bench_procs::port_free;
using bench_procs::read_text;

int free_port(int from, int avoid = 0) {
  for (int p = from; p < from + 200; ++p)
    if (p != avoid && port_free(p)) return p;
  return 0;
}

struct Server {
  std::string name;
  korv_test::Process process;
  int port = 0;
};

bool wait_ready(korv_test::Process& p, const std::filesystem::path& out, int port) {
  const std::string ready = "ready " + std::to_string(port);
  korv_test::wait_until([&] { return !p.running() || read_text(out).find(ready) != std::string::npos; },
                        std::chrono::seconds(60));
  return p.running();
}

struct Load {
  double per_second = 0;  // Reads or notifications
  double cpu_us_each = 0;
};

enum class Half { Reads, Subscriptions };

// `clients` processes at once against the server; their Reads (or notifications) per second summed.
std::optional<Load> load(Server& server, Half half, int clients, double seconds, const std::filesystem::path& dir) {
  std::vector<korv_test::Process> running;
  std::vector<std::filesystem::path> outputs;
  const double cpu0 = cpu_seconds_of(server.process.pid());
  for (int i = 0; i < clients; ++i) {
    korv_test::SpawnOptions options;
    outputs.push_back(dir / (server.name + "-" + std::to_string(clients) + "-" + std::to_string(i) + ".txt"));
    options.stdout_file = outputs.back();
    options.stderr_file = dir / "client-err.txt";
    std::vector<std::string> argv{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server-bench.mjs", "--url",
                                  "opc.tcp://127.0.0.1:" + std::to_string(server.port), "--seconds",
                                  std::to_string(seconds)};
    if (half == Half::Reads) argv.insert(argv.end(), {"--nodes", "100", "--inflight", "4"});
    else argv.insert(argv.end(), {"--subscribe", "--nodes", "1000", "--sampling", "100", "--publishing", "100"});
    running.emplace_back(std::move(argv), options);
  }
  double total = 0;
  long reads = 0;
  for (std::size_t i = 0; i < running.size(); ++i) {
    auto status = running[i].wait_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 60'000));
    const std::string out = read_text(outputs[i]);
    const char* word = half == Half::Reads ? "reads " : "notifications ";
    const char* format = half == Half::Reads ? "reads %ld seconds %lf" : "notifications %ld seconds %lf";
    const auto at = out.rfind(word);
    long r = 0;
    double s = 0;
    if (!status || at == std::string::npos || std::sscanf(out.c_str() + at, format, &r, &s) != 2 || s <= 0) {
      std::fprintf(stderr, "a client of %s did not finish: %s %s\n", server.name.c_str(), out.c_str(),
                   read_text(dir / "client-err.txt").c_str());
      return std::nullopt;
    }
    total += static_cast<double>(r) / s;
    reads += r;
  }
  const double cpu = cpu_seconds_of(server.process.pid()) - cpu0;
  return Load{total, reads ? cpu * 1e6 / static_cast<double>(reads) : 0};
}

// Both servers with 1000 variables and `extra` arguments, each on a free port of its own,
// searched from `base`.
bool start_once(Server& ours, Server& theirs, const std::filesystem::path& dir, const std::vector<std::string>& extra,
                int base) {
  ours.port = free_port(base);
  theirs.port = free_port(base, ours.port);
  korv_test::SpawnOptions o;
  o.stdout_file = dir / "ours.txt";
  o.stderr_file = dir / "ours-err.txt";
  std::filesystem::remove(dir / "ours.txt");
  std::vector<std::string> ours_argv{(korv_test::bin_dir() / "ua_test_server").string(), "--port",
                                     std::to_string(ours.port), "--pki", (dir / "pki").string(), "--vars", "1000",
                                     "--policies", "None"};
  ours_argv.insert(ours_argv.end(), extra.begin(), extra.end());
  ours.process = korv_test::Process(ours_argv, o);
  korv_test::SpawnOptions t;
  t.stdout_file = dir / "theirs.txt";
  t.stderr_file = dir / "theirs-err.txt";
  std::filesystem::remove(dir / "theirs.txt");
  std::vector<std::string> theirs_argv{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs", "--port",
                                       std::to_string(theirs.port), "--vars", "1000"};
  theirs_argv.insert(theirs_argv.end(), extra.begin(), extra.end());
  theirs.process = korv_test::Process(theirs_argv, t);
  if (wait_ready(ours.process, dir / "ours.txt", ours.port) && wait_ready(theirs.process, dir / "theirs.txt", theirs.port))
    return true;
  std::fprintf(stderr, "a server did not start: %s %s\n", read_text(dir / "ours-err.txt").c_str(),
               read_text(dir / "theirs-err.txt").c_str());
  return false;
}

// A port found free can be taken by another program before the server binds it (a parallel
// test run hands out the same range), so a server that cannot listen is started again on other
// ports, up to three times.
bool start(Server& ours, Server& theirs, const std::filesystem::path& dir, const std::vector<std::string>& extra) {
  // From a point of its own, so that a smoke run beside a full one takes other ports.
  const int base = 48501 + static_cast<int>(getpid() % 50) * 2;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (start_once(ours, theirs, dir, extra, base + attempt * 211)) return true;
    ours.process = korv_test::Process();
    theirs.process = korv_test::Process();
  }
  return false;
}

struct Figure {
  double best = 0;
  double cpu_us = 0;
  int clients = 0;
};

// One half against both servers: each load in turn, then the figures; the ratio ours to theirs,
// or nullopt when a client failed.
std::optional<double> run_half(Half half, bool smoke, const std::filesystem::path& dir) {
  Server ours{"ours", {}, 0}, theirs{"node-opcua", {}, 0};
  const std::vector<std::string> extra =
      half == Half::Reads ? std::vector<std::string>{} : std::vector<std::string>{"--vars-period", "100"};
  if (!start(ours, theirs, dir, extra)) return std::nullopt;
  const bool reads = half == Half::Reads;
  const char* unit = reads ? "Reads" : "notifications";
  const std::vector<int> loads = smoke ? std::vector<int>{1} : reads ? std::vector<int>{1, 2, 4, 8}
                                                                     : std::vector<int>{1, 2, 4, 8, 16};
  const double seconds = smoke ? 1.0 : 10.0;
  constexpr double offer_per_client = 1000 * (1000.0 / 100.0);  // items x samples a second
  Figure figures[2];
  Server* servers[2] = {&ours, &theirs};
  for (int s = 0; s < 2; ++s) {
    for (int clients : loads) {
      auto l = load(*servers[s], half, clients, seconds, dir);
      if (!l) {
        // An overloaded server may drop a client's session: that load gives no figure.
        std::printf("%-10s %2d client%s: a client failed, no figure\n", servers[s]->name.c_str(), clients,
                    clients == 1 ? " " : "s");
        continue;
      }
      std::printf("%-10s %2d client%s: %.0f %s/s, %.2f us CPU per %s", servers[s]->name.c_str(), clients,
                  clients == 1 ? " " : "s", l->per_second, unit, l->cpu_us_each, reads ? "Read" : "notification");
      if (!reads) std::printf(", %.1f%% of the offer", 100.0 * l->per_second / (offer_per_client * clients));
      std::printf("\n");
      std::fflush(stdout);
      if (l->per_second > figures[s].best) figures[s] = {l->per_second, l->cpu_us_each, clients};
    }
  }
  if (figures[0].best <= 0 || figures[1].best <= 0) return std::nullopt;
  std::printf("ours:       %.0f %s/s (with %d clients), %.2f us CPU each\n", figures[0].best, unit, figures[0].clients,
              figures[0].cpu_us);
  std::printf("node-opcua: %.0f %s/s (with %d clients), %.2f us CPU each\n", figures[1].best, unit, figures[1].clients,
              figures[1].cpu_us);
  const double ratio = figures[1].best > 0 ? figures[0].best / figures[1].best : 0;
  std::printf("%s ratio %.2f\n", reads ? "read" : "subscription", ratio);
  std::fflush(stdout);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  korv_test::TempDir dir("ua-server-bench");
  auto reads = run_half(Half::Reads, smoke, dir.path());
  if (!reads) return 1;
  auto subscriptions = run_half(Half::Subscriptions, smoke, dir.path());
  if (!subscriptions) return 1;
  std::printf("ratio %.2f\n", std::min(*reads, *subscriptions));
  return 0;
}
