// Modbus through an SSH bastion: OpenSSH's sshd with every key form, a paramiko bastion with
// a password, pymodbus behind them; the pin read back by jq and ssh-keygen; the dialog's
// tunnel test on an io_context of its own.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korv_test/sshd.hpp"
#include "mb/engine/ssh.hpp"
#include "mb/engine/ssh_test.hpp"
#include "ssh_support.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

// True once the first device has a good poll and registers 0 to 7 hold 100 to 107. Anything not
// there yet gives false rather than a failure, so the check can be repeated while polling starts.
bool reads_unit1(const SharedModel& m, const std::string& id) {
  auto* c = find_connection_state(m.connections, id);
  if (!c || c->devices.empty()) return false;
  auto& d = c->devices[0];
  if (d.ok_count == 0 || d.readings.size() < 8) return false;
  for (std::uint16_t i = 0; i < 8; ++i)
    if (!d.readings[i] || d.readings[i]->words[0] != 100 + i) return false;
  return true;
}

// Takes the second field of ssh-keygen's "bits fingerprint comment (type)" line. Output without a
// space gives an empty string, which callers can test for.
std::string fingerprint_of(const std::filesystem::path& pub) {
  auto r = korv_test::run_capture({"ssh-keygen", "-lf", pub.string()});
  auto first = r.out.find(' ');
  auto second = r.out.find(' ', first + 1);
  return first == std::string::npos ? std::string() : r.out.substr(first + 1, second - first - 1);
}

// The peer processes and the folder they work in. dir is declared before the peers, so it is
// destroyed after them and their files have a place until they are gone.
struct Peers {
  korv_test::SshdFixture sshd;
  korv_test::TempDir dir{"mb-ssh-peers"};
  std::optional<Peer> tcp_device, rtu_device, bad_device, bastion;
  Peers() {
    tcp_device = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
    rtu_device =
        start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "rtutcp", "127.0.0.1:0"}, dir.path(), "pmrtu");
    bad_device = start_peer({"/usr/bin/python3", peers_dir() + "/bad_peer.py", "tcp", "127.0.0.1:0",
                             (dir.path() / "bad.log").string(), "ok"},
                            dir.path(), "bad");
    bastion = start_peer({"/usr/bin/python3", peers_dir() + "/bastion.py", "password", "127.0.0.1:0", "s3cret"},
                         dir.path(), "bastion");
  }
  // Must succeed before any port is used: the optionals are tested first, and only then read for
  // the device ports that sshd is started with.
  bool ready() {
    return sshd.setup_error().empty() && tcp_device && rtu_device && bad_device && bastion &&
           sshd.start("hk1", {tcp_device->port(), rtu_device->port(), bad_device->port()});
  }
};

}  // namespace

// One engine takes the rows in turn, each as a fresh connection that must deliver real register
// values, so a login that works but forwards nothing still fails. The pins written along the way
// are checked at the end.
TEST(SshTunnel, EveryKeyFormAndAPasswordReachTheDevice) {
  Peers peers;
  ASSERT_TRUE(peers.ready()) << peers.sshd.setup_error() << peers.sshd.log();
  korv_test::TempDir cfg("mb-ssh-cfg");
  // The "modbus" folder is not made here, so it has to come into being along with the pin file.
  const auto known_hosts = cfg.path() / "modbus" / "ssh_known_hosts.json";
  auto secrets = std::make_shared<TableSecrets>();
  EngineProbe probe(EngineSshSettings{known_hosts.string(), secrets});
  probe.write_map("hr.mbmap.json", holding_map(0, 8));

  struct Row {
    const char* id;
    SshAuth auth;
    std::optional<std::string> secret;
    bool rtu_over_tcp;
    bool via_paramiko;
  };
  const auto& k = peers.sshd;
  // The secret is the key's passphrase or the login password; id_rsa needs none. Only ppk3 runs
  // RTU framing through the tunnel, and only the password row uses the paramiko bastion.
  const Row rows[] = {
      {"ed25519", key_auth(k.key("id_ed25519")), "pp1", false, false},
      {"rsa_pem", key_auth(k.key("id_rsa")), std::nullopt, false, false},
      {"ppk2", key_auth(k.key("key2.ppk")), "pp2", false, false},
      {"ppk3", key_auth(k.key("key3.ppk")), "pp2", true, false},
      {"password", password_auth(), "s3cret", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // Set before the connection is sent, or the engine could ask while the table still has no
    // entry for this id.
    secrets->set(row.id, row.secret);
    const int bastion = row.via_paramiko ? peers.bastion->port() : peers.sshd.port();
    auto p = tunnel_profile(row.id, bastion, row.auth,
                            row.rtu_over_tcp ? peers.rtu_device->port() : peers.tcp_device->port(), "hr.mbmap.json");
    if (row.rtu_over_tcp) {
      // rtu_over_tcp builds a whole new transport, which would lose the bastion, so the SSH part
      // is saved and put back.
      auto ssh = p.transport.ssh;
      p.transport = TransportProfile::rtu_over_tcp("127.0.0.1", static_cast<std::uint16_t>(peers.rtu_device->port()),
                                                   LineSettings{115200, 8, Parity::None, 1});
      p.transport.ssh = ssh;
    }
    probe.send(cmd::UpsertConnection{p});
    const std::string id = row.id;
    EXPECT_TRUE(probe.wait([&](const SharedModel& m) { return reads_unit1(m, id); }, 20s))
        << probe.connection(id)->status.message << " / " << probe.connection(id)->status.hint.value_or("");
    probe.send(cmd::RemoveConnection{id});
  }
  // RSA signs with SHA-256, never SHA-512 or SHA-1.
  EXPECT_NE(peers.sshd.log().find("pkalg rsa-sha2-256"), std::string::npos);
  EXPECT_EQ(peers.sshd.log().find("pkalg rsa-sha2-512"), std::string::npos);

  // The pin, read from outside: jq gives what ssh-keygen says of the host key.
  const std::string label = fmt::format("127.0.0.1:{}", peers.sshd.port());
  // The label contains dots and a colon, so it is quoted inside the jq filter to be read as one
  // key.
  auto jq = korv_test::run_capture({"jq", "-r", fmt::format(".\"{}\"", label), known_hosts.string()});
  auto fp = fingerprint_of(peers.sshd.key("hk1.pub"));
  ASSERT_FALSE(fp.empty());
  EXPECT_EQ(jq.out, fp + "\n");
  auto hosts = load_known_hosts(known_hosts);
  ASSERT_TRUE(hosts.has_value());
  // Pins are kept per host and port: the four key rows share sshd's entry, and the password row
  // adds the second.
  EXPECT_EQ(hosts->size(), 2u);  // sshd and the paramiko bastion
}

TEST(SshTunnel, TheDialogsTestPinsTheKeyAndSendsNothing) {
  Peers peers;
  ASSERT_TRUE(peers.ready()) << peers.sshd.setup_error() << peers.sshd.log();
  korv_test::TempDir cfg("mb-ssh-test");
  const auto known_hosts = cfg.path() / "fresh" / "ssh_known_hosts.json";
  // id_rsa is the key that logs in without a secret in the test above, which suits a call that is
  // given no secret source.
  SshProfile bastion{"127.0.0.1", static_cast<std::uint16_t>(peers.sshd.port()), login_user(),
                     key_auth(peers.sshd.key("id_rsa"))};
  asio::io_context io;
  // co_spawn only queues the coroutine. io.run() then drives it on this thread until no work is
  // left, so get() finds the result ready; calling get() first would block forever.
  auto done = asio::co_spawn(io,
                             test_ssh_tunnel(std::nullopt, bastion, "127.0.0.1",
                                             static_cast<std::uint16_t>(peers.bad_device->port()), known_hosts.string()),
                             asio::use_future);
  io.run();
  auto result = done.get();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  auto hosts = load_known_hosts(known_hosts);
  ASSERT_TRUE(hosts.has_value());
  EXPECT_EQ(hosts->at(fmt::format("127.0.0.1:{}", peers.sshd.port())), fingerprint_of(peers.sshd.key("hk1.pub")));
  // The channel and the session are gone: sshd freed the channel and cleaned the session up
  // (after a clean close or, when its last packets were still unread, a reset).
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        // sshd writes its log in its own time, hence the wait. do_cleanup is looked for only after
        // the freed channel, so the order counts too.
        auto log = peers.sshd.log();
        auto freed = log.find("channel 0: free");
        return freed != std::string::npos && log.find("do_cleanup", freed) != std::string::npos;
      },
      5s))
      << peers.sshd.log();
  // The device saw the bastion connect, and not one request.
  for (const auto& entry : read_peer_log(peers.dir.path() / "bad.log")) EXPECT_TRUE(entry.connect);
}
