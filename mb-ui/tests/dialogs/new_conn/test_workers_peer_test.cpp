// The connection test's three workers against real peers: socat pty pairs for the serial
// test, a closed port and pymodbus for TCP, and OpenSSH's sshd (key with a passphrase) in front
// of pymodbus for the tunnel, whose pin ssh-keygen confirms.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "dialogs/new_conn/test_workers.hpp"
#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/process.hpp"
#include "korv_test/sshd.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/store.hpp"

using namespace mb::ui;
using namespace std::chrono_literals;
using mb::engine::LineSettings;
using mb::engine::Parity;
namespace probe = mb::engine::probe;

namespace {

// The account running the test, which is the one the tunnel logs in as. The fallback covers a user
// id without a passwd entry, as can happen in a container.
std::string login_user() {
  if (auto* pw = ::getpwuid(::getuid())) return pw->pw_name;
  return "root";
}

// ssh-keygen -lf prints the key's size, its fingerprint, a comment and the type, separated by
// blanks. The text between the first and second blank is the fingerprint; output without a blank,
// as after a failed run, gives an empty string.
std::string fingerprint_of(const std::filesystem::path& pub) {
  auto r = korv_test::run_capture({"ssh-keygen", "-lf", pub.string()});
  auto first = r.out.find(' ');
  auto second = r.out.find(' ', first + 1);
  return first == std::string::npos ? std::string() : r.out.substr(first + 1, second - first - 1);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the worker to its end on this thread, so the outcome must already be there at the single
// poll.
TestOutcome tcp_outcome(const std::string& host, std::uint16_t port) {
  auto [sender, receiver] = OneShot<TestOutcome>::make();
  tcp_test_worker(std::move(sender), host, port);
  std::optional<TestOutcome> got;
  EXPECT_EQ(receiver.poll(got), OneShot<TestOutcome>::Receiver::State::Ready);
  return got.value_or(TestOutcome{});
}

}  // namespace

TEST(TestWorkersPeer, SerialOverAPtyPair) {
  korv_test::TempDir dir("mb-serial-test");
  auto pair = probe::start_pty_pair(dir.path());
  ASSERT_TRUE(pair) << "socat did not start";
  const std::string tty = (dir.path() / "ttyA").string();
  const TestOutcome free = serial_test_outcome(tty, LineSettings{19200, 8, Parity::None, 1}, system_port_opener());
  EXPECT_EQ(free.title, "Port opened · ttyA at 19200 8N1");
  EXPECT_EQ(free.detail, "devices are probed once connected");
  EXPECT_TRUE(free.ok);

  const TestOutcome even = serial_test_outcome(tty, LineSettings{19200, 8, Parity::Even, 1}, system_port_opener());
  // Whether a pty accepts a parity setting depends on the system, so the probe decides which of
  // two results is right. Both are exact: either the port opens as 8E1 or the system's "Invalid
  // argument" comes through.
  if (probe::pty_takes_parity(tty)) {
    EXPECT_EQ(even.title, "Port opened · ttyA at 19200 8E1");
    EXPECT_TRUE(even.ok);
  } else {
    EXPECT_EQ(even.title, "Could not open ttyA");
    EXPECT_EQ(even.detail, "Invalid argument");
    EXPECT_FALSE(even.ok);
  }

  const std::string missing = (dir.path() / "ttyGone").string();
  const TestOutcome gone = serial_test_outcome(missing, LineSettings{}, system_port_opener());
  // A missing port is named by its full path, while the titles above use the last part, "ttyA".
  // The line settings play no role because the open fails first.
  EXPECT_EQ(gone.title, missing + " not found");
  EXPECT_EQ(gone.detail, "unplugged? press Rescan");
}

TEST(TestWorkersPeer, TcpClosedPortAndPymodbus) {
  const int closed = korv_test::free_port();
  const auto start = std::chrono::steady_clock::now();
  const TestOutcome refused = tcp_outcome("127.0.0.1", static_cast<std::uint16_t>(closed));
  // A refusal comes back at once on loopback; two seconds leave room for a slow machine but not
  // for a connect timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(refused.title, fmt::format("Could not connect to 127.0.0.1:{}", closed));
  EXPECT_FALSE(refused.detail.empty());
  EXPECT_FALSE(refused.ok);

  korv_test::TempDir dir("mb-tcp-test");
  auto pm = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
  ASSERT_TRUE(pm);
  const TestOutcome ok = tcp_outcome("127.0.0.1", static_cast<std::uint16_t>(pm->port()));
  EXPECT_EQ(ok.title, "Connected");
  EXPECT_TRUE(ok.detail.ends_with(" ms")) << ok.detail;
  EXPECT_TRUE(ok.ok);

  // The footer's path: the worker runs on its own thread and the dialog polls its outcome.
  korv_test::TempDir cfg("mb-tcp-cfg");
  ModbusStore store = ModbusStore::load({cfg.path() / "modbus", cfg.path() / "modbus" / "maps", cfg.path() / "rec"});
  std::vector<korv::Site> sites;
  std::vector<mb::engine::ModbusEngineCommand> commands;
  std::vector<ModbusOp> ops;
  std::optional<korv::request::Notice> notice;
  ModbusDialogContext ctx{sites, vantry::palette_dark(), store, commands, ops, notice};
  ConnectionDialogState state;
  state.form->name = "pm";
  state.form->transport = TransportKind::Tcp;
  // The blanks show that the footer's path trims the host before it dials, which the direct worker
  // calls above do not cover.
  state.form->host = " 127.0.0.1 ";
  state.form->port = std::to_string(pm->port());
  state.form->unit = "1";
  start_connection_test(ctx, state);
  // Checked before the first poll: starting sets the running state itself, and a poll could
  // already replace it with the outcome.
  ASSERT_TRUE(std::holds_alternative<TestRunning>(state.test));
  EXPECT_EQ(std::get<TestRunning>(state.test).label, "Connecting\u2026");
  // Limits the polling loop, so a worker that hangs fails the check after it instead of blocking
  // the whole test run.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (poll_connection_test(state) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::holds_alternative<TestOutcome>(state.test));
  EXPECT_EQ(std::get<TestOutcome>(state.test).title, "Connected");
}

TEST(TestWorkersPeer, SshTunnelPinsTheBastionAndRefusesAnotherKey) {
  korv_test::SshdFixture sshd;
  ASSERT_TRUE(sshd.setup_error().empty()) << sshd.setup_error();
  korv_test::TempDir dir("mb-ssh-test");
  auto pm = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
  ASSERT_TRUE(pm);
  // The server presents hk1 as its host key, and that key's fingerprint is what the pin must hold
  // later.
  ASSERT_TRUE(sshd.start("hk1", {pm->port()})) << sshd.log();
  // Nothing has created this file yet, so the first test meets an unknown bastion and has to write
  // the pin, including the folder above it.
  const auto known = dir.path() / "modbus" / "ssh_known_hosts.json";
  const auto device_port = static_cast<std::uint16_t>(pm->port());
  // Builds a new job for each run, because a run consumes the job and the secret is moved into it.
  // The three runs differ in their secret, so a different outcome comes from that or from the pins
  // on disk.
  auto job = [&](TestSecret secret) {
    SshTestJob j;
    j.profile = mb::engine::SshProfile{"127.0.0.1", static_cast<std::uint16_t>(sshd.port()), login_user(),
                                       mb::engine::SshAuth{mb::engine::SshAuth::Kind::Key, sshd.key("id_ed25519").string()}};
    j.device_host = "127.0.0.1";
    j.device_port = device_port;
    j.known_hosts_path = known.string();
    j.secret = std::move(secret);
    return j;
  };

  const TestOutcome ok = ssh_test_outcome(job(TypedSecret{"pp1"}));
  EXPECT_EQ(ok.title, "Connected") << ok.detail;
  EXPECT_TRUE(ok.detail.starts_with("through 127.0.0.1 · ")) << ok.detail;
  // The tunnel's end is the device's port, not sshd's, which shows that the answer came from
  // behind the bastion.
  EXPECT_TRUE(ok.detail.ends_with(fmt::format(" ms · SSH tunnel to 127.0.0.1:{}", device_port))) << ok.detail;
  EXPECT_TRUE(ok.ok);
  // Pins are stored under host and port together, so the same label serves to find the pin here
  // and to plant a wrong one below.
  const std::string label = fmt::format("127.0.0.1:{}", sshd.port());
  const std::string pinned = read_file(known);
  const std::string fp = fingerprint_of(sshd.key("hk1.pub"));
  // Searching for an empty string succeeds in any text, so without this check a failed ssh-keygen
  // would make the pin look right.
  ASSERT_FALSE(fp.empty());
  EXPECT_NE(pinned.find(fmt::format("\"{}\"", label)), std::string::npos) << pinned;
  EXPECT_NE(pinned.find(fp), std::string::npos) << pinned;

  // A saved secret the store cannot read stops the test before any traffic.
  struct Locked final : mb::engine::ModbusSecretSource {
    // Fails for every connection and kind, standing for a keyring that exists but cannot be
    // opened. That differs from a secret that is simply absent, which would be an empty optional.
    std::expected<std::optional<std::string>, std::string> ssh_secret(const std::string&, mb::engine::SshSecretKind) override {
      return std::unexpected(std::string("the collection is locked"));
    }
  };
  auto locked = job(SavedSecret{"line-7", mb::engine::SshSecretKind::KeyPassphrase});
  // The job for a saved secret carries the source to read it from; the runs with a typed secret
  // leave it unset.
  locked.secrets = std::make_shared<Locked>();
  const TestOutcome unread = ssh_test_outcome(std::move(locked));
  EXPECT_EQ(unread.title, "Could not read the saved secret");
  EXPECT_EQ(unread.detail, "the collection is locked");

  // Another key pinned beforehand: the SSH layer refuses, and the file stays as it was.
  const std::string other = fmt::format("{{\"{}\": \"{}\"}}\n", label, fingerprint_of(sshd.key("hk2.pub")));
  { std::ofstream(known) << other; }
  // The passphrase is the right one, so the host key is the one thing that can stop this run.
  const TestOutcome refused = ssh_test_outcome(job(TypedSecret{"pp1"}));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.title.starts_with("SSH host key mismatch for " + label)) << refused.title;
  // Compares the entire file: a mismatch must neither replace the planted pin nor add hk1 beside
  // it.
  EXPECT_EQ(read_file(known), other);
}
