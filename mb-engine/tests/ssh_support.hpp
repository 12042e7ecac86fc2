/*
 * Feeds canned secrets to an engine's SSH login and builds the profiles that carry a Modbus TCP
 * device through a bastion on 127.0.0.1. A test stores an answer in TableSecrets under the id it
 * also gives to tunnel_profile, then hands the table to the engine. One mutex guards the answers
 * and the hang flag, so a test may change both while the engine is asking.
 */
#pragma once
// What the SSH tests share: a secret source that answers from a table (or never), the login
// user, and a connection through a bastion.
#include <condition_variable>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include "korv_test/mb_engine_probe.hpp"
#include "mb/engine/services.hpp"

namespace mb::engine::probe {

class TableSecrets : public ModbusSecretSource {
 public:
  using Answer = std::expected<std::optional<std::string>, std::string>;
  void set(const std::string& id, Answer a) {
    std::lock_guard lock(m_);
    answers_[id] = std::move(a);
  }
  // Every question waits until release().
  void hang() {
    std::lock_guard lock(m_);
    hang_ = true;
  }
  // Notifies after the lock is dropped, so woken callers can take the mutex at once, and wakes all
  // of them because several questions may be waiting.
  void release() {
    {
      std::lock_guard lock(m_);
      hang_ = false;
    }
    cv_.notify_all();
  }
  Answer ssh_secret(const std::string& id, SshSecretKind) override {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !hang_; });
    auto it = answers_.find(id);
    // An id never set is a successful answer without a secret, not an error.
    if (it == answers_.end()) return std::optional<std::string>();
    return it->second;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool hang_ = false;
  std::map<std::string, Answer> answers_;
};

// getpwuid returns null when the uid has no passwd entry.
inline std::string login_user() {
  if (auto* pw = ::getpwuid(::getuid())) return pw->pw_name;
  return "root";
}

inline ConnectionProfile tunnel_profile(const std::string& id, int bastion_port, SshAuth auth, int device_port,
                                        const std::string& map_file) {
  auto p = tcp_profile(id, device_port, {DeviceProfile{1, "one", map_file, std::nullopt, true}});
  p.transport.ssh = SshProfile{"127.0.0.1", static_cast<std::uint16_t>(bastion_port), login_user(), std::move(auth)};
  return p;
}

inline SshAuth key_auth(const std::string& path) { return SshAuth{SshAuth::Kind::Key, path}; }
inline SshAuth password_auth() { return SshAuth{SshAuth::Kind::Password, {}}; }

}  // namespace mb::engine::probe
