#pragma once
// SIGTERM and SIGINT as a request to close: the handler writes one byte into a pipe and a
// watcher thread "korv-signals" hands each signal to a callback, outside the handler.
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class TerminationWatch {
 public:
  // Installs the handlers and starts the watcher. The callback runs on the watcher thread.
  static std::expected<std::unique_ptr<TerminationWatch>, std::string> start(std::function<void(int signal)> on_signal);
  ~TerminationWatch();  // restores the default actions and stops the watcher
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

  struct State;

 private:
  explicit TerminationWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
