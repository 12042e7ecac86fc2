// Read throughput of our OPC UA server against node-opcua's own server in the same run: both
// with 1000 Double variables (ns=2;s=Var0 ...), loaded in turn by 1, 2, 4 and 8 node-opcua
// client processes (tests/peers/ua-server-bench.mjs), each keeping 4 Reads of 100 nodes in
// flight for 10 s. A server's figure is its highest total of Reads per second over those
// loads. Prints both figures, each server's CPU time per Read (from /proc/PID/stat) and the
// ratio ours to node-opcua's; the last line is `ratio R`. `--smoke` runs one client for one
// second against each.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

bool port_free(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

int free_port(int from, int avoid = 0) {
  for (int p = from; p < from + 200; ++p)
    if (p != avoid && port_free(p)) return p;
  return 0;
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process's user and system CPU time in seconds.
double cpu_seconds_of(pid_t pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream in(stat.substr(close_paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
  double reads_per_second = 0;
  double cpu_us_per_read = 0;
};

// `clients` processes at once against the server; their Reads per second summed.
std::optional<Load> load(Server& server, int clients, double seconds, const std::filesystem::path& dir) {
  std::vector<korv_test::Process> running;
  std::vector<std::filesystem::path> outputs;
  const double cpu0 = cpu_seconds_of(server.process.pid());
  for (int i = 0; i < clients; ++i) {
    korv_test::SpawnOptions options;
    outputs.push_back(dir / (server.name + "-" + std::to_string(clients) + "-" + std::to_string(i) + ".txt"));
    options.stdout_file = outputs.back();
    options.stderr_file = dir / "client-err.txt";
    running.emplace_back(std::vector<std::string>{"node", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server-bench.mjs",
                                                  "--url", "opc.tcp://127.0.0.1:" + std::to_string(server.port),
                                                  "--nodes", "100", "--inflight", "4", "--seconds",
                                                  std::to_string(seconds)},
                         options);
  }
  double total = 0;
  long reads = 0;
  for (std::size_t i = 0; i < running.size(); ++i) {
    auto status = running[i].wait_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 60'000));
    const std::string out = read_text(outputs[i]);
    const auto at = out.rfind("reads ");
    long r = 0;
    double s = 0;
    if (!status || at == std::string::npos || std::sscanf(out.c_str() + at, "reads %ld seconds %lf", &r, &s) != 2 ||
        s <= 0) {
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

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  korv_test::TempDir dir("ua-server-bench");
  // From a point of its own, so that a smoke run beside a full one takes other ports.
  const int base = 48501 + static_cast<int>(getpid() % 50) * 2;
  const int ours_port = free_port(base);
  const int theirs_port = free_port(base, ours_port);
  Server ours{"ours", {}, ours_port}, theirs{"node-opcua", {}, theirs_port};
  {
    korv_test::SpawnOptions o;
    o.stdout_file = dir.path() / "ours.txt";
    o.stderr_file = dir.path() / "ours-err.txt";
    ours.process = korv_test::Process({(korv_test::bin_dir() / "ua_test_server").string(), "--port",
                                       std::to_string(ours_port), "--pki", (dir.path() / "pki").string(), "--vars",
                                       "1000", "--policies", "None"},
                                      o);
  }
  {
    korv_test::SpawnOptions o;
    o.stdout_file = dir.path() / "theirs.txt";
    o.stderr_file = dir.path() / "theirs-err.txt";
    theirs.process = korv_test::Process({"node", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs", "--port",
                                         std::to_string(theirs_port), "--vars", "1000"},
                                        o);
  }
  if (!wait_ready(ours.process, dir.path() / "ours.txt", ours_port) ||
      !wait_ready(theirs.process, dir.path() / "theirs.txt", theirs_port)) {
    std::fprintf(stderr, "a server did not start: %s %s\n", read_text(dir.path() / "ours-err.txt").c_str(),
                 read_text(dir.path() / "theirs-err.txt").c_str());
    return 1;
  }
  const std::vector<int> loads = smoke ? std::vector<int>{1} : std::vector<int>{1, 2, 4, 8};
  const double seconds = smoke ? 1.0 : 10.0;
  struct Figure {
    double best = 0;
    double cpu_us = 0;
    int clients = 0;
  };
  Figure figures[2];
  Server* servers[2] = {&ours, &theirs};
  for (int s = 0; s < 2; ++s) {
    for (int clients : loads) {
      auto l = load(*servers[s], clients, seconds, dir.path());
      if (!l) return 1;
      std::printf("%-10s %d client%s: %.0f Reads/s, %.1f us CPU per Read\n", servers[s]->name.c_str(), clients,
                  clients == 1 ? " " : "s", l->reads_per_second, l->cpu_us_per_read);
      std::fflush(stdout);
      if (l->reads_per_second > figures[s].best) figures[s] = {l->reads_per_second, l->cpu_us_per_read, clients};
    }
  }
  std::printf("ours:       %.0f Reads/s (with %d clients), %.1f us CPU per Read\n", figures[0].best, figures[0].clients,
              figures[0].cpu_us);
  std::printf("node-opcua: %.0f Reads/s (with %d clients), %.1f us CPU per Read\n", figures[1].best,
              figures[1].clients, figures[1].cpu_us);
  const double ratio = figures[1].best > 0 ? figures[0].best / figures[1].best : 0;
  std::printf("ratio %.2f\n", ratio);
  return 0;
}
