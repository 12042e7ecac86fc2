// How fast the simulated cold-room controller serves strict clients, against libmodbus's own
// server on the same loopback: libmodbus clients read holding registers 0..19 of unit 10 in
// a loop, one client and then eight at once. Prints requests per second, p99 latencies and
// their ratios; judges nothing. Each side's time is cut into slices taken in turn (simulator,
// libmodbus, libmodbus, simulator, ...), so that a change in the machine's load during the run
// weighs on both alike.
//
// mb_sim_serve [--seconds N] [--slices K]   (10 s a side, in 10 slices, by default)
#include <modbus.h>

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
  std::uint64_t errors = 0;
};

// What the slices of one side have measured so far.
struct Tally {
  std::vector<std::uint32_t> latencies;
  double elapsed = 0;
  std::uint64_t errors = 0;

  Run run() {
    Run r;
    r.errors = errors;
    r.rate = elapsed > 0 ? static_cast<double>(latencies.size()) / elapsed : 0;
    if (!latencies.empty()) {
      std::sort(latencies.begin(), latencies.end());
      r.p99_us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return r;
  }
};

// `clients` libmodbus connections, each on its own thread, reading for `seconds`.
void hammer(int port, int clients, double seconds, Tally& tally) {
  std::atomic<bool> go{false};
  std::vector<std::vector<std::uint32_t>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::uint64_t> errors(static_cast<std::size_t>(clients), 0);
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
      while (Clock::now() < end) {
        auto t = Clock::now();
        if (modbus_read_registers(ctx, 0, 20, regs) != 20) ++errors[static_cast<std::size_t>(c)];
        lat.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count()));
      }
      modbus_close(ctx);
      modbus_free(ctx);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all connected
  auto start = Clock::now();
  end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (auto& t : threads) t.join();
  tally.elapsed += std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& l : latencies) tally.latencies.insert(tally.latencies.end(), l.begin(), l.end());
  for (auto e : errors) tally.errors += e;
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
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--slices") == 0) slices = std::max(1, std::atoi(argv[i + 1]));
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

  double ratio = 1e9;
  for (int clients : {1, 8}) {
    Tally sim_tally, lib_tally;
    for (int k = 0; k < slices; ++k) {
      const double slice = seconds / slices;
      if (k % 2 == 0) {
        hammer(sim_port, clients, slice, sim_tally);
        hammer(*lm_port, clients, slice, lib_tally);
      } else {
        hammer(*lm_port, clients, slice, lib_tally);
        hammer(sim_port, clients, slice, sim_tally);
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
    ratio = std::min(ratio, rate_ratio);
  }
  engine->handle.stop();
  std::printf("ratio %.3f\n", ratio);
  return 0;
}
