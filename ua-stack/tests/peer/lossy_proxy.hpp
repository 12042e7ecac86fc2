#pragma once
// tests/peers/lossy-proxy.mjs in front of a server: cut() drops every relayed connection; with
// "--drop-publish N" it empties the Nth PublishResponse that carries notification data. Also
// how many messages of one service a capture holds.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "peer/peer_support.hpp"

namespace ua_test {

class LossyProxy {
 public:
  explicit LossyProxy(std::uint16_t to, std::vector<std::string> extra_args = {}) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      const auto port = korv_test::free_port();
      korv_test::SpawnOptions options;
      options.stdout_file = dir_ / "out.txt";
      options.stderr_file = dir_ / "err.txt";
      std::filesystem::remove(dir_ / "out.txt");
      std::vector<std::string> argv{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/lossy-proxy.mjs", "--listen",
                                    std::to_string(port), "--to", "127.0.0.1:" + std::to_string(to)};
      argv.insert(argv.end(), extra_args.begin(), extra_args.end());
      process_ = korv_test::Process(argv, options);
      const std::string ready = "ready " + std::to_string(port);
      korv_test::wait_until([&] { return !process_.running() || output().find(ready) != std::string::npos; }, 20s);
      if (process_.running() && output().find(ready) != std::string::npos) port_ = port;
    }
  }
  ~LossyProxy() { process_.stop(); }
  bool ready() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  void cut() { ::kill(process_.pid(), SIGUSR1); }
  std::string output() const { return korv_test::read_file(dir_ / "out.txt"); }

 private:
  korv_test::TempDir dir_{"ua-lossy-proxy"};
  korv_test::Process process_;
  std::uint16_t port_ = 0;
};

// How many messages of the service tshark finds in a capture of `port`.
inline std::size_t wire_count(LiveCapture& capture, std::uint16_t port, std::uint32_t type) {
  auto r = korv_test::run_capture({"tshark", "-r", capture.file().string(), "-d",
                                   "tcp.port==" + std::to_string(port) + ",opcua", "-Y",
                                   "opcua.servicenodeid.numeric == " + std::to_string(type), "-T", "fields", "-e",
                                   "frame.number"});
  std::size_t lines = 0;
  for (char ch : r.out) lines += ch == '\n';
  return lines;
}

}  // namespace ua_test
