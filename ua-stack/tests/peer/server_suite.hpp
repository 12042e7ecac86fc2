#pragma once
// What the node-opcua suites against this stack's server share: ua_test_server started on the
// first free port of a range a test program keeps to itself, ua-server-check.mjs run against it
// and the user credentials the suites log in with.
#include <signal.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace ua_server_suite {

using namespace std::chrono_literals;

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A user certificate and key for the X.509 identity, and a 4,096-bit server pair, made once
// with the openssl CLI.
struct Credentials {
  korv_test::TempDir dir{"ua-server-peer-creds"};
  std::filesystem::path user_der = dir.path() / "user.der";
  std::filesystem::path user_key = dir.path() / "user-key.pem";
  std::filesystem::path big_cert = dir.path() / "server4096.pem";
  std::filesystem::path big_key = dir.path() / "server4096-key.pem";
  bool ok = false;
  Credentials() {
    const auto pem = dir.path() / "user.pem";
    auto a = korv_test::run_capture({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-keyout",
                                     user_key.string(), "-out", pem.string(), "-subj", "/CN=certuser", "-days", "30"});
    auto b = korv_test::run_capture({"openssl", "x509", "-in", pem.string(), "-outform", "der", "-out", user_der.string()});
    auto c = korv_test::run_capture({"openssl", "req", "-x509", "-newkey", "rsa:4096", "-noenc", "-keyout",
                                     big_key.string(), "-out", big_cert.string(), "-subj", "/CN=korvel test plant",
                                     "-days", "30"});
    ok = a.status.exited && a.status.code == 0 && b.status.exited && b.status.code == 0 && c.status.exited &&
         c.status.code == 0;
  }
};

inline Credentials& credentials() {
  static Credentials c;
  return c;
}

// ua_test_server on the first free port of a range this program keeps to itself.
class TestServer {
 public:
  // `first` to `first + 19`: the port range of the calling test program. `prefix` is a command
  // the server runs under, e.g. prlimit with a descriptor limit.
  explicit TestServer(std::vector<std::string> args, int first = 48461, std::vector<std::string> prefix = {}) {
    for (int port = first; port < first + 20 && port_ == 0; ++port) {
      std::vector<std::string> argv = prefix;
      for (std::string a : {(korv_test::bin_dir() / "ua_test_server").string(), std::string("--port"),
                            std::to_string(port), std::string("--pki"), pki().string()})
        argv.push_back(std::move(a));
      argv.insert(argv.end(), args.begin(), args.end());
      korv_test::SpawnOptions options;
      options.stdout_file = dir_.path() / "out.txt";
      options.stderr_file = dir_.path() / "err.txt";
      process_ = korv_test::Process(argv, options);
      const std::string ready = "ready " + std::to_string(port);
      korv_test::wait_until(
          [&] { return !process_.running() || read_text(dir_.path() / "out.txt").find(ready) != std::string::npos; },
          30s);
      if (process_.running()) port_ = static_cast<std::uint16_t>(port);
    }
  }
  ~TestServer() { process_.stop(2000ms); }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
  std::filesystem::path pki() const { return dir_.path() / "pki"; }
  std::string log() const { return read_text(dir_.path() / "err.txt"); }
  bool running() { return process_.running(); }
  pid_t pid() const { return process_.pid(); }

 private:
  korv_test::TempDir dir_{"ua-test-server"};
  korv_test::Process process_;
  std::uint16_t port_ = 0;
};

struct SuiteRun {
  bool ok = false;
  std::string out;
};

inline SuiteRun run_suite(const TestServer& server, const std::string& suite, std::vector<std::string> extra = {},
                   bool revert = false, std::chrono::seconds timeout = 240s) {
  std::vector<std::string> argv = {korv_test::node_program()};
  if (revert) argv.push_back("--security-revert=CVE-2023-46809");
  argv.push_back(std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server-check.mjs");
  argv.push_back(server.url());
  argv.push_back(suite);
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto r = korv_test::run_capture(argv, {}, timeout);
  SuiteRun out;
  out.out = r.out + r.err;
  // "N passed, 0 failed" with N at least 1.
  const auto at = r.out.rfind(" passed, 0 failed");
  long passed = 0;
  if (at != std::string::npos) {
    const auto line = r.out.rfind('\n', at);
    passed = std::strtol(r.out.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
  }
  const bool some = passed > 0;
  out.ok = r.status.exited && r.status.code == 0 && some;
  return out;
}

inline std::vector<std::string> user_args() {
  return {"--user", "alice:alice-pw", "--user-cert", credentials().user_der.string()};
}
inline std::vector<std::string> suite_user_args() {
  return {"--user", "alice:alice-pw", "--user-cert", credentials().user_der.string(), "--user-key",
          credentials().user_key.string()};
}

}  // namespace ua_server_suite
