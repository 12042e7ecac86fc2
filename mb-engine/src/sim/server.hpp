#pragma once
// Serving a simulated device: Modbus TCP on a listener, its clients on serving threads of
// their own, RTU on a virtual serial pair (a pty), the generator tick, the request log and
// the publisher that copies the device into the shared state, these on the engine thread.
// Asio lives here, never in the public headers.
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/served_watch.hpp"
#include "mb/engine/shared.hpp"
#include "mb/engine/sim_device.hpp"
#include "mb/engine/transport.hpp"
#include "recording_slot.hpp"

namespace mb::engine {

struct SimulatorState {
  std::string connection_id;
  std::function<void()> notifier;  // on the engine thread
  // The notifier asked for from a serving thread: it runs on the engine thread.
  std::function<void()> notifier_from_elsewhere;
  std::mutex lock;
  std::optional<SimDevice> device;  // under lock, as are the fields below
  std::deque<FrameLogEntry> request_log;
  std::optional<std::string> rtu_endpoint;
  std::optional<std::string> tcp_endpoint;
  std::uint64_t fault_rng = 0;
  std::uint64_t received = 0;
  std::uint64_t silence_counter = 0;
  std::uint64_t log_counter = 0;
  bool running = true;
  std::atomic<bool> changed{false};
  // Set while the publisher looks at `changed` by itself at the end of its spacing: a change
  // raised on a serving thread meanwhile wakes nobody. A serving thread that woke the engine
  // thread for each pass would hand it the CPU it serves on now and then, and wait a whole
  // time slice of the machine's other work for it again.
  std::atomic<bool> publisher_looks{false};
  std::shared_ptr<ServedWatch> served_watch;  // set at the start, never changed
  // The byte buffers of the log entries the connection's full frame log let go, for the
  // entries of the next requests, so that a busy simulator logs without allocating.
  std::vector<std::vector<std::uint8_t>> spare_bytes;
  static constexpr std::size_t max_spare_bytes = 4096;

  // Sets the changed flag; calls the notifier when it was clear, at once on the engine thread,
  // through the engine thread from any other unless the publisher looks by itself.
  void raise_changed(bool on_engine_thread = true);
};

struct SimulatorRuntime;
class ServeThreads;

struct SimulatorHandle {
  std::shared_ptr<SimulatorState> state;
  std::shared_ptr<SimulatorRuntime> runtime;
  // The threads the TCP clients are served on; held on the engine thread only.
  std::shared_ptr<ServeThreads> serve_threads;
};

struct SimulatorStart {
  std::string connection_id;
  std::shared_ptr<const DeviceMap> map;
  std::uint8_t unit = 1;
  std::string tcp_bind;
  bool rtu = false;
  std::filesystem::path link_folder;  // where the RTU endpoint's link is made
  std::uint32_t line_baud = 19200;    // the RTU line's baud, which times its silences
  // Tells whether a view draws the requests; without one, a watch that wakes nobody.
  std::shared_ptr<ServedWatch> served_watch;
};

// The simulated device serving; or why it could not, of the kind its error means.
std::expected<std::shared_ptr<SimulatorHandle>, TransportError> start_simulator(asio::io_context& io,
                                                                               const SimulatorStart& start,
                                                                               std::function<void()> notifier);
void stop_simulator_handle(SimulatorHandle& handle);
SimulatorSnapshot snapshot_simulator(SimulatorState& state);

// The publisher task: copies the simulator into the shared state whenever it changes. A pass
// that only adds served requests (their log entries, the counts, the readings' times) wakes
// the front end only when the simulator's watch says a view draws them.
struct PublisherControl {
  explicit PublisherControl(asio::io_context& io) : wake(io) {}
  asio::steady_timer wake;
  bool pending = false;
  bool stopped = false;
  void signal() {
    pending = true;
    wake.cancel();
  }
};
void spawn_simulator_publisher(asio::io_context& io, std::shared_ptr<SimulatorHandle> handle,
                               std::shared_ptr<ModbusSharedState> shared, std::shared_ptr<RecordingSlot> recording,
                               std::shared_ptr<PublisherControl> control);

// The folder of the RTU endpoint links: $XDG_RUNTIME_DIR/korvel, else the data folder.
std::filesystem::path simulator_link_folder();

}  // namespace mb::engine
