/*
 * Runs a real sshd on loopback for tests. The constructor makes host keys, user keys and PuTTY
 * copies of one of them in a temporary folder, and start() writes a config and launches the
 * server, as often as a test likes. Each run has its own numbered config and log, which log()
 * joins in order. A failed setup command is recorded in setup_error_ rather than thrown.
 */
#include "korv_test/sshd.hpp"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korv_test {

SshdFixture::SshdFixture() {
  const auto d = dir_.path();
  auto run = [&](std::vector<std::string> argv) {
    // After the first failure the remaining commands are skipped, so the message names the cause
    // and not something that followed from it.
    if (!setup_error_.empty()) return;
    auto r = run_capture(argv, {}, std::chrono::seconds(60));
    if (!r.status.exited || r.status.code != 0) {
      setup_error_ = argv[0] + " failed: " + r.out + r.err;
    }
  };
  // Two host keys, so that start() can bring the server back with a different identity by naming
  // the other one.
  for (const char* hk : {"hk1", "hk2"}) run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", hk, "-f", (d / hk).string()});
  run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "pp1", "-C", "korvel-test", "-f", (d / "id_ed25519").string()});
  run({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "", "-C", "korvel-rsa", "-f",
       (d / "id_rsa").string()});
  write_file(d / "pp1.txt", "pp1\n");
  write_file(d / "pp2.txt", "pp2\n");
  // Both PuTTY files hold the same key pair as id_ed25519, under a new passphrase, so its one line
  // in authorized_keys covers them. The second is asked for in format version 2.
  run({"puttygen", (d / "id_ed25519").string(), "--old-passphrase", (d / "pp1.txt").string(), "--new-passphrase",
       (d / "pp2.txt").string(), "-O", "private", "-o", (d / "key3.ppk").string()});
  run({"puttygen", (d / "id_ed25519").string(), "--old-passphrase", (d / "pp1.txt").string(), "--new-passphrase",
       (d / "pp2.txt").string(), "--ppk-param", "version=2", "-O", "private", "-o", (d / "key2.ppk").string()});
  // The .pub files are only sure to exist when every command has worked.
  if (setup_error_.empty())
    write_file(d / "authorized_keys", read_file(d / "id_ed25519.pub") + read_file(d / "id_rsa.pub"));
  ::mkdir("/run/sshd", 0755);  // privilege separation, when run as root
}

SshdFixture::~SshdFixture() { stop(); }

bool SshdFixture::start(const std::string& host_key, const std::vector<int>& permit_ports, int port) {
  stop();
  const auto d = dir_.path();
  port_ = port ? port : free_port();
  std::string permit;
  for (int p : permit_ports) permit += " 127.0.0.1:" + std::to_string(p);
  if (permit.empty()) permit = " none";
  // The counter goes up before the log names are made below, so config and logs of a run share a
  // number and a restart does not overwrite earlier logs.
  const auto config = d / ("sshd_config." + std::to_string(++runs_));
  write_file(config, "ListenAddress 127.0.0.1:" + std::to_string(port_) + "\n" +
                         "HostKey " + (d / host_key).string() + "\n" +
                         "PidFile " + (d / "sshd.pid").string() + "\n" +
                         "AuthorizedKeysFile " + (d / "authorized_keys").string() + "\n" +
                         "StrictModes no\n"
                         "UsePAM yes\n"
                         "PasswordAuthentication yes\n"
                         "KbdInteractiveAuthentication no\n"
                         "AllowTcpForwarding local\n"
                         "PermitOpen" + permit + "\n" +
                         "ForceCommand /bin/false\n"
                         "LogLevel DEBUG2\n");
  SpawnOptions opts;
  opts.stderr_file = d / ("sshd." + std::to_string(runs_) + ".log");
  opts.stdout_file = d / ("sshd." + std::to_string(runs_) + ".out");
  // -D keeps sshd in the foreground, so the Process holds the server's own pid; -e sends its log
  // to stderr, and so into the file searched below.
  sshd_.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-f", config.string(), "-D", "-e"}, opts);
  // Its own line says when it listens; a probe connection would show in its log.
  const std::string ready = "Server listening on 127.0.0.1 port " + std::to_string(port_);
  const auto log_file = *opts.stderr_file;
  return wait_until(
             [&] {
               // A server that has died ends the wait early, and the running() check after the
               // wait then turns the result into false.
               if (!sshd_->running()) return true;
               std::ifstream in(log_file);
               return in && read_file(log_file).find(ready) != std::string::npos;
             },
             std::chrono::seconds(10)) &&
         sshd_->running();
}

void SshdFixture::stop() {
  if (sshd_) {
    sshd_->stop();
    sshd_.reset();
  }
}

std::string SshdFixture::log() const {
  std::string all;
  for (int i = 1; i <= runs_; ++i) {
    auto p = dir_.path() / ("sshd." + std::to_string(i) + ".log");
    std::ifstream in(p);
    // A run whose log cannot be opened is passed over.
    if (in) all += read_file(p);
  }
  return all;
}

}  // namespace korv_test
