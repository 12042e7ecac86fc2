#pragma once
// mqtt-sim-serve started for one test on loopback, with pipes on its standard input and
// output for commands and answers, stopped by its pid.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace korv_test {

class SimServe {
 public:
  // Starts `mqtt-sim-serve --no-clients` with `args` and waits for its ready line.
  explicit SimServe(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {});
  ~SimServe();
  SimServe(const SimServe&) = delete;
  SimServe& operator=(const SimServe&) = delete;

  bool ready() const { return port_ != 0; }
  int port() const { return port_; }
  int plain_port() const { return plain_port_; }
  const std::string& url() const { return url_; }
  pid_t pid() const { return pid_; }
  // Sends one command line and returns the answer line (empty on time-out).
  std::string command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  nlohmann::json status();
  void stop();

 private:
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  int port_ = 0;
  int plain_port_ = 0;
  std::string url_;
};

}  // namespace korv_test
