#pragma once
// The bench simulator started by the front end: its own runtime on the "opc-sim" thread with
// the port and the operator password, the start result's channel, and the stop at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korv/exit_wait.hpp"
#include "opc/engine/sim/bench.hpp"
#include "module/channel.hpp"

namespace opc::ui {

struct LiveLink;

// The start result as the front end receives it: the URL and the shared handle, or the text.
using BenchOutcome = sim::BenchResult;

// "The bench simulator did not start: " + the reason.
std::string bench_not_started_text(std::string_view reason);

// The running "opc-sim" thread. Its end is the stop signal and the wait for the thread, which
// stops the simulator within 2 s and removes its temporary PKI folder.
class BenchThread {
 public:
  BenchThread(sim::BenchStopSender stop, korv::ExitThread thread)
      : stop_(std::move(stop)), thread_(std::move(thread)) {}
  BenchThread(const BenchThread&) = delete;
  BenchThread& operator=(const BenchThread&) = delete;
  ~BenchThread() { stop(); }
  // Gives the stop signal and waits for the thread; does nothing the second time.
  void stop();
  bool running() const { return thread_.holds(); }

 private:
  std::optional<sim::BenchStopSender> stop_;
  korv::ExitThread thread_;
};

struct BenchLaunch {
  std::shared_ptr<BenchThread> thread;        // none when the runtime or the thread failed
  std::optional<Receiver<BenchOutcome>> results;
  std::optional<std::string> error;           // "The bench simulator did not start: …"
};

// Builds the simulator's runtime and starts the thread running the bench host with `port`
// and `operator_password`; the password is handed on and never logged.
BenchLaunch launch_bench(std::uint16_t port, std::string operator_password, std::function<void()> repaint);

// The front end's exit: the bench stopped and its handles released.
void stop_bench(LiveLink& link);

}  // namespace opc::ui
