#pragma once
// Starting the Modbus engine on its own thread, and the handle that sends it commands.
#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

#include "korv/engine/engine_handle.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/services.hpp"
#include "mb/engine/shared.hpp"

namespace mb::engine {

// send queues a command (dropped once the engine has ended, never blocks); stop sends
// Shutdown and joins the "mb-engine" thread within the exit limit; a second stop does nothing.
using ModbusEngineHandle = korv::EngineHandle<ModbusEngineCommand>;

struct StartedEngine {
  ModbusEngineHandle handle;
  std::shared_ptr<ModbusSharedState> shared;
};

// Starts the "mb-engine" thread; the error when the system refuses a thread.
std::expected<StartedEngine, std::error_code> start_engine(std::filesystem::path maps_folder, EngineSshSettings ssh,
                                                           RepaintNotifier repaint);

}  // namespace mb::engine
