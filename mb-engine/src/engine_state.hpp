#pragma once
// Inside the engine thread: what the engine holds (its connection slots, the map cache, the
// recording slot) and the steps its command handlers share.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conn_threads.hpp"
#include "mb/engine/services.hpp"
#include "mb/engine/shared.hpp"
#include "recording_slot.hpp"
#include "sim/server.hpp"
#include "task.hpp"

namespace mb::engine {

// A map file read and parsed, or the sentence saying why it could not be.
using MapOutcome = std::variant<std::shared_ptr<const DeviceMap>, std::string>;

// One connection as the engine runs it: the task's channel and control for a client, the
// simulated device and its publisher for a simulator.
struct ConnectionSlot {
  ConnectionProfile profile;
  std::shared_ptr<MessageChannel> sender;
  std::shared_ptr<TaskControl> task;
  std::shared_ptr<SimulatorHandle> simulator;
  std::shared_ptr<PublisherControl> publisher;
};

struct ModbusEngine {
  asio::io_context& io;
  std::filesystem::path maps_folder;
  std::map<std::string, MapOutcome> map_cache;
  std::vector<ConnectionSlot> slots;
  std::shared_ptr<ModbusSharedState> shared;
  std::shared_ptr<RecordingSlot> recording;
  EngineSshSettings ssh;
  bool polling = true;
  // The serial of the latest connection task, which its connection state carries.
  std::uint64_t task_serials = 0;
  // Scans asked for so far (each RunScan and StopScan counts one), read by every task, and
  // the connection last asked to scan, whose task may not have taken its scan yet.
  std::shared_ptr<std::atomic<std::uint64_t>> scan_ticket = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::optional<std::string> scan_asked{};
  // The threads the connection tasks run on; the engine's own runs the commands and simulators.
  ConnectionThreads threads{io};
};

// Maps: read once and cached by file name.
MapOutcome load_map(ModbusEngine& e, const std::string& name);
std::shared_ptr<const DeviceMap> map_of(const MapOutcome& o);
std::optional<std::string> error_of(const MapOutcome& o);

// Slots.
ConnectionSlot* slot_of(ModbusEngine& e, const std::string& id);
// A simulator connection serves a simulated device; it has no connection task to send to.
bool is_simulator(ModbusEngine& e, const std::string& id);
void send_to_connection(ModbusEngine& e, const std::string& id, ConnectionMessage m);
// Stops the slot's simulator or task; the slot stays in the list.
void stop_slot(ConnectionSlot& slot);
void stop_simulator_run(ConnectionSlot& slot);

// Simulators, started and stopped by the connection and simulator commands alike.
void start_simulator_for(ModbusEngine& e, const std::string& id);
void stop_simulator_for(ModbusEngine& e, const std::string& id);

// Closes the recording in progress, if any, and publishes its end.
void close_recording(ModbusEngine& e);

}  // namespace mb::engine
