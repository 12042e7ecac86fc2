// Read throughput of our OPC UA client against node-opcua's own client, on the same node-opcua
// server in the same run: one request in flight, 1 and 100 nodes per ReadRequest, five
// alternating rounds of a fixed time each after the same warm-up time of Reads, over SecurityPolicy None and then over
// Aes256_Sha256_RsaPss SignAndEncrypt (`--policy NAME --mode MODE` measures one of them). Prints
// reads per second, the medians, the ratio ours to node-opcua's for each security and size and
// each client's and the server's CPU time per read; the last line is `ratio R`, R the lowest ratio measured.
// `--smoke` runs one short round of each and judges nothing.
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "process_stats.hpp"
#include "ua/discovery.hpp"
#include "ua/pki/maker.hpp"
#include "ua/session.hpp"

namespace {

using bench_procs::port_free;

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
  double reads_per_second = 0;
  double cpu_us_per_read = 0;
  double server_cpu_us_per_read = 0;  // the node-opcua server's CPU time over the same Reads
};

// As node-opcua's client reads: maxAge 0 and both timestamps.
ua::ReadRequest read_of(int nodes) {
  ua::ReadRequest r;
  r.timestamps_to_return = ua::TimestampsToReturn::Both;
  for (int i = 0; i < nodes; ++i) {
    ua::ReadValueId id;
    id.node_id = ua::NodeId(2, ua::String("Var" + std::to_string(i % 100)));
    id.attribute_id = 13;
    r.nodes_to_read.push_back(id);
  }
  return r;
}

// The security a round measures under.
struct Security {
  std::string policy;  // the URI's fragment: "None", "Aes256_Sha256_RsaPss"
  std::string mode;    // "None", "Sign", "SignAndEncrypt"
  std::string name() const { return policy + "/" + mode; }
};

ua::MessageSecurityMode mode_of(const std::string& mode) {
  return mode == "Sign"             ? ua::MessageSecurityMode::Sign
         : mode == "SignAndEncrypt" ? ua::MessageSecurityMode::SignAndEncrypt
                                    : ua::MessageSecurityMode::None;
}

// Our client's own pair and PKI folder, made once per run.
struct OwnPki {
  std::filesystem::path folder, certificate, key;
};

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<OwnPki> make_own_pki(const std::filesystem::path& dir) {
  ua::CertificateRequest r;
  r.key_bits = 2048;
  r.common_name = "korvel-bench";
  r.application_uri = ua::ClientConfig().application_uri;
  r.hosts = {"127.0.0.1"};
  auto made = ua::make_self_signed_certificate(r);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    return std::nullopt;
  }
  OwnPki pki{dir / "client-pki", dir / "own.der", dir / "own.key"};
  const auto& der = made->certificate.der();
  write_bytes(pki.certificate, std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
  write_bytes(pki.key, made->key.pem());
  return pki;
}

// Our client: one session, Reads for `seconds` after it is connected.
std::optional<Result> ours(const std::string& url, const Security& security, const OwnPki& pki, int nodes,
                           double warmup_seconds, double seconds, pid_t server) {
  asio::io_context io;
  std::optional<Result> result;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        ua::ClientConfig config;
        config.certificate_path = pki.certificate;
        config.private_key_path = pki.key;
        config.pki_folder = pki.folder;
        auto endpoints = co_await ua::fetch_endpoints(config, url);
        if (!endpoints || endpoints->empty()) {
          std::fprintf(stderr, "fetch_endpoints: %s\n", endpoints ? "no endpoint" : endpoints.error().message().c_str());
          co_return;
        }
        const ua::EndpointDescription* endpoint = nullptr;
        for (const auto& e : *endpoints)
          if (e.security_policy_uri.str().ends_with("#" + security.policy) && e.security_mode == mode_of(security.mode))
            endpoint = &e;
        if (!endpoint) {
          std::fprintf(stderr, "the server offers no %s endpoint\n", security.name().c_str());
          co_return;
        }
        // Trust the certificate the server presents, as a user who checked it would.
        const auto& der = endpoint->server_certificate.bytes();
        if (!der.empty())
          write_bytes(ua::trusted_certificate_path(pki.folder, der),
                      std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
        auto session = ua::Session::create(io, config, *endpoint);
        if (!session) {
          std::fprintf(stderr, "Session::create: %s\n", session.error().message().c_str());
          co_return;
        }
        (void)co_await session->next_event();
        auto connected = co_await session->next_event();
        if (!connected || connected->kind != ua::SessionEvent::Kind::Connected) {
          std::fprintf(stderr, "connect: %s\n", connected ? connected->error.message().c_str() : "no event");
          co_return;
        }
        const auto request = read_of(nodes);
        (void)co_await session->read(request);
        for (const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(warmup_seconds));
             Clock::now() < end;)
          (void)co_await session->read(request);
        long reads = 0;
        const double server0 = bench_procs::cpu_seconds_of(server);
        const double cpu0 = cpu_seconds();
        const auto t0 = Clock::now();
        const auto until = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
          auto r = co_await session->read(request);
          if (!r) {
            std::fprintf(stderr, "read failed: %s\n", r.error().message().c_str());
            co_return;
          }
          ++reads;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = cpu_seconds() - cpu0;
        const double server_cpu = bench_procs::cpu_seconds_of(server) - server0;
        result = Result{reads / elapsed, cpu * 1e6 / std::max(1L, reads), server_cpu * 1e6 / std::max(1L, reads)};
        co_await session->disconnect();
      },
      [](std::exception_ptr) {});
  io.run();
  return result;
}

std::optional<Result> node_client(const std::string& url, const Security& security, int nodes,
                                  double warmup_seconds, double seconds, pid_t server) {
  const std::string script = std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-read-bench.mjs";
  char secs[32], warmup[32];
  std::snprintf(secs, sizeof secs, "%.3f", seconds);
  std::snprintf(warmup, sizeof warmup, "%.3f", warmup_seconds);
  auto r = korv_test::run_capture({korv_test::node_program(), script, "--url", url, "--nodes", std::to_string(nodes), "--seconds", secs,
                                   "--policy", security.policy, "--mode", security.mode, "--warmup", warmup,
                                   "--server-pid", std::to_string(server)},
                                  {}, std::chrono::seconds(120));
  long reads = 0, cpu_us = 0;
  double elapsed = 0, server_cpu_us = 0;
  // node-opcua logs to stdout as well; the result is the line that starts with "reads ".
  const auto at = r.out.rfind("\nreads ");
  std::istringstream in(r.out.substr(r.out.starts_with("reads ") ? 0 : (at == std::string::npos ? r.out.size() : at + 1)));
  std::string w1, w2, w3, w4;
  if (!(in >> w1 >> reads >> w2 >> elapsed >> w3 >> cpu_us >> w4 >> server_cpu_us) || elapsed <= 0) {
    std::fprintf(stderr, "ua-read-bench.mjs failed: %s%s\n", r.out.c_str(), r.err.c_str());
    return std::nullopt;
  }
  return Result{reads / elapsed, static_cast<double>(cpu_us) / std::max(1L, reads),
                server_cpu_us / static_cast<double>(std::max(1L, reads))};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string option(int argc, char** argv, std::string_view name, std::string fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return argv[i + 1];
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  for (int i = 1; i < argc; ++i) smoke = smoke || std::string(argv[i]) == "--smoke";
  const int rounds = smoke ? 1 : 5;
  const double seconds = smoke ? 0.3 : 3.0;
  // Both clients read for this long before the measured Reads: node-opcua's client is a new
  // process each round, whose JIT and start-up garbage would otherwise count against it.
  const double warmup = smoke ? 0.1 : 1.0;
  std::vector<Security> securities = {{"None", "None"}, {"Aes256_Sha256_RsaPss", "SignAndEncrypt"}};
  if (const auto policy = option(argc, argv, "--policy", ""); !policy.empty())
    securities = {{policy, option(argc, argv, "--mode", policy == "None" ? "None" : "SignAndEncrypt")}};
  korv_test::TempDir dir("ua-read-bench");
  auto pki = make_own_pki(dir.path());
  if (!pki) return 1;
  // Each security is measured on a server of its own: on a server that has served one
  // security's rounds, node-opcua's client read the next security's several times slower than
  // on a new one (and ours did not), so the order of the securities decided their ratios.
  // The port range is shared with the stack's peer tests: a port taken between the check and
  // the server's bind ends that server, and the next free port is tried.
  auto start_server = [&](const Security& security, int& port) -> std::optional<korv_test::Process> {
    const auto folder = dir.path() / ("server-" + security.policy);
    korv_test::SpawnOptions options;
    options.stdout_file = folder / "server.out";
    options.stderr_file = folder / "server.err";
    std::filesystem::create_directories(folder);
    for (int attempt = 0, from = 48420; attempt < 3; ++attempt) {
      port = 0;
      for (int p = from; p >= 48401 && !port; --p)
        if (port_free(p)) port = p;
      if (!port) {
        std::fprintf(stderr, "no free port in 48401-48420\n");
        return std::nullopt;
      }
      from = port - 1;
      korv_test::Process server(
          std::vector<std::string>{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs",
                                   "--port", std::to_string(port), "--vars", "100", "--children", "10",
                                   "--big-value-bytes", "16", "--pki", (folder / "pki").string(), "--policies",
                                   security.policy},
          options);
      const std::string ready = "ready " + std::to_string(port);
      const bool up = korv_test::wait_until(
          [&] {
            return korv_test::read_file(folder / "server.out").find(ready) != std::string::npos ||
                   server.wait_for(std::chrono::milliseconds(0)).has_value();
          },
          std::chrono::seconds(60));
      if (up && !server.wait_for(std::chrono::milliseconds(0)).has_value()) return server;
      std::fprintf(stderr, "the node-opcua server on port %d did not start: %s\n", port,
                   korv_test::read_file(folder / "server.err").c_str());
    }
    return std::nullopt;
  };

  struct Series {
    std::vector<double> rate, cpu, server_cpu;
  };
  auto add = [](Series& s, const std::optional<Result>& r) {
    if (!r) return false;
    s.rate.push_back(r->reads_per_second);
    s.cpu.push_back(r->cpu_us_per_read);
    s.server_cpu.push_back(r->server_cpu_us_per_read);
    return true;
  };
  double lowest = 1e9;
  for (const auto& security : securities) {
    int port = 0;
    auto server = start_server(security, port);
    if (!server) return 1;
    const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(port);
    Series our1, our100, node1, node100;
    for (int round = 1; round <= rounds; ++round) {
      const pid_t sp = server->pid();
      bool ok = add(our1, ours(url, security, *pki, 1, warmup, seconds, sp)) &
                add(node1, node_client(url, security, 1, warmup, seconds, sp)) &
                add(our100, ours(url, security, *pki, 100, warmup, seconds, sp)) &
                add(node100, node_client(url, security, 100, warmup, seconds, sp));
      if (!ok) {
        server->stop(std::chrono::milliseconds(2000));
        return 1;
      }
      std::printf("%s round %d: 1 node: ours %.0f/s node-opcua %.0f/s; 100 nodes: ours %.0f/s node-opcua %.0f/s\n",
                  security.name().c_str(), round, our1.rate.back(), node1.rate.back(), our100.rate.back(),
                  node100.rate.back());
    }
    const double r1 = median(our1.rate) / std::max(1e-9, median(node1.rate));
    const double r100 = median(our100.rate) / std::max(1e-9, median(node100.rate));
    auto line = [&](int nodes, const Series& o, const Series& n, double r) {
      std::printf("%s, %d node%s per Read: ours %.0f reads/s (%.1f us CPU/read, server %.1f us/read), node-opcua %.0f "
                  "reads/s (%.1f us CPU/read, server %.1f us/read), ratio %.2f\n",
                  security.name().c_str(), nodes, nodes == 1 ? "" : "s", median(o.rate), median(o.cpu),
                  median(o.server_cpu), median(n.rate), median(n.cpu), median(n.server_cpu), r);
    };
    line(1, our1, node1, r1);
    line(100, our100, node100, r100);
    lowest = std::min({lowest, r1, r100});
    server->stop(std::chrono::milliseconds(2000));
  }
  std::printf("goal: at least 2.0 for every security and size; the lowest measured follows\n");
  std::printf("ratio %.2f\n", lowest);
  return 0;
}
