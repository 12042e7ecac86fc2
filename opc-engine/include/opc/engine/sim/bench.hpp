#pragma once
// The bench host's body: the simulator started on the "opc-sim" thread's runtime for the
// front end (a second time on any free port when the asked one fails), kept running until the
// stop signal, and stopped within 2 s.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "opc/engine/sim_control.hpp"

namespace asio {
class io_context;
}

namespace opc::sim {

struct BenchStarted {
  std::string url;
  std::shared_ptr<SimControl> control;
};
// The started simulator, or the start error's text.
using BenchResult = std::expected<BenchStarted, std::string>;

// The one-shot stop signal: a send and the drop of its sender both count.
class BenchStop {
 public:
  void send();
  bool sent() const;
  // Called at the send, on the sending thread; nullptr removes it.
  void set_waker(std::function<void()> waker);

 private:
  mutable std::mutex mutex_;
  bool sent_ = false;
  std::function<void()> waker_;
};

// The sending end: its destructor sends, so dropping it stops the bench.
class BenchStopSender {
 public:
  explicit BenchStopSender(std::shared_ptr<BenchStop> stop) : stop_(std::move(stop)) {}
  BenchStopSender(BenchStopSender&&) = default;
  BenchStopSender& operator=(BenchStopSender&&) = default;
  ~BenchStopSender() {
    if (stop_) stop_->send();
  }
  void send() {
    if (stop_) stop_->send();
  }

 private:
  std::shared_ptr<BenchStop> stop_;
};

struct BenchInputs {
  std::uint16_t port = 4841;
  std::string operator_password = "lanterns";
  // Sends the one start result; false when the receiving side is gone.
  std::function<bool(BenchResult)> send_result;
  std::function<void()> repaint;
  std::shared_ptr<BenchStop> stop;
};

// The thread body: runs `io` until the bench has stopped, then returns; the caller drops `io`.
void run_bench(asio::io_context& io, BenchInputs inputs);

// The port from OPC_UI_SIM_PORT: decimal, an optional leading "+", 4841 otherwise.
std::uint16_t bench_port_from_text(const char* text);

}  // namespace opc::sim
