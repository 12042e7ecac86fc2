#pragma once
// A started simulator as its owner holds it, its start, stop and release, and the PKI folder
// a start makes when none is given. Asio-heavy: simulator sources, the bench host and tests.
#include <filesystem>
#include <string>
#include <vector>

#include "opc/engine/sim/tasks.hpp"

namespace opc::sim {

class Simulator {
 public:
  std::string url;
  std::filesystem::path pki_dir;
  std::vector<TaskRef> tasks;  // the forwarder, when it runs
  std::shared_ptr<SimControl> bench;
  std::shared_ptr<AlarmBoard> board;
  std::uint64_t nodes = 0;
  TaskRef front_task;
  TaskRef supervisor_task;
  std::uint16_t port = 0;
  bool temporary_pki = false;

  Simulator() = default;
  Simulator(Simulator&& other) noexcept;
  // Releases what this record held, then takes the other.
  Simulator& operator=(Simulator&& other) noexcept;
  Simulator(const Simulator&) = delete;
  // Dropping the record releases it (release_simulator), stopped or not.
  ~Simulator();

 private:
  bool released_ = false;
  friend void release_simulator(Simulator& simulator);
};

// Starts the front (and, when `on_demand` is off, the server) on the calling coroutine's
// runtime. `launch` stands in for launch_server (tests); empty means the real one.
asio::awaitable<std::expected<Simulator, StartError>> start_simulator(SimOptions options, LaunchFn launch = {});
// Front aborted, Shutdown to the supervisor (waited 7 s), the forwarder aborted, "simulator
// stopped"; the record is then released.
asio::awaitable<void> stop_simulator(Simulator simulator);
// Aborts what still runs, stops the server, removes a temporary PKI folder. Idempotent.
void release_simulator(Simulator& simulator);

// A fresh private folder "opc-sim-pki-XXXXXX" (0700) in $XDG_RUNTIME_DIR/korvel (0700) when that
// variable is set, else in the system's temporary folder; or the system's reason it could not be made.
std::expected<std::filesystem::path, std::string> default_pki_dir();

}  // namespace opc::sim
