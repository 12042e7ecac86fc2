// run_bench: the bench host's body on the "opc-sim" thread.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include <charconv>

#include "korv/log.hpp"
#include "opc/engine/sim/bench.hpp"
#include "opc/engine/sim/simulator.hpp"

namespace opc::sim {

namespace {

// Runs a simulator for the bench on the calling thread until it is told to stop. run_bench starts
// bench_body and blocks in io.run; the body starts the simulator, reports the outcome through
// send_result and repaint, waits for BenchStop, shuts down and stops the io_context so that
// run_bench returns. BenchStop carries the request from another thread as a flag and a waker under
// one mutex.
SimOptions bench_options(std::uint16_t port, const std::string& password) {
  SimOptions o;
  o.host = "127.0.0.1";
  o.max_monitored_items_per_call = 1000;
  o.port = port;
  o.faults = faults_from_env();
  o.trust_client_certs = true;
  o.clear_password_policy = false;
  o.on_demand = true;
  o.level_alarm_mode = AlarmMode::FollowsLevel;
  o.endpoints = endpoints_from_env();
  o.operator_password = password;
  return o;
}

asio::awaitable<void> bench_body(asio::io_context& io, BenchInputs inputs) {
  auto executor = co_await asio::this_coro::executor;
  auto first = start_simulator(bench_options(inputs.port, inputs.operator_password));
  auto started = co_await std::move(first);
  // Port 0 already means any free port, so a failure there is not tried again.
  if (!started && inputs.port != 0) {
    korv::log_warn("opc_ui::live::bench::running", "the bench port is taken; using any free port",
                   {{"port", std::to_string(inputs.port)}, {"error", engine_start_error_text(started.error())}});
    auto second = start_simulator(bench_options(0, inputs.operator_password));
    started = co_await std::move(second);
  }
  if (!started) {
    if (inputs.send_result) inputs.send_result(BenchResult(std::unexpected(engine_start_error_text(started.error()))));
    if (inputs.repaint) inputs.repaint();
    io.stop();
    co_return;
  }
  Simulator simulator = std::move(*started);
  if (inputs.send_result) inputs.send_result(BenchResult(BenchStarted{simulator.url, simulator.bench}));
  if (inputs.repaint) inputs.repaint();

  auto wake = std::make_shared<Wakeup>(executor);
  if (inputs.stop) {
    // The waker is set before the flag is first read: an earlier send is seen in the flag, and a
    // later one calls the waker. In the other order, a send between the two steps would leave this
    // waiting forever.
    inputs.stop->set_waker(wake->signaller());
    while (!inputs.stop->sent()) co_await wake->wait_until(std::chrono::steady_clock::time_point::max());
    inputs.stop->set_waker(nullptr);
  }
  // The stop has 2 s; past them it is abandoned where it stands and the record released.
  TaskRef stopping = spawn_sim_task(executor, stop_simulator(std::move(simulator)));
  auto ending = wait_task(stopping, std::chrono::seconds(2));
  if (co_await std::move(ending) == TaskEnd::timed_out) abort_task(stopping);
  io.stop();
}

}  // namespace

// The waker is copied under the lock but called outside it, so it may call back into this object
// without deadlocking on the mutex.
void BenchStop::send() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    sent_ = true;
    waker = waker_;
  }
  if (waker) waker();
}

bool BenchStop::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

// Replaces the earlier waker, and null clears it. It does not call the new one if the stop was
// already sent, so the caller must check sent() afterwards.
void BenchStop::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

void run_bench(asio::io_context& io, BenchInputs inputs) {
  asio::co_spawn(io, bench_body(io, std::move(inputs)), asio::detached);
  io.run();
}

// Text that is null, empty, not wholly digits after one optional plus, or above 65535 gives 4841.
// So "+4850" gives 4850, "70000" and "48x" give 4841, and "0" stays 0.
std::uint16_t bench_port_from_text(const char* text) {
  if (!text) return 4841;
  std::string_view t = text;
  if (t.starts_with('+')) t.remove_prefix(1);
  unsigned v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v > 65535) return 4841;
  return static_cast<std::uint16_t>(v);
}

}  // namespace opc::sim
