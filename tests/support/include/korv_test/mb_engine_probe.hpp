#pragma once
// The Modbus engine probe: starts the engine on a temporary maps folder, writes map files, sends
// commands and waits for a predicate on the shared state; starts and stops the peers.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/engine/engine.hpp"
#include "mb/map.hpp"

namespace mb::engine::probe {

class EngineProbe {
 public:
  EngineProbe();
  // An engine with SSH tunnels set up as given.
  explicit EngineProbe(EngineSshSettings ssh);
  ~EngineProbe();

  const std::filesystem::path& maps() const { return maps_.path(); }
  void write_map(const std::string& name, const DeviceMap& map);
  void send(ModbusEngineCommand command) { started_->handle.send(std::move(command)); }
  void stop() { started_->handle.stop(); }
  ModbusSharedState& shared() { return *started_->shared; }
  int repaints() const { return repaints_->load(); }

  // Waits until `pred` holds on the model (read under the read lock).
  bool wait(const std::function<bool(const SharedModel&)>& pred,
            std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // A copy of one connection's state.
  std::optional<ConnectionState> connection(const std::string& id);

 private:
  korv_test::TempDir maps_;
  korv_test::TempDir runtime_;  // XDG_RUNTIME_DIR while the probe runs
  std::shared_ptr<std::atomic<int>> repaints_ = std::make_shared<std::atomic<int>>(0);
  std::optional<StartedEngine> started_;
};

// A map of `count` uint16 holding registers from `start`, named r<address>, writable.
DeviceMap holding_map(std::uint16_t start, std::uint16_t count, std::uint16_t max_per_read = 125);

// A peer that prints "ready <what>" on its first line.
struct Peer {
  korv_test::Process process;
  std::string ready;  // what followed "ready "
  std::filesystem::path out;
  int port() const { return std::stoi(ready); }
};
std::optional<Peer> start_peer(std::vector<std::string> argv, const std::filesystem::path& folder,
                               const std::string& tag, std::chrono::milliseconds timeout = std::chrono::seconds(15));
std::string peers_dir();
// A socat pty pair: links folder/ttyA and folder/ttyB.
std::optional<korv_test::Process> start_pty_pair(const std::filesystem::path& folder);

ConnectionProfile tcp_profile(const std::string& id, int port, std::vector<DeviceProfile> devices);
ConnectionProfile rtu_profile(const std::string& id, const std::string& path, LineSettings line, bool echo,
                              std::vector<DeviceProfile> devices);

// One line of bad_peer.py's log: a connection, or a request it got.
struct LoggedRequest {
  bool connect = false;
  double t = 0;   // seconds on the peer's monotonic clock
  int tid = -1;   // MBAP transaction id; -1 for RTU
  int unit = 0;
  int fc = 0;
};
std::vector<LoggedRequest> read_peer_log(const std::filesystem::path& path);

// Whether this kernel lets a pty take parity (some refuse PARENB on a pty with EINVAL).
bool pty_takes_parity(const std::filesystem::path& pty);

}  // namespace mb::engine::probe
