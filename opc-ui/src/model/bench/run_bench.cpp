// The bench simulator's start from the front end: a runtime of its own, the "opc-sim" thread
// running the bench host on it, the start result on a channel, and the stop at exit.
#include "model/bench/run_bench.hpp"

#include <asio/io_context.hpp>

#include <exception>
#include <system_error>

#include "model/live_link.hpp"

namespace opc::ui {

std::string bench_not_started_text(std::string_view reason) {
  return "The bench simulator did not start: " + std::string(reason);
}

void BenchThread::stop() {
  // The stop signal, then the thread, which gives the simulator's stop 2 s.
  if (stop_) {
    stop_->send();
    stop_.reset();
  }
  if (thread_.holds()) (void)thread_.join();
}

BenchLaunch launch_bench(std::uint16_t port, std::string operator_password, std::function<void()> repaint) {
  BenchLaunch out;
  std::shared_ptr<asio::io_context> io;
  try {
    io = std::make_shared<asio::io_context>(1);
  } catch (const std::exception& e) {
    out.error = bench_not_started_text("the runtime for the simulator did not start: " + std::string(e.what()));
    return out;
  }
  auto [sender, receiver] = make_channel<BenchOutcome>();
  auto stop = std::make_shared<sim::BenchStop>();
  sim::BenchInputs inputs;
  inputs.port = port;
  inputs.operator_password = std::move(operator_password);
  inputs.send_result = [sender = std::move(sender)](BenchOutcome result) { return sender.send(std::move(result)); };
  inputs.repaint = std::move(repaint);
  inputs.stop = stop;
  auto thread = korv::ExitThread::spawn("opc-sim", [io, inputs = std::move(inputs)]() mutable {
    // The runtime is dropped on this thread once the body has ended, with every task left on it.
    std::shared_ptr<asio::io_context> runtime = std::move(io);
    sim::run_bench(*runtime, std::move(inputs));
    runtime.reset();
  });
  if (!thread) {
    out.error = bench_not_started_text("the simulator's thread did not start: " + thread.error().message());
    return out;
  }
  out.thread = std::make_shared<BenchThread>(sim::BenchStopSender(std::move(stop)), std::move(*thread));
  out.results.emplace(std::move(receiver));
  return out;
}

void stop_bench(LiveLink& link) {
  link.bench_results.reset();
  if (link.bench_thread) link.bench_thread->stop();
  link.bench_thread.reset();
  link.bench_handle.reset();
  link.bench_model_handle.reset();
}

}  // namespace opc::ui
