// Every way a tunnel fails, each with its exact message and hint: secrets, keys, logins,
// channels, host keys, the known-hosts file and the two time limits.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "korv_test/sshd.hpp"
#include "mb/engine/ssh.hpp"
#include "ssh_support.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

// Takes the second space-separated field of the ssh-keygen -lf output, the digest with its
// algorithm prefix. A line such as "256 SHA256:abc host (RSA)" has spaces at 3 and 14, so the
// result is "SHA256:abc". The known-hosts file is compared with this exact form further down.
// Output without a space, as when ssh-keygen prints nothing, gives an empty string.
std::string fingerprint_of(const std::filesystem::path& pub) {
  auto r = korv_test::run_capture({"ssh-keygen", "-lf", pub.string()});
  auto first = r.out.find(' ');
  auto second = r.out.find(' ', first + 1);
  return first == std::string::npos ? std::string() : r.out.substr(first + 1, second - first - 1);
}

// Counts overlapping matches too, since each search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One failure case: what to connect with, what the engine must report, and hooks around the run.
// The rows are built with designated initializers, which C++ accepts only in declaration order, so
// moving a field here means reordering the initializers in the rows as well.
struct Row {
  std::string name{};
  SshAuth auth{};
  // Both ports are on 127.0.0.1. The pinned key is looked up by the bastion's address and port, so
  // two rows with the same bastion port and the same known-hosts file share a pin.
  int bastion_port = 0;
  int device_port = 0;
  std::optional<TableSecrets::Answer> secret{};  // nullopt: nothing saved
  bool hang = false;                              // the secret source never answers
  std::string known_hosts{};                      // empty: tunnels not set up
  std::string message{};
  bool message_is_prefix = false;  // the rest is libssh's or the system's text
  // Compared as an optional, so a row that leaves it out demands that the engine gives no hint at
  // all.
  std::optional<std::string> hint{};
  FailureKind kind = FailureKind::Other;
  // Both bounds are inclusive. The default maximum of 9 s lies below the engine's 10 s connect
  // limit, so a row that should fail for its own reason can't pass slowly by running into that
  // limit.
  double min_seconds = 0, max_seconds = 9;
  // Runs before the engine probe exists; the other hook runs after the probe's scope has ended.
  // Changes to the environment or to the bastion belong in these two.
  std::function<void()> before{};
  std::function<void()> after{};
};

}  // namespace

// The rows run in order against one sshd and mostly one known-hosts file, so they are not
// independent: a later row relies on a pin left by earlier ones, and the bastion changes its host
// key partway. The two time-limit rows alone take at least 40 s together.
TEST(SshFaults, EveryFailureHasItsMessageAndHint) {
  korv_test::SshdFixture sshd;
  ASSERT_TRUE(sshd.setup_error().empty()) << sshd.setup_error();
  korv_test::TempDir dir("mb-ssh-faults");
  auto device = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
  auto password = start_peer({"/usr/bin/python3", peers_dir() + "/bastion.py", "password", "127.0.0.1:0", "s3cret"},
                             dir.path(), "password");
  auto partial = start_peer({"/usr/bin/python3", peers_dir() + "/bastion.py", "partial", "127.0.0.1:0", "s3cret"},
                            dir.path(), "partial");
  auto silent = start_peer({"/usr/bin/python3", peers_dir() + "/bastion.py", "silent", "127.0.0.1:0"}, dir.path(), "silent");
  ASSERT_TRUE(device && password && partial && silent);
  // The only destination passed to the bastion is the device's port, which is what lets a later
  // row ask for a port outside the list.
  ASSERT_TRUE(sshd.start("hk1", {device->port()})) << sshd.log();
  const int p = sshd.port();
  // Nothing in this test listens on this port. It serves once as a device the bastion won't open
  // and once as a bastion that refuses the connection.
  const int closed_port = korv_test::free_port();
  const std::string user = login_user();
  // The test never creates this file or its directory; the engine does so when it pins the first
  // host key.
  const std::string kh = (dir / "modbus" / "ssh_known_hosts.json").string();
  const std::string pw_hint = "Edit the connection and enter the SSH password again.";
  const std::string store_hint = "The OS credential store refused; unlock it and connect again.";
  const std::string fp1 = fingerprint_of(sshd.key("hk1.pub"));
  const std::string fp2 = fingerprint_of(sshd.key("hk2.pub"));
  korv_test::write_file(dir / "plain", "x");
  korv_test::write_file(dir / "empty.json", "");
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // plain open of this path as a key or known-hosts file would therefore hang instead of failing
  // within the row's time.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  // Lives outside the rows because one row's before hook writes it and its after hook reads it.
  std::size_t connections_before = 0;
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";

  std::vector<Row> rows;
  // A password is supplied, so the missing known-hosts path is the only thing left to complain
  // about.
  rows.push_back({.name = "no known-hosts file", .auth = password_auth(), .bastion_port = p, .device_port = device->port(),
                  .secret = TableSecrets::Answer(std::optional<std::string>("x")),
                  .message = "SSH tunnels are not set up in this engine (no known-hosts file)"});
  // The unchanged connection count in the sshd log shows that the engine gives up before it dials
  // the bastion when no password is saved.
  rows.push_back({.name = "nothing saved", .auth = password_auth(), .bastion_port = p, .device_port = device->port(),
                  .known_hosts = kh, .message = fmt::format("no SSH password saved for {}@127.0.0.1:{}", user, p),
                  .hint = pw_hint,
                  .before = [&] { connections_before = count_of(sshd.log(), "Connection from"); },
                  .after = [&] { EXPECT_EQ(count_of(sshd.log(), "Connection from"), connections_before); }});
  // An error from the store is distinct from an answer with nothing in it: the store's own text
  // goes into the message, and the hint points at the store instead of the password.
  rows.push_back({.name = "secret store refuses", .auth = password_auth(), .bastion_port = p,
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::unexpected("the collection is locked")),
                  .known_hosts = kh, .message = "could not read the SSH secret: the collection is locked",
                  .hint = store_hint});
  rows.push_back({.name = "key without passphrase", .auth = key_auth(sshd.key("id_ed25519")), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = kh,
                  .message = "The private key is protected by a passphrase: fill in the key passphrase.",
                  .hint = "Key file: " + sshd.key("id_ed25519").string()});
  rows.push_back({.name = "wrong passphrase", .auth = key_auth(sshd.key("id_ed25519")), .bastion_port = p,
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::optional<std::string>("nope")),
                  .known_hosts = kh, .message = "Couldn't unlock the private key: the passphrase is wrong.",
                  .hint = "Key file: " + sshd.key("id_ed25519").string()});
  rows.push_back({.name = "wrong PuTTY passphrase", .auth = key_auth(sshd.key("key3.ppk")), .bastion_port = p,
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::optional<std::string>("pp1")),
                  .known_hosts = kh, .message = "Couldn't unlock the private key: the passphrase is wrong.",
                  .hint = "Key file: " + sshd.key("key3.ppk").string()});
  rows.push_back({.name = "missing key file", .auth = key_auth((dir / "absent").string()), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = kh,
                  .message = "failed to load private key: No such file or directory",
                  .hint = "Key file: " + (dir / "absent").string()});
  rows.push_back({.name = "key file is a named pipe", .auth = key_auth((dir / "pipe.json").string()), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = kh,
                  .message = "failed to load private key: it is not a regular file",
                  .hint = "Key file: " + (dir / "pipe.json").string()});
  // HOME points at the fixture's directory for this row, so "~/id_ed25519" becomes the same file
  // as in the passphrase row. The hint must show the expanded path, not the one typed.
  rows.push_back({.name = "~/ from HOME", .auth = key_auth("~/id_ed25519"), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = kh,
                  .message = "The private key is protected by a passphrase: fill in the key passphrase.",
                  .hint = "Key file: " + sshd.key("id_ed25519").string(),
                  .before = [&] { ::setenv("HOME", sshd.dir().c_str(), 1); },
                  .after = [&] { ::setenv("HOME", saved_home.c_str(), 1); }});
  rows.push_back({.name = "wrong password", .auth = password_auth(), .bastion_port = password->port(),
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::optional<std::string>("wrong")),
                  .known_hosts = kh,
                  .message = fmt::format("SSH authentication failed for {}@127.0.0.1:{}", user, password->port()),
                  .hint = "Check the SSH user and password.",
                  .after = [&] {  // the key stays pinned although the login failed
                    auto hosts = load_known_hosts(kh);
                    ASSERT_TRUE(hosts.has_value());
                    EXPECT_TRUE(hosts->contains(fmt::format("127.0.0.1:{}", password->port())));
                  }});
  // The password is the one the bastion was started with, so this failure does not come from a
  // wrong password. A login accepted only in part must still end as a failed one, with the same
  // message and hint.
  rows.push_back({.name = "partial success", .auth = password_auth(), .bastion_port = partial->port(),
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::optional<std::string>("s3cret")),
                  .known_hosts = kh,
                  .message = fmt::format("SSH authentication failed for {}@127.0.0.1:{}", user, partial->port()),
                  .hint = "Check the SSH user and password."});
  // The login succeeds here and the channel to the device is what fails. This also takes the
  // connection to the main sshd past the host key check, which leaves the pin that the changed-key
  // row needs.
  rows.push_back({.name = "device outside PermitOpen", .auth = key_auth(sshd.key("id_rsa")), .bastion_port = p,
                  .device_port = closed_port, .known_hosts = kh,
                  .message = fmt::format("the bastion 127.0.0.1:{} could not reach 127.0.0.1:{}: ", p, closed_port),
                  .message_is_prefix = true,
                  .hint = "The device address is resolved and dialled by the bastion: use the address it sees."});
  rows.push_back({.name = "bastion refuses", .auth = password_auth(), .bastion_port = closed_port,
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::optional<std::string>("s3cret")),
                  .known_hosts = kh, .message = fmt::format("SSH 127.0.0.1:{}: Connection refused", closed_port),
                  .kind = FailureKind::Refused});
  rows.push_back({.name = "host key changed", .auth = key_auth(sshd.key("id_rsa")), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = kh,
                  .message = fmt::format("SSH host key mismatch for 127.0.0.1:{}: expected {}, got {}", p, fp1, fp2),
                  .hint = fmt::format("The bastion was reconfigured, or someone is intercepting the connection. Remove "
                                      "its entry from {} only if you're sure the change is legitimate.",
                                      kh),
                  .kind = FailureKind::HostKeyChanged,
                  .before = [&] {
                    auto hosts = load_known_hosts(kh);
                    ASSERT_TRUE(hosts.has_value());
                    ASSERT_EQ(hosts->at(fmt::format("127.0.0.1:{}", p)), fp1);  // pinned by the rows above
                    ASSERT_TRUE(sshd.start("hk2", {device->port()}, p)) << sshd.log();
                  }});
  // An empty file is refused as invalid rather than read as a list with no hosts, unlike a file
  // that doesn't exist yet, which gets created.
  rows.push_back({.name = "empty known-hosts file", .auth = key_auth(sshd.key("id_rsa")), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = (dir / "empty.json").string(),
                  .message = fmt::format("SSH 127.0.0.1:{}: host key refused: {} is not valid: ", p,
                                         (dir / "empty.json").string()),
                  .message_is_prefix = true});
  rows.push_back({.name = "known-hosts file is a named pipe", .auth = key_auth(sshd.key("id_rsa")), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = (dir / "pipe.json").string(),
                  .message = fmt::format("SSH 127.0.0.1:{}: host key refused: {}: it is a named pipe, not a regular file",
                                         p, (dir / "pipe.json").string())});
  // The parent of this path is a regular file, so the directory can't be made and the pin can't be
  // written. The connection must fail then, and the file in the way must keep its content "x".
  rows.push_back({.name = "known-hosts below a file", .auth = key_auth(sshd.key("id_rsa")), .bastion_port = p,
                  .device_port = device->port(), .known_hosts = (dir / "plain" / "ssh_known_hosts.json").string(),
                  .message = fmt::format("SSH 127.0.0.1:{}: could not pin the host key: {}: ", p, (dir / "plain").string()),
                  .message_is_prefix = true,
                  .after = [&] { EXPECT_EQ(korv_test::read_file(dir / "plain"), "x"); }});
  rows.push_back({.name = "silent bastion", .auth = password_auth(), .bastion_port = silent->port(),
                  .device_port = device->port(), .secret = TableSecrets::Answer(std::optional<std::string>("s3cret")),
                  .known_hosts = kh, .message = fmt::format("SSH 127.0.0.1:{}: no answer in 10 s", silent->port()),
                  .hint = "Check the bastion's address and that this network can reach it.", .min_seconds = 10,
                  .max_seconds = 11});
  rows.push_back({.name = "secret store never answers", .auth = password_auth(), .bastion_port = p,
                  .device_port = device->port(), .hang = true, .known_hosts = kh,
                  .message = "could not read the SSH secret: the secret store did not open", .hint = store_hint,
                  .min_seconds = 30, .max_seconds = 31});

  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.before) row.before();
    auto secrets = std::make_shared<TableSecrets>();
    // Stored under "t", the same name the tunnel profile gets below. Without this call the source
    // has nothing for the connection.
    if (row.secret) secrets->set("t", *row.secret);
    if (row.hang) secrets->hang();
    {
      EngineProbe probe(EngineSshSettings{row.known_hosts, secrets});
      probe.write_map("hr.mbmap.json", holding_map(0, 8));
      auto start = std::chrono::steady_clock::now();
      probe.send(cmd::UpsertConnection{tunnel_profile("t", row.bastion_port, row.auth, row.device_port, "hr.mbmap.json")});
      // The 45 s wait is longer than the slowest row's 31 s, so a failure that comes somewhat late
      // is still caught and shows up as a broken time bound.
      EXPECT_TRUE(probe.wait(
          [](const SharedModel& m) {
            auto* c = find_connection_state(m.connections, "t");
            return c && c->status.kind == ConnectionStatus::Kind::Failed;
          },
          45s));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      auto status = probe.connection("t")->status;
      if (row.message_is_prefix)
        EXPECT_TRUE(status.message.starts_with(row.message)) << status.message;
      else
        EXPECT_EQ(status.message, row.message);
      EXPECT_EQ(status.hint, row.hint);
      EXPECT_EQ(status.failure, row.kind);
      EXPECT_GE(seconds, row.min_seconds);
      EXPECT_LE(seconds, row.max_seconds);
    }
    // Comes after the probe's scope on purpose of order: in the hanging row the engine is torn
    // down while the secret source is still stuck, so teardown may not depend on an answer.
    secrets->release();
    if (row.after) row.after();
  }
}
