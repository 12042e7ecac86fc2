#pragma once
// Mosquitto started for one test on 127.0.0.1 with a config of its own, stopped by its pid;
// its -v log is read back to judge what the broker saw.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"

namespace korv_test {

// The name of the user this process runs as.
std::string current_user();

class Mosquitto {
 public:
  // Writes `folder`/mosquitto.conf (the listener, `persistence false`, `user`, then `extra`
  // lines) and starts `mosquitto -c <conf> -v` with its log in `folder`; waits for its listen
  // line. `port` 0 takes a free one; `env` is set for the broker only.
  Mosquitto(std::filesystem::path folder, std::string extra = "allow_anonymous true\n", int port = 0,
            std::map<std::string, std::optional<std::string>> env = {});
  ~Mosquitto();

  int port() const { return port_; }
  pid_t pid() const { return process_.pid(); }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path log_path() const { return folder_ / "mosquitto.log"; }
  std::string log() const;
  // Everything the broker logged, earlier runs first. Polls the log until it holds `text`.
  bool wait_log(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Whether it started and printed its listen line.
  bool ready() const { return ready_; }

  // SIGKILL, then starts again on the same port with the same config.
  bool kill_and_restart();
  void stop();

 private:
  bool start();
  std::string current_log() const;
  std::filesystem::path folder_;
  int port_ = 0;
  std::map<std::string, std::optional<std::string>> env_;
  Process process_;
  bool ready_ = false;
  std::string history_;
};

}  // namespace korv_test
