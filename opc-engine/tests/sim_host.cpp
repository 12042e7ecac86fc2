// opc_sim_host [--port P] [--operator-password PW] [--log FILE]
// opc_sim_host --direct [--port P] [--host H] [--pki DIR] [--advertised-host H] [--certuser-cert FILE]
//              [--clear-password-policy] [--eager] [--level-alarm-mode M] [--operator-password PW] [--log FILE]
//
// The bench simulator in a process of its own for the tests. By default it runs the bench host
// (run_bench, OPC_UI_SIM_FAULTS and OPC_UI_SIM_ENDPOINTS read from the environment) on an
// "opc-sim" thread; with --direct it starts the simulator itself with the given options.
// Prints "ready URL" (or "failed TEXT"), then reads lines from standard input: "on ID" and
// "off ID" switch a fault, "status" prints one JSON line, "stop" stops. SIGTERM and SIGINT stop
// too. Exits 0 after a stop.
#include <pthread.h>
#include <signal.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "korv/log.hpp"
#include "korv/thread.hpp"
#include "opc/engine/sim/bench.hpp"
#include "opc/engine/sim/simulator.hpp"

namespace {

using namespace opc::sim;

struct HostOptions {
  bool direct = false;
  std::uint16_t port = 0;
  std::string password = "lanterns";
  std::string log;
  SimOptions sim;
};

std::optional<long> number(std::string_view text) {
  long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<HostOptions> parse(int argc, char** argv) {
  HostOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--direct") o.direct = true;
    else if (a == "--clear-password-policy") o.sim.clear_password_policy = true;
    else if (a == "--eager") o.sim.on_demand = false;
    else if (!has_value) return std::nullopt;
    else if (a == "--port") {
      const auto n = number(argv[++i]);
      if (!n || *n < 0 || *n > 65535) return std::nullopt;
      o.port = static_cast<std::uint16_t>(*n);
    } else if (a == "--level-alarm-mode") {
      const auto n = number(argv[++i]);
      if (!n || *n < 0 || *n > 2) return std::nullopt;
      o.sim.level_alarm_mode = static_cast<AlarmMode>(*n);
    } else if (a == "--operator-password") o.password = argv[++i];
    else if (a == "--host") o.sim.host = argv[++i];
    else if (a == "--pki") o.sim.pki_dir = std::filesystem::path(argv[++i]);
    else if (a == "--advertised-host") o.sim.advertised_host = std::string(argv[++i]);
    else if (a == "--certuser-cert") o.sim.certuser_cert = std::string(argv[++i]);
    else if (a == "--log") o.log = argv[++i];
    else return std::nullopt;
  }
  return o;
}

// The running simulator as the control lines see it.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<opc::SimControl> control;
};

void say(const std::string& line) {
  static std::mutex out;
  std::lock_guard lock(out);
  std::cout << line << std::endl;
}

std::string status_line(opc::SimControl& c) {
  const opc::SimStatus s = c.status->get();
  nlohmann::json j;
  j["last_error"] = s.last_error ? nlohmann::json(*s.last_error) : nlohmann::json(nullptr);
  j["changes"] = s.changes;
  j["applied_switch"] = s.applied_switch;
  j["restarts"] = s.restarts;
  j["stopped"] = s.stopped;
  j["fault_switches"] = c.fault_generation.load();
  j["faults"] = c.faults->bits.load() & opc::sim_fault_mask;
  return j.dump();
}

void announce(const BenchResult& r) {
  if (r) say("ready " + r->url);
  else say("failed " + r.error());
}

// --direct: start_simulator with the given options, until the stop.
asio::awaitable<void> direct_body(asio::io_context& io, SimOptions options, std::shared_ptr<Shared> shared,
                                  std::shared_ptr<BenchStop> stop) {
  auto executor = co_await asio::this_coro::executor;
  auto starting = start_simulator(std::move(options));
  auto started = co_await std::move(starting);
  if (!started) {
    announce(BenchResult(std::unexpected(opc::engine_start_error_text(started.error()))));
    io.stop();
    co_return;
  }
  Simulator simulator = std::move(*started);
  {
    std::lock_guard lock(shared->mutex);
    shared->control = simulator.bench;
  }
  announce(BenchResult(BenchStarted{simulator.url, simulator.bench}));
  auto wake = std::make_shared<Wakeup>(executor);
  stop->set_waker(wake->signaller());
  while (!stop->sent()) co_await wake->wait_until(std::chrono::steady_clock::time_point::max());
  stop->set_waker(nullptr);
  TaskRef stopping = spawn_sim_task(executor, stop_simulator(std::move(simulator)));
  auto ending = wait_task(stopping, std::chrono::seconds(2));
  if (co_await std::move(ending) == TaskEnd::timed_out) abort_task(stopping);
  io.stop();
}

void control_line(const std::string& line, Shared& shared, BenchStop& stop) {
  std::shared_ptr<opc::SimControl> control;
  {
    std::lock_guard lock(shared.mutex);
    control = shared.control;
  }
  if (line == "stop") {
    stop.send();
    return;
  }
  if (!control) return;
  if (line == "status") {
    say("status " + status_line(*control));
  } else if (line.starts_with("on ") || line.starts_with("off ")) {
    const bool on = line.starts_with("on ");
    if (const auto fault = fault_from_id(line.substr(on ? 3 : 4))) opc::switch_fault(*control, *fault, on);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parse(argc, argv);
  if (!parsed) {
    std::cerr << "usage: opc_sim_host [--direct] [--port P] [--operator-password PW] [--log FILE] ...\n";
    return 2;
  }
  HostOptions o = std::move(*parsed);
  if (!o.log.empty()) korv::install_logger(*korv::LogFilter::parse("info"), o.log);

  // The signals are taken by one thread of their own; every other thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto stop = std::make_shared<BenchStop>();
  auto shared = std::make_shared<Shared>();
  std::thread sim([&] {
    korv::set_current_thread_name("opc-sim");
    asio::io_context io;
    if (o.direct) {
      o.sim.port = o.port;
      o.sim.operator_password = o.password;
      asio::co_spawn(io, direct_body(io, o.sim, shared, stop), asio::detached);
      io.run();
    } else {
      BenchInputs in;
      in.port = o.port;
      in.operator_password = o.password;
      in.stop = stop;
      in.send_result = [shared](BenchResult r) {
        if (r) {
          std::lock_guard lock(shared->mutex);
          shared->control = r->control;
        }
        announce(r);
        return true;
      };
      run_bench(io, std::move(in));
    }
  });
  std::thread([signals, stop] {
    int got = 0;
    sigwait(&signals, &got);
    stop->send();
  }).detach();
  std::thread([shared, stop] {
    std::string line;
    while (std::getline(std::cin, line)) control_line(line, *shared, *stop);
  }).detach();
  sim.join();
  {
    std::lock_guard lock(shared->mutex);
    shared->control.reset();
  }
  std::fflush(stdout);
  std::_Exit(0);
}
