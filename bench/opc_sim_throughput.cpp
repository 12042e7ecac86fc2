// The bench simulator against a node-opcua server with the same address space, in one run: our
// simulator in this process through run_bench on port 0 (its "opc-sim" thread), and
// tests/peers/ua-sim-reference.mjs. node-opcua client processes (tests/peers/ua-sim-bench.mjs)
// load each server in turn over SecurityPolicy None:
// - read: 1, 2, 4 and 8 clients, each keeping 4 Reads of the 26 values in flight for 10 s; a
//   server's figure is its highest total of Reads per second;
// - history: 4 clients, each keeping 2 raw reads of 600 values of Storage.T301.Level in flight
//   for 10 s; history reads per second;
// - subscribe: 8 clients, each with one 250 ms subscription of the 26 values at 50 ms sampling,
//   for 20 s; the server's CPU time per delivered notification (ours from
//   /proc/self/task/<opc-sim tid>/stat, node-opcua's from /proc/PID/stat).
// Prints every figure with its ratio (ours over node-opcua's; for CPU node-opcua's over ours);
// the last line is `ratio R`, the lowest. `--smoke` runs one client for one second per mode.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <netinet/in.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korv/thread.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/engine/sim/bench.hpp"
#include "process_stats.hpp"

namespace {

using bench_procs::cpu_seconds;
using bench_procs::port_free;
using bench_procs::read_text;

struct Server {
  std::string name;
  std::string url;
  std::string stat;  // where its CPU time is read
};

struct Load {
  double per_second = 0;
  double count = 0;
  double cpu = 0;
};

// `clients` processes of one mode at once; their operations per second summed.
std::optional<Load> load(const Server& server, const std::string& mode, int clients, double seconds,
                         const std::filesystem::path& dir) {
  std::vector<korv_test::Process> running;
  std::vector<std::filesystem::path> outputs;
  const double cpu0 = cpu_seconds(server.stat);
  for (int i = 0; i < clients; ++i) {
    korv_test::SpawnOptions options;
    outputs.push_back(dir / (server.name + "-" + mode + "-" + std::to_string(clients) + "-" + std::to_string(i)));
    options.stdout_file = outputs.back();
    options.stderr_file = dir / "client-err.txt";
    running.emplace_back(std::vector<std::string>{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-sim-bench.mjs",
                                                  server.url, mode, std::to_string(seconds)},
                         options);
  }
  Load out;
  const std::string word = mode == "read" ? "reads " : mode == "history" ? "history " : "notifications ";
  for (std::size_t i = 0; i < running.size(); ++i) {
    const auto status = running[i].wait_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 60'000));
    const std::string text = read_text(outputs[i]);
    const auto at = text.rfind(word);
    long n = 0;
    double s = 0;
    if (!status || at == std::string::npos ||
        std::sscanf(text.c_str() + at + word.size(), "%ld seconds %lf", &n, &s) != 2 || s <= 0) {
      std::fprintf(stderr, "a %s client of %s did not finish: %s %s\n", mode.c_str(), server.name.c_str(), text.c_str(),
                   read_text(dir / "client-err.txt").c_str());
      return std::nullopt;
    }
    out.per_second += static_cast<double>(n) / s;
    out.count += static_cast<double>(n);
  }
  out.cpu = cpu_seconds(server.stat) - cpu0;
  return out;
}

struct Both {
  double ours = 0, theirs = 0;
};

// The best operations per second over the client counts, per server.
std::optional<Both> throughput(const Server (&servers)[2], const std::string& mode, const std::vector<int>& counts,
                               double seconds, const std::filesystem::path& dir) {
  Both best;
  for (int s = 0; s < 2; ++s) {
    for (int clients : counts) {
      auto l = load(servers[s], mode, clients, seconds, dir);
      if (!l) return std::nullopt;
      std::printf("%-10s %-9s %d client%s: %.0f/s\n", servers[s].name.c_str(), mode.c_str(), clients,
                  clients == 1 ? " " : "s", l->per_second);
      std::fflush(stdout);
      double& b = s == 0 ? best.ours : best.theirs;
      b = std::max(b, l->per_second);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  korv_test::TempDir dir("opc-sim-bench");

  // Our simulator on its own thread, as the front end runs it.
  std::promise<opc::sim::BenchResult> started;
  auto result = started.get_future();
  std::atomic<pid_t> tid{0};
  auto stop = std::make_shared<opc::sim::BenchStop>();
  std::thread sim([&] {
    korv::set_current_thread_name("opc-sim");
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    asio::io_context io;
    opc::sim::BenchInputs in;
    in.port = 0;
    in.stop = stop;
    in.send_result = [&started](opc::sim::BenchResult r) {
      started.set_value(std::move(r));
      return true;
    };
    opc::sim::run_bench(io, std::move(in));
  });
  struct Join {
    std::thread& t;
    std::shared_ptr<opc::sim::BenchStop> stop;
    ~Join() {
      stop->send();
      t.join();
    }
  } join{sim, stop};
  auto ours = result.get();
  if (!ours) {
    std::fprintf(stderr, "the simulator did not start: %s\n", ours.error().c_str());
    return 1;
  }

  int port = 48901 + static_cast<int>(getpid() % 50) * 2;
  while (!port_free(port) && port < 49200) ++port;
  korv_test::SpawnOptions o;
  o.stdout_file = dir / "reference.txt";
  o.stderr_file = dir / "reference-err.txt";
  korv_test::Process reference({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-sim-reference.mjs", "--port",
                                std::to_string(port)},
                               o);
  korv_test::wait_until([&] { return !reference.running() || read_text(dir / "reference.txt").find("ready ") != std::string::npos; },
                        std::chrono::seconds(60));
  if (!reference.running()) {
    std::fprintf(stderr, "the reference did not start: %s\n", read_text(dir / "reference-err.txt").c_str());
    return 1;
  }
  const Server servers[2] = {
      {"ours", ours->url, "/proc/self/task/" + std::to_string(tid.load()) + "/stat"},
      {"node-opcua", "opc.tcp://127.0.0.1:" + std::to_string(port), "/proc/" + std::to_string(reference.pid()) + "/stat"},
  };

  const auto reads = throughput(servers, "read", smoke ? std::vector<int>{1} : std::vector<int>{1, 2, 4, 8},
                                smoke ? 1.0 : 10.0, dir.path());
  if (!reads) return 1;
  const double read_ratio = reads->ours / reads->theirs;
  std::printf("read: ours %.0f Reads/s, node-opcua %.0f Reads/s, ratio %.2f\n", reads->ours, reads->theirs, read_ratio);

  const auto history = throughput(servers, "history", {smoke ? 1 : 4}, smoke ? 1.0 : 10.0, dir.path());
  if (!history) return 1;
  const double history_ratio = history->ours / history->theirs;
  std::printf("history: ours %.0f reads/s, node-opcua %.0f reads/s, ratio %.2f\n", history->ours, history->theirs,
              history_ratio);

  double cpu_each[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    auto l = load(servers[s], "subscribe", smoke ? 1 : 8, smoke ? 1.0 : 20.0, dir.path());
    if (!l || l->count <= 0) return 1;
    cpu_each[s] = l->cpu * 1e6 / l->count;
    std::printf("%-10s subscribe: %.0f notifications/s, %.2f us CPU per notification\n", servers[s].name.c_str(),
                l->per_second, cpu_each[s]);
  }
  // A thread that used no measurable CPU (a smoke run is shorter than a clock tick) counts as
  // one nanosecond per notification.
  const double cpu_ratio = cpu_each[1] / std::max(cpu_each[0], 1e-3);
  std::printf("subscribe: CPU per notification node-opcua over ours, ratio %.2f\n", cpu_ratio);
  std::printf("ratio %.2f\n", std::min({read_ratio, history_ratio, cpu_ratio}));
  return 0;
}
