// node-opcua's client against the running bench simulator: opc_sim_host started per case on a
// free loopback port with a FIFO as its standard input ("on ID", "off ID", "status", "stop"),
// tests/peers/ua-sim-check.mjs running one suite against it, tshark on lo where the wire is
// checked (as root), and the openssl CLI on the certificate files the simulator wrote. The
// engine itself (through opc_probe) subscribes a plant-sized list of items against it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "korv_test/raw_peer.hpp"
#include "korv_test/ua_flood_client.hpp"
#include "korv_test/ua_peer.hpp"

namespace {

using namespace std::chrono_literals;
using ua_peer::read_text;
namespace fs = std::filesystem;

constexpr const char* no_root = "skipped: live capture on lo needs root";

class SimHost {
 public:
  // `prefix`: a command the host runs under, e.g. prlimit with a descriptor limit.
  SimHost(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {},
          std::vector<std::string> prefix = {}) {
    ::mkfifo(control().c_str(), 0600);
    std::vector<std::string> argv = prefix;
    for (std::string a : {std::string("/bin/sh"), std::string("-c"), std::string("exec \"$0\" \"$@\" 0<>\"$KORVEL_SIM_CONTROL\""),
                          (korv_test::bin_dir() / "opc_sim_host").string(), std::string("--log"), log_path().string()})
      argv.push_back(std::move(a));
    if (std::find(args.begin(), args.end(), "--port") == args.end()) args.insert(args.begin(), {"--port", "0"});
    argv.insert(argv.end(), args.begin(), args.end());
    korv_test::SpawnOptions options;
    options.env = std::move(env);
    options.env["KORVEL_SIM_CONTROL"] = control().string();
    options.env.try_emplace("OPC_UI_SIM_FAULTS", std::nullopt);
    options.env.try_emplace("OPC_UI_SIM_ENDPOINTS", std::nullopt);
    options.stdout_file = dir_.path() / "out.txt";
    options.stderr_file = dir_.path() / "err.txt";
    process_ = korv_test::Process(argv, options);
    korv_test::wait_until([&] { return !process_.running() || out().find("ready ") != std::string::npos; }, 30s);
    const std::string o = out();
    const auto at = o.find("ready ");
    if (at != std::string::npos) url_ = o.substr(at + 6, o.find('\n', at) - at - 6);
    const auto colon = url_.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(url_.c_str() + colon + 1);
  }
  ~SimHost() { process_.stop(2000ms); }

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  std::filesystem::path control() const { return dir_.path() / "control"; }
  std::filesystem::path log_path() const { return dir_.path() / "sim.log"; }
  std::string log() const { return read_text(log_path()) + read_text(dir_.path() / "err.txt"); }
  std::string out() const { return read_text(dir_.path() / "out.txt"); }
  std::string describe() const { return out() + log(); }
  // The PKI folder the start made, from its "simulator started" line.
  fs::path pki() const {
    const std::string l = read_text(log_path());
    const auto at = l.find(" pki=");
    if (at == std::string::npos) return {};
    return l.substr(at + 5, l.find_first_of(" \n", at + 5) - at - 5);
  }
  void send(const std::string& line) {
    std::ofstream f(control(), std::ios::app);
    f << line << "\n";
  }
  // One "status" line as JSON.
  nlohmann::json status() {
    const auto before = count_status();
    send("status");
    korv_test::wait_until([&] { return count_status() > before; }, 5s);
    const std::string o = out();
    const auto at = o.rfind("status ");
    if (at == std::string::npos) return {};
    return nlohmann::json::parse(o.substr(at + 7, o.find('\n', at) - at - 7), nullptr, false);
  }
  korv_test::Process& process() { return process_; }

 private:
  std::size_t count_status() const {
    const std::string o = out();
    std::size_t n = 0;
    for (auto at = o.find("status "); at != std::string::npos; at = o.find("status ", at + 1)) ++n;
    return n;
  }

  korv_test::TempDir dir_{"sim-host"};
  korv_test::Process process_;
  std::string url_;
  int port_ = 0;
};

struct SuiteRun {
  bool ok = false;
  std::string out;
};

// Runs one suite; ok when it exits 0 after "N passed, 0 failed" with N at least 1.
SuiteRun run_suite(SimHost& host, const std::string& suite, std::vector<std::string> extra = {},
                   std::string url = {}) {
  std::vector<std::string> argv = {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-sim-check.mjs",
                                   url.empty() ? host.url() : url, suite, "--control", host.control().string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto r = korv_test::run_capture(argv, {}, 180s);
  SuiteRun out;
  out.out = r.out + r.err;
  out.ok = r.status.exited && r.status.code == 0 && ua_peer::suite_passes(r.out) > 0;
  return out;
}

// The OPC UA messages of a capture that match a display filter, decoded on the front's port.
int count_frames(const fs::path& capture, int port, const std::string& filter) {
  auto r = korv_test::run_capture({"tshark", "-r", capture.string(), "-d", "tcp.port==" + std::to_string(port) + ",opcua",
                                   "-Y", filter, "-T", "fields", "-e", "frame.number"});
  int n = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) ++n;
  return n;
}

// How often the text occurs in the capture file's bytes (grep -c -a -F counts lines).
int grep_count(const fs::path& file, const std::string& text) {
  auto r = korv_test::run_capture({"grep", "-c", "-a", "-F", text, file.string()});
  return std::atoi(r.out.c_str());
}

struct Case {
  const char* name;
  std::vector<std::string> host_args;
  std::map<std::string, std::optional<std::string>> env;
  const char* suite;
  std::vector<std::string> suite_args;
  bool with_pki = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SimRunPeer : public ::testing::TestWithParam<Case> {};

TEST_P(SimRunPeer, SuitePasses) {
  const Case& c = GetParam();
  SimHost host(c.host_args, c.env);
  ASSERT_NE(host.port(), 0) << host.describe();
  auto args = c.suite_args;
  if (c.with_pki) args.insert(args.end(), {"--pki", host.pki().string()});
  const auto r = run_suite(host, c.suite, args);
  EXPECT_TRUE(r.ok) << r.out << host.describe();
  EXPECT_TRUE(host.process().running()) << "the simulator outlives its clients";
}

const char* const bench_pw = "Zq8-bench-pw";

INSTANTIATE_TEST_SUITE_P(
    Suites, SimRunPeer,
    ::testing::Values(
        Case{"endpoints", {}, {}, "endpoints", {}},
        Case{"endpoints_none", {}, {{"OPC_UI_SIM_ENDPOINTS", "none"}}, "endpoints", {"--endpoints", "none"}},
        Case{"endpoints_encrypted", {}, {{"OPC_UI_SIM_ENDPOINTS", "encrypted"}}, "endpoints",
             {"--endpoints", "encrypted"}, true},
        Case{"identities", {"--operator-password", bench_pw}, {}, "identities", {"--password", bench_pw}},
        Case{"subscription", {}, {}, "subscription", {}},
        Case{"subscription_revised", {}, {{"OPC_UI_SIM_FAULTS", "revise-sampling"}}, "subscription", {"--revise"}},
        Case{"lose_publish_secured", {}, {{"OPC_UI_SIM_FAULTS", "lose-publish"}}, "lose-publish", {"--secure"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SimRunPeerIdentities, TheCertificateUserOnEveryChannel) {
  korv_test::TempDir dir("sim-certuser");
  const auto key = dir / "key.pem", pem = dir / "cert.pem", der = dir / "cert.der";
  auto made = korv_test::run_capture({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(),
                                      "-out", pem.string(), "-subj", "/CN=certuser", "-days", "2"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  ASSERT_EQ(korv_test::run_capture({"openssl", "x509", "-in", pem.string(), "-outform", "der", "-out", der.string()})
                .status.code,
            0);
  SimHost host({"--direct", "--certuser-cert", der.string(), "--operator-password", bench_pw});
  ASSERT_NE(host.port(), 0) << host.describe();
  const auto r = run_suite(host, "identities",
                           {"--password", bench_pw, "--user-cert", der.string(), "--user-key", key.string()});
  EXPECT_TRUE(r.ok) << r.out << host.describe();
}

// With the clear policy the password crosses the None channel as it is; without it, encrypted.
TEST(SimRunPeerPassword, OnTheWireOnlyWithTheClearPolicy) {
  for (const bool clear : {true, false}) {
    std::vector<std::string> args = {"--direct", "--operator-password", bench_pw};
    if (clear) args.push_back("--clear-password-policy");
    SimHost host(args);
    ASSERT_NE(host.port(), 0) << host.describe();
    std::optional<ua_peer::WireCapture> capture;
    if (ua_peer::running_as_root()) capture.emplace(host.port());
    std::vector<std::string> suite_args = {"--password", bench_pw};
    if (clear) suite_args.push_back("--clear");
    const auto r = run_suite(host, "endpoints", suite_args);
    EXPECT_TRUE(r.ok) << r.out << host.describe();
    if (!capture || !capture->started()) {
      std::cout << no_root << "\n";
      continue;
    }
    ASSERT_TRUE(capture->finish());
    if (clear) {
      EXPECT_GE(grep_count(capture->file(), bench_pw), 1) << "the clear password is on the wire";
    } else {
      EXPECT_EQ(grep_count(capture->file(), bench_pw), 0) << "the password is encrypted";
    }
  }
}

TEST(SimRunPeerFaults, LostPublishResponsesAreFetchedAgain) {
  SimHost host({}, {{"OPC_UI_SIM_FAULTS", "lose-publish"}});
  ASSERT_NE(host.port(), 0) << host.describe();
  std::optional<ua_peer::WireCapture> capture;
  if (ua_peer::running_as_root()) capture.emplace(host.port());
  const auto r = run_suite(host, "lose-publish");
  EXPECT_TRUE(r.ok) << r.out << host.describe();
  if (!capture || !capture->started()) {
    std::cout << no_root << "\n";
    return;
  }
  ASSERT_TRUE(capture->finish());
  EXPECT_GE(count_frames(capture->file(), host.port(), "opcua.servicenodeid.numeric == 832"), 2);
}

TEST(SimRunPeerFaults, AShortTokenIsRenewed) {
  SimHost host({}, {{"OPC_UI_SIM_FAULTS", "short-token"}});
  ASSERT_NE(host.port(), 0) << host.describe();
  std::optional<ua_peer::WireCapture> capture;
  if (ua_peer::running_as_root()) capture.emplace(host.port());
  const auto r = run_suite(host, "short-token");
  EXPECT_TRUE(r.ok) << r.out << host.describe();
  if (!capture || !capture->started()) {
    std::cout << no_root << "\n";
    return;
  }
  ASSERT_TRUE(capture->finish());
  // The first OPN and at least two renewals, as the client asked them.
  EXPECT_GE(count_frames(capture->file(), host.port(), "opcua.transport.type == \"OPN\" && tcp.dstport == " +
                                                           std::to_string(host.port())),
            3);
}

TEST(SimRunPeerFaults, RejectedClientsAreFiledAndTakenBackWhenTheFaultGoes) {
  SimHost host({}, {{"OPC_UI_SIM_FAULTS", "reject-clients"}});
  ASSERT_NE(host.port(), 0) << host.describe();
  std::optional<ua_peer::WireCapture> capture;
  if (ua_peer::running_as_root()) capture.emplace(host.port());
  const auto r = run_suite(host, "reject-clients", {"--pki", host.pki().string()});
  EXPECT_TRUE(r.ok) << r.out << host.describe();
  EXPECT_EQ(host.status().value("restarts", 0), 1);
  if (!capture || !capture->started()) {
    std::cout << no_root << "\n";
    return;
  }
  ASSERT_TRUE(capture->finish());
  // The refusal is an ERR with Bad_CertificateUntrusted.
  EXPECT_GE(count_frames(capture->file(), host.port(), "opcua.transport.error == 0x801a0000"), 1);
}

TEST(SimRunPeerFaults, TheExpiredCertificateAndItsFiles) {
  SimHost host({}, {{"OPC_UI_SIM_FAULTS", "expired-certificate"}});
  ASSERT_NE(host.port(), 0) << host.describe();
  const auto r = run_suite(host, "expired");
  ASSERT_TRUE(r.ok) << r.out << host.describe();
  const fs::path pki = host.pki();
  const auto cert = pki / "own" / "expired-cert.pem", key = pki / "private" / "expired-key.pem";
  ASSERT_TRUE(fs::exists(cert)) << host.describe();
  ASSERT_TRUE(fs::exists(key));

  const auto parsed = korv_test::run_capture({"openssl", "asn1parse", "-in", cert.string()});
  std::size_t generalized = 0;
  for (auto at = parsed.out.find("GENERALIZEDTIME"); at != std::string::npos; at = parsed.out.find("GENERALIZEDTIME", at + 1))
    ++generalized;
  EXPECT_EQ(generalized, 2u) << parsed.out;
  EXPECT_NE(parsed.out.find("20200101000000Z"), std::string::npos);
  EXPECT_NE(parsed.out.find("20200102000000Z"), std::string::npos);
  const auto cert_modulus = korv_test::run_capture({"openssl", "x509", "-noout", "-modulus", "-in", cert.string()});
  const auto key_modulus = korv_test::run_capture({"openssl", "rsa", "-noout", "-modulus", "-in", key.string()});
  EXPECT_FALSE(cert_modulus.out.empty());
  EXPECT_EQ(cert_modulus.out, key_modulus.out);
  EXPECT_EQ(korv_test::run_capture({"stat", "-c", "%a", key.string()}).out, "600\n");

  const auto sums = [&] { return korv_test::run_capture({"sha256sum", cert.string(), key.string()}).out; };
  const std::string before = sums();
  // Off and on again: a restart each, the same files written again.
  for (const char* line : {"off expired-certificate", "on expired-certificate"}) {
    const auto restarts = host.status().value("restarts", 0);
    host.send(line);
    ASSERT_TRUE(korv_test::wait_until([&] { return host.status().value("restarts", 0) > restarts; }, 15s))
        << host.describe();
  }
  EXPECT_EQ(sums(), before);
}

TEST(SimRunPeerFaults, ARestartForASwitchKeepsThePort) {
  SimHost host({});
  ASSERT_NE(host.port(), 0) << host.describe();
  const auto r = run_suite(host, "restart");
  EXPECT_TRUE(r.ok) << r.out << host.describe();
  EXPECT_NE(host.log().find("simulator restarted for a fault switch"), std::string::npos) << host.describe();
  const auto status = host.status();
  EXPECT_EQ(status.value("restarts", 0), 1);
  EXPECT_EQ(status.value("applied_switch", 0), status.value("fault_switches", -1)) << status.dump();
  EXPECT_TRUE(status["last_error"].is_null());
}

// 400 connections held at a limit of 512 descriptors (each costs the front, its relay and the
// server one, so the descriptors run out before the server's 256 connections are taken):
// accept fails, the status names it while they are held, nothing restarts or ends, and once
// they go a new client gets in again within 5 s and node-opcua reads.
TEST(SimRunPeerHostile, HeldConnectionsAtTheDescriptorLimitAreNamedAndReleased) {
  if (korv_test::run_capture({"sh", "-c", "command -v prlimit"}).status.code != 0) GTEST_SKIP() << "prlimit is missing";
  korv_test::raise_descriptor_limit();
  SimHost host({}, {}, {"prlimit", "--nofile=512:512", "--"});
  ASSERT_NE(host.port(), 0) << host.describe();
  const std::string url = host.url();
  // The first client starts the server; it says Hello and gets its ACK.
  auto greeted = [&]() -> std::optional<korv_test::RawPeer> {
    korv_test::RawPeer c(host.port());
    if (!c.ok() || !c.send_hello(65535, 65535, url)) return std::nullopt;
    auto m = c.read_message(5s);
    if (!m || m->type != "ACK") return std::nullopt;
    return c;
  };
  ASSERT_TRUE(korv_test::wait_until([&] { return greeted().has_value(); }, 30s)) << host.describe();

  std::vector<korv_test::RawPeer> held;
  for (int i = 0; i < 400; ++i) {
    held.emplace_back(host.port());
    ASSERT_TRUE(held.back().ok()) << i;
    held.back().send_hello(65535, 65535, url);  // past their Hello, they are not timed out
  }
  std::string named;
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto status = host.status();
        named = status.is_object() && status["last_error"].is_string() ? status["last_error"].get<std::string>() : "";
        return named.find("Too many open files") != std::string::npos;
      },
      60s))
      << named << host.describe();
  EXPECT_NE(named.find("accepting a connection failed"), std::string::npos) << named;
  EXPECT_TRUE(host.process().running()) << host.describe();

  held.clear();
  const auto released = std::chrono::steady_clock::now();
  EXPECT_TRUE(korv_test::wait_until([&] { return greeted().has_value(); }, 5s)) << host.describe();
  EXPECT_LT(std::chrono::steady_clock::now() - released, 5s);
  const auto r = run_suite(host, "read");
  EXPECT_TRUE(r.ok) << r.out << host.describe();
  EXPECT_TRUE(korv_test::wait_until([&] { return host.status()["last_error"].is_null(); }, 10s)) << host.status().dump();
  EXPECT_EQ(host.status().value("restarts", -1), 0);
}

// A client that floods GetEndpoints through the front and never reads: the server inside stops
// reading it once the answers it holds pass the connection's bound, the relay holds no more
// than its buffers, so the simulator stays within 64 MiB of where it began while node-opcua is
// served; after the request timeout the server gives up on the client with ERR
// Bad_TcpNotEnoughResources, which reaches it through the relay behind the answers.
TEST(SimRunPeerHostile, AClientThatNeverReadsIsHeldWithinItsBoundAndClosed) {
  korv_test::limit_sanitizer_quarantine();
  SimHost host({});
  ASSERT_NE(host.port(), 0) << host.describe();
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        korv_test::RawPeer c(host.port());
        if (!c.ok() || !c.send_hello(65535, 65535, host.url())) return false;
        auto m = c.read_message(5s);
        return m && m->type == "ACK";
      },
      30s))
      << host.describe();
  const std::string gave_up = "a client that does not read its responses is disconnected";
  auto run = korv_test::run_never_reading_client(
      host.port(), host.url(), host.process().pid(), 10s,
      [&] { return host.log().find(gave_up) != std::string::npos; }, 60s,
      [&] {
        auto r = run_suite(host, "read");
        return r.ok ? std::string() : r.out;
      });
  EXPECT_EQ(korv_test::held_and_closed_faults(run), "") << host.describe();
  EXPECT_TRUE(host.process().running()) << host.describe();
  EXPECT_EQ(host.status().value("restarts", -1), 0);
}

// Forty thousand items on a pump speed that changes with every sample, at 250 ms: more values
// than the server can send, so messages are cut at the engine's MaxNotificationsPerPublish and
// the values queued wait. Every item is still heard in turn (a server that began each message at
// its first item left the last ones without a value while the first had hundreds), and the
// connection stays up.
TEST(SimRunPeerLoad, FortyThousandItemsOnALiveNodeAreEachHeardInTurn) {
  SimHost host({});
  ASSERT_NE(host.port(), 0) << host.describe();
  korv_test::TempDir dir("probe");
  constexpr std::size_t items = 40'000;
  {
    std::ofstream list(dir / "items.txt");
    for (std::size_t i = 0; i < items; ++i) list << "ns=2;s=Intake.P101.Speed\n";
  }
  const auto run = ua_peer::probe_run(
      dir,
      {"connect=1,url=" + host.url() + ",policy=None,mode=None,login=anonymous", "wait=conn-1:state=2,timeout=30s",
       "subscribe=1,publishing-ms=250,items=@" + (dir / "items.txt").string() + ",sampling-ms=250,queue=2",
       // Items starved behind the first ones stay at no update at all, however long the wait;
       // five each is enough to tell, and the bound leaves room for a busy machine.
       "wait=updates>=5,timeout=180s"},
      {}, std::chrono::seconds(240));
  EXPECT_EQ(run.code, 0) << run.err;
  const nlohmann::json& state = run.state;
  ASSERT_TRUE(state.is_object()) << host.describe();
  const nlohmann::json& conn = state["connections"][0];
  EXPECT_EQ(conn["state"], 2) << "still connected: " << conn["last_error"].dump();
  const nlohmann::json& s = conn["subscriptions"][0];
  EXPECT_EQ(s["state"], "Active");
  EXPECT_EQ(s["max_notifications"], 1000);
  ASSERT_EQ(s["items"].size(), items);
  std::size_t active = 0, unheard = 0;
  std::uint64_t fewest = UINT64_MAX, most = 0;
  for (const auto& item : s["items"]) {
    active += item["state"] == "Active" ? 1 : 0;
    unheard += item["updates"] == 0 ? 1 : 0;
    fewest = std::min<std::uint64_t>(fewest, item["updates"].get<std::uint64_t>());
    most = std::max<std::uint64_t>(most, item["updates"].get<std::uint64_t>());
  }
  EXPECT_EQ(active, items);
  EXPECT_EQ(unheard, 0u) << "items that never had a value";
  EXPECT_GE(fewest, 5u) << "the most updates an item had: " << most;
  EXPECT_EQ(s["lost_count"], 0);
  EXPECT_TRUE(host.process().running()) << host.describe();
}

bool has_ipv6_loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

TEST(SimRunPeerForwarder, TheIpv6LoopbackReachesTheSameFront) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  SimHost host({});
  ASSERT_NE(host.port(), 0) << host.describe();
  const auto r = run_suite(host, "ipv6", {}, "opc.tcp://[::1]:" + std::to_string(host.port()) + "/korvel");
  EXPECT_TRUE(r.ok) << r.out << host.describe();
}

bool port_refuses(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  ::close(fd);
  return refused;
}

// node-opcua's Read of one namespace-0 node of the running simulator, as its JSON line.
nlohmann::json read_node(const SimHost& host, std::uint32_t id) {
  auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-read.mjs",
                                   host.url(), "i=" + std::to_string(id)},
                                  {}, 60s);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("{")) continue;
    nlohmann::json read = nlohmann::json::parse(line, nullptr, false);
    if (read.is_object()) return read;
  }
  // No answer: an object all the same, so the test's lookups name what the peer printed.
  return nlohmann::json::object({{"out", r.out + r.err}});
}

// No simulator user may read the diagnostics summary, so the server says it is off rather than
// claiming counters every client is refused.
TEST(SimRunPeerDiagnostics, TheSummaryCountersAreGoodOrTheEnabledFlagIsFalse) {
  SimHost host({});
  ASSERT_NE(host.port(), 0) << host.describe();
  const nlohmann::json flag = read_node(host, 2294);
  ASSERT_EQ(flag["statusCode"], "Good") << flag.dump();
  if (flag["value"] == false) return;
  for (std::uint32_t id : {2277u, 2278u, 2279u, 2281u, 2282u, 2284u, 2285u}) {
    const nlohmann::json counter = read_node(host, id);
    EXPECT_EQ(counter["statusCode"], "Good") << "i=" << id << " " << counter.dump();
  }
}

TEST(SimRunPeerStop, StopEndsTheProcessClosesThePortAndRemovesThePki) {
  SimHost host({});
  ASSERT_NE(host.port(), 0) << host.describe();
  const auto r = run_suite(host, "endpoints");
  EXPECT_TRUE(r.ok) << r.out;
  const fs::path pki = host.pki();
  ASSERT_TRUE(fs::is_directory(pki)) << host.describe();
  EXPECT_TRUE(pki.filename().string().starts_with("opc-sim-pki-"));
  host.send("stop");
  const auto ended = host.process().wait_for(2500ms);
  ASSERT_TRUE(ended.has_value()) << "the process ends within 2.5 s";
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->code, 0);
  EXPECT_TRUE(port_refuses(host.port()));
  EXPECT_FALSE(fs::exists(pki));
  EXPECT_NE(host.log().find("simulator stopped"), std::string::npos);
}

TEST(SimRunPeerStop, ATakenBenchPortFallsBackToAnyFreeOne) {
  // Hold a port, then ask the bench for it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int taken = ntohs(a.sin_port);
  SimHost host({"--port", std::to_string(taken)});
  ::close(fd);
  ASSERT_NE(host.port(), 0) << host.describe();
  EXPECT_NE(host.port(), taken);
  const std::string log = host.log();
  EXPECT_NE(log.find("the bench port is taken; using any free port port=" + std::to_string(taken)), std::string::npos)
      << log;
}

}  // namespace
