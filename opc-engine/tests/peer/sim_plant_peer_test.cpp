// node-opcua's client against the simulator's plant: opc_sim_plant_server started per case on a
// free loopback port with a FIFO as its standard input, tests/peers/ua-sim-check.mjs running one
// suite against it and writing "advance" and "fault" lines into that FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_peer.hpp"

namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The server on the first free port of this program's range.
class PlantServer {
 public:
  explicit PlantServer(std::vector<std::string> args) {
    ::mkfifo(control().c_str(), 0600);
    for (int port = 48821; port < 48841 && port_ == 0; ++port) {
      // The shell only opens the FIFO as standard input (read and write, so neither side
      // blocks) and is replaced by the server, whose pid the test then holds.
      std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<>\"$KORVEL_SIM_CONTROL\"",
                                       (korv_test::bin_dir() / "opc_sim_plant_server").string(), "--port",
                                       std::to_string(port)};
      argv.insert(argv.end(), args.begin(), args.end());
      korv_test::SpawnOptions options;
      options.env["KORVEL_SIM_CONTROL"] = control().string();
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
  ~PlantServer() { process_.stop(2000ms); }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_) + "/korvel"; }
  std::filesystem::path control() const { return dir_.path() / "control"; }
  std::string log() const { return read_text(dir_.path() / "err.txt"); }
  bool running() { return process_.running(); }

 private:
  korv_test::TempDir dir_{"sim-plant-server"};
  korv_test::Process process_;
  std::uint16_t port_ = 0;
};

struct SuiteRun {
  bool ok = false;
  std::string out;
};

// Runs one suite; ok when it exits 0 after "N passed, 0 failed" with N at least 1.
SuiteRun run_suite(PlantServer& server, const std::string& suite, std::vector<std::string> extra = {}) {
  std::vector<std::string> argv = {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-sim-check.mjs",
                                   server.url(), suite, "--control", server.control().string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto r = korv_test::run_capture(argv, {}, 180s);
  SuiteRun out;
  out.out = r.out + r.err;
  out.ok = r.status.exited && r.status.code == 0 && ua_peer::suite_passes(r.out) > 0;
  return out;
}

struct Case {
  const char* name;
  const char* suite;
  std::vector<std::string> server_args;
  std::vector<std::string> suite_args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SimPlantPeer : public ::testing::TestWithParam<Case> {};

TEST_P(SimPlantPeer, SuitePasses) {
  const Case& c = GetParam();
  PlantServer server(c.server_args);
  ASSERT_NE(server.port(), 0) << server.log();
  const auto r = run_suite(server, c.suite, c.suite_args);
  EXPECT_TRUE(r.ok) << r.out << server.log();
  EXPECT_TRUE(server.running()) << "the server outlives its clients";
}

INSTANTIATE_TEST_SUITE_P(
    Suites, SimPlantPeer,
    ::testing::Values(Case{"plant", "plant", {}, {}}, Case{"calls", "calls", {}, {}},
                      Case{"writes", "writes", {}, {}}, Case{"history", "history", {}, {}},
                      Case{"alarms_level_inactive", "alarms", {"--level-alarm-mode", "0"}, {"--mode", "0"}},
                      Case{"alarms_level_active", "alarms", {"--level-alarm-mode", "1"}, {"--mode", "1"}},
                      Case{"faults", "faults", {}, {}},
                      // The where clauses other clients send: asyncua's InList of the event types, and
                      // Equals on EventType joined by Or.
                      Case{"alarms_where_inlist", "alarms", {"--level-alarm-mode", "0"}, {"--mode", "0", "--where", "inlist"}},
                      Case{"alarms_where_inlist_active", "alarms", {"--level-alarm-mode", "1"},
                           {"--mode", "1", "--where", "inlist"}},
                      Case{"alarms_where_equals", "alarms", {"--level-alarm-mode", "0"}, {"--mode", "0", "--where", "equals"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
