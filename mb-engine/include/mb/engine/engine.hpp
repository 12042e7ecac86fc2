#pragma once
// Starting the Modbus engine on its own thread, and the handle that sends it commands.
#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "mb/engine/commands.hpp"
#include "mb/engine/services.hpp"
#include "mb/engine/shared.hpp"

namespace mb::engine {

struct CommandQueue;  // the engine command channel

class ModbusEngineHandle {
 public:
  ModbusEngineHandle() = default;
  ModbusEngineHandle(std::shared_ptr<CommandQueue> queue, std::thread thread);
  ModbusEngineHandle(ModbusEngineHandle&&) noexcept;
  ModbusEngineHandle& operator=(ModbusEngineHandle&&) noexcept;
  ~ModbusEngineHandle();  // stop()

  // Queues a command; dropped once the engine has ended. Never blocks.
  void send(ModbusEngineCommand command);
  // Sends Shutdown and joins the thread; the second call does nothing.
  void stop();

 private:
  std::shared_ptr<CommandQueue> queue_;
  std::thread thread_;
};

struct StartedEngine {
  ModbusEngineHandle handle;
  std::shared_ptr<ModbusSharedState> shared;
};

std::expected<StartedEngine, std::error_code> start_engine(std::filesystem::path maps_folder, EngineSshSettings ssh,
                                                           RepaintNotifier repaint);

}  // namespace mb::engine
