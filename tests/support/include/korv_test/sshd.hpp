#pragma once
// OpenSSH's sshd as a test bastion: host keys, client keys (OpenSSH, PEM and PuTTY files),
// a config of its own in a temporary folder, run as the test's own user on loopback and
// stopped by its pid.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace korv_test {

class SshdFixture {
 public:
  // Makes the keys: host keys hk1 and hk2 (ed25519); id_ed25519 with passphrase "pp1";
  // id_rsa in PEM without passphrase; key2.ppk and key3.ppk of id_ed25519 with "pp2".
  SshdFixture();
  ~SshdFixture();

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path key(const std::string& name) const { return dir_.path() / name; }
  // Empty when the keys could be made; else what failed.
  const std::string& setup_error() const { return setup_error_; }

  // Starts sshd on a free loopback port (or `port`) with the host key and the ports it may
  // forward to; false when it does not listen within a few seconds.
  bool start(const std::string& host_key, const std::vector<int>& permit_ports, int port = 0);
  void stop();
  int port() const { return port_; }
  // What sshd wrote (LogLevel DEBUG2) since the fixture began.
  std::string log() const;

 private:
  TempDir dir_{"korvel-sshd"};
  std::string setup_error_;
  std::optional<Process> sshd_;
  int port_ = 0;
  int runs_ = 0;
};

}  // namespace korv_test
