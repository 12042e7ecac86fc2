#pragma once
// The node-opcua server of tests/peers and the engine probe, as the OPC UA tests run them.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace ua_peer {

using nlohmann::json;

struct ServerOptions {
  std::vector<std::string> args;
  std::vector<std::string> node_flags;  // e.g. --security-revert=CVE-2023-46809 for Basic128Rsa15
  int port = 0;                         // 0: a free one
  std::filesystem::path pki;            // empty: a folder of its own
  std::vector<std::string> prefix;      // a command the server runs under, e.g. ip netns exec NS
  std::string script = "ua-server.mjs";  // another server of tests/peers takes only its own args
};

// A node-opcua server on a loopback port, stopped by its pid.
class UaServer {
 public:
  explicit UaServer(std::initializer_list<std::string> args) : UaServer(ServerOptions{args, {}, 0, {}, {}}) {}
  explicit UaServer(ServerOptions o) {
    // A free port is only free when it was looked at: a test beside this one may bind it before
    // node has loaded node-opcua and listens. A server that could not listen on a port of our
    // choosing is started again on another; one the test asked for stays as it came.
    for (int attempt = 0; attempt < 5; ++attempt) {
      start(o);
      if (ready_ || o.port != 0 || process_.running()) break;
      if (read(dir_ / "err.txt").find("EADDRINUSE") == std::string::npos) break;
    }
  }
  ~UaServer() { stop(); }
  void stop() { process_.stop(std::chrono::milliseconds(2000)); }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  pid_t pid() const { return process_.pid(); }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
  // What the server printed so far.
  std::string output() const { return read(dir_ / "out.txt"); }

 private:
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void start(const ServerOptions& o) {
    port_ = o.port ? o.port : korv_test::free_port();
    const auto pki = o.pki.empty() ? dir_ / "pki" : o.pki;
    std::vector<std::string> argv = o.prefix;
    argv.push_back(korv_test::node_program());
    argv.insert(argv.end(), o.node_flags.begin(), o.node_flags.end());
    for (std::string a : {std::string(KORVEL_SOURCE_DIR) + "/tests/peers/" + o.script, std::string("--port"),
                          std::to_string(port_), std::string("--pki"), pki.string()})
      argv.push_back(a);
    // Small defaults, unless the test asks for its own.
    for (std::string a : {"--children", "--vars", "--big-value-bytes"})
      if (o.script == "ua-server.mjs" && std::find(o.args.begin(), o.args.end(), a) == o.args.end()) {
        argv.push_back(a);
        argv.push_back(a == "--vars" ? "2" : a == "--children" ? "10" : "16");
      }
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    korv_test::SpawnOptions options;
    options.stdout_file = dir_ / "out.txt";
    options.stderr_file = dir_ / "err.txt";
    process_ = korv_test::Process(argv, options);
    const std::string ready = "ready " + std::to_string(port_);
    ready_ = korv_test::wait_until(
                 [&] {
                   std::ifstream in(dir_ / "out.txt");
                   std::string line;
                   while (std::getline(in, line))
                     if (line == ready) return true;
                   return !process_.running();
                 },
                 std::chrono::seconds(45)) &&
             process_.running();
  }
  korv_test::TempDir dir_{"ua-server"};
  korv_test::Process process_;
  int port_ = 0;
  bool ready_ = false;
};

// ua-restart-server.mjs on `port` with the PKI folder `pki`, its counters starting at `base`: a
// test kills it and starts it again on the same port and PKI.
inline std::unique_ptr<UaServer> restart_server(int port, const std::filesystem::path& pki, int base) {
  ServerOptions o;
  o.script = "ua-restart-server.mjs";
  o.port = port;
  o.pki = pki;
  o.args = {"--base", std::to_string(base)};
  return std::make_unique<UaServer>(o);
}

struct ProbeRun {
  json state;
  int code = -1;
  std::string err;
};

// The probe with its environment (password, passphrase); the clients' working folders go under
// DIR/runtime, the log to DIR/log.txt. The probe is ended after `limit`, which must leave room
// for the waits its steps name.
inline ProbeRun probe_run(const korv_test::TempDir& dir, std::vector<std::string> steps,
                          std::map<std::string, std::string> env = {},
                          std::chrono::seconds limit = std::chrono::seconds(90)) {
  std::vector<std::string> argv = {std::string(KORVEL_BINARY_DIR) + "/bin/opc_probe", "--dir", dir.path().string(),
                                   "--log", (dir / "log.txt").string()};
  argv.insert(argv.end(), steps.begin(), steps.end());
  std::filesystem::create_directories(dir / "runtime");
  korv_test::SpawnOptions options;
  options.env["XDG_RUNTIME_DIR"] = (dir / "runtime").string();
  for (auto& [k, v] : env) options.env[k] = v;
  auto r = korv_test::run_capture(argv, options, limit);
  ProbeRun out;
  out.code = r.status.exited ? r.status.code : -1;
  out.err = r.err;
  out.state = json::parse(r.out, nullptr, false);
  return out;
}

inline json probe(const korv_test::TempDir& dir, std::vector<std::string> steps) {
  auto r = probe_run(dir, std::move(steps));
  EXPECT_EQ(r.code, 0) << r.err;
  return r.state;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// N of the last "N passed, 0 failed" line a check script printed; 0 when there is none.
inline long suite_passes(const std::string& out) {
  const auto at = out.rfind(" passed, 0 failed");
  if (at == std::string::npos) return 0;
  const auto line = out.rfind('\n', at);
  return std::strtol(out.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
}

inline bool running_as_root() { return ::geteuid() == 0; }

// tshark on lo for one TCP port (root only): the connections seen, and the OPC UA chunks of the
// last connection that carried data, per direction, split by their size fields.
class WireCapture {
 public:
  explicit WireCapture(int port) : port_(port) {
    korv_test::SpawnOptions options;
    options.stderr_file = dir_ / "tshark.err";
    tshark_ = korv_test::Process({"tshark", "-i", "lo", "-B", "64", "-f", "tcp port " + std::to_string(port), "-w",
                                  (dir_ / "capture.pcapng").string()},
                                 options);
    const bool confirmed = korv_test::wait_until(
        [&] { return read_text(dir_ / "tshark.err").find("Capture started") != std::string::npos; },
        std::chrono::seconds(20));
    started_ = confirmed || read_text(dir_ / "tshark.err").find("Capturing on") != std::string::npos;
    if (started_) std::this_thread::sleep_for(std::chrono::milliseconds(confirmed ? 300 : 1000));
  }
  bool started() const { return started_; }
  // The capture file, complete once finish() returned.
  std::filesystem::path file() const { return dir_ / "capture.pcapng"; }

  bool finish() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tshark_.stop();
    auto r = korv_test::run_capture({"tshark", "-r", (dir_ / "capture.pcapng").string(), "-T", "fields", "-E",
                                     "separator=/t", "-e", "tcp.stream", "-e", "tcp.srcport", "-e", "tcp.payload"});
    if (!r.status.exited || r.status.code != 0) return false;
    std::map<std::string, std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> data;
    std::string last;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream cells(line);
      std::string stream, port, payload;
      std::getline(cells, stream, '\t');
      std::getline(cells, port, '\t');
      std::getline(cells, payload, '\t');
      ++packets;
      streams.insert(stream);
      if (payload.empty()) continue;
      auto& side = port == std::to_string(port_) ? data[stream].second : data[stream].first;
      for (std::size_t i = 0; i + 1 < payload.size();) {
        if (payload[i] == ':') {
          ++i;
          continue;
        }
        side.push_back(static_cast<std::uint8_t>(std::stoi(payload.substr(i, 2), nullptr, 16)));
        i += 2;
      }
      last = stream;
    }
    if (last.empty()) return true;
    client_chunks = split(data[last].first);
    server_chunks = split(data[last].second);
    return true;
  }

  std::set<std::string> streams;
  int packets = 0;
  std::vector<std::vector<std::uint8_t>> client_chunks, server_chunks;

 private:
  static std::vector<std::vector<std::uint8_t>> split(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
      const std::size_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | std::size_t{bytes[at + 7]} << 24;
      if (size < 8 || at + size > bytes.size()) break;
      out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
    }
    return out;
  }

  int port_;
  korv_test::TempDir dir_{"capture"};
  korv_test::Process tshark_;
  bool started_ = false;
};

}  // namespace ua_peer
