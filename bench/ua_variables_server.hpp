#pragma once
// The node-opcua side of the OPC UA subscription benchmarks: a ua-server.mjs with a number of
// Doubles changing every 100 ms, and ua-sub-bench.mjs's client subscribing them, with what that
// client counted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "korv_test/process.hpp"

namespace bench_ua {

// Starts ua-server.mjs on the port with `vars` Doubles under ten children and waits up to 45 s
// for its "ready" line; nullopt (after saying why) when it did not come up.
inline std::optional<korv_test::Process> start_variables_server(const std::filesystem::path& dir, int port, int vars) {
  korv_test::SpawnOptions options;
  options.stdout_file = dir / "server.out";
  options.stderr_file = dir / "server.err";
  korv_test::Process server({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs", "--port",
                             std::to_string(port), "--pki", (dir / "server-pki").string(), "--children", "10", "--vars",
                             std::to_string(vars), "--vars-period", "100", "--big-value-bytes", "16"},
                            options);
  const std::string ready = "ready " + std::to_string(port);
  const bool up = korv_test::wait_until(
      [&] {
        std::ifstream in(dir / "server.out");
        std::string all((std::istreambuf_iterator<char>(in)), {});
        return all.find(ready) != std::string::npos || !server.running();
      },
      std::chrono::seconds(45));
  if (!up || !server.running()) {
    std::fprintf(stderr, "the node-opcua server did not start\n");
    return std::nullopt;
  }
  return server;
}

// What node-opcua's client counted in its run.
struct ClientCount {
  double notifications = 0;
  double seconds = 0;
  std::uint64_t missed = 0;
  double cpu_us = 0;
};

// Runs ua-sub-bench.mjs against the server for `seconds` and reads its "notifications" line.
inline std::optional<ClientCount> run_node_opcua_client(const std::string& url, int items, double sampling_ms,
                                                        double seconds) {
  auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-sub-bench.mjs", url,
                                   std::to_string(items), std::to_string(static_cast<int>(sampling_ms)),
                                   std::to_string(static_cast<int>(seconds))},
                                  {}, std::chrono::seconds(static_cast<int>(seconds) + 90));
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string k1, k2, k3, k4;
    ClientCount c;
    if (words >> k1 >> c.notifications >> k2 >> c.seconds >> k3 >> c.missed >> k4 >> c.cpu_us &&
        k1 == "notifications" && c.seconds > 0)
      return c;
  }
  std::fprintf(stderr, "node-opcua's client printed nothing to count: %s\n", r.err.c_str());
  return std::nullopt;
}

}  // namespace bench_ua
