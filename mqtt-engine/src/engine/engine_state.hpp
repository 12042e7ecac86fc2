#pragma once
// Inside the engine thread: the engine's own state, its map of sessions and the handlers of
// its commands, one per command.
#include <asio.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "mqtt/engine/commands.hpp"
#include "mqtt/engine/shared.hpp"
#include "session/inbox.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine {

// What the engine knows of a session task: whether it ended, how to abort it, and the wait
// of the engine on its end.
struct SessionTaskControl {
  bool ended = false;
  asio::cancellation_signal abort;
  asio::steady_timer* waiter = nullptr;
};

struct SessionHandle {
  std::string host;
  std::uint16_t port = 0;
  std::shared_ptr<SessionInbox> commands;  // the only sending end
  std::shared_ptr<SessionTaskControl> task;
};

// A running simulator: the broker's core, whose record holds its listeners and tasks.
struct SimHandle {
  std::shared_ptr<SimCore> core;
};

struct EngineState {
  asio::io_context& io;
  std::shared_ptr<MqttSharedState> shared;
  std::shared_ptr<const MqttEngineLimits> limits;
  std::unordered_map<std::string, SessionHandle> sessions;
  bool slow_consumer = false;
  std::optional<SimHandle> sim;
  std::optional<SimTask> sim_status_task;
};

// Whether a session's configured broker is the running simulator: a loopback name (not
// resolved) and the main listener's port.
bool targets_simulator(const EngineState& e, const std::string& host, std::uint16_t port);
// Stops one running simulator: its listeners, the $SYS task, its clients, then its sessions.
void stop_sim_handle(SimHandle& handle);

// Waits until the task has ended or the deadline passed; true when it ended.
asio::awaitable<bool> wait_for_task(asio::io_context& io, SessionTaskControl& task, std::chrono::steady_clock::time_point deadline);

asio::awaitable<void> handle(EngineState& e, cmd::Connect& c);
asio::awaitable<void> handle(EngineState& e, cmd::Disconnect& c);
asio::awaitable<void> handle(EngineState& e, cmd::Remove& c);
asio::awaitable<void> handle(EngineState& e, cmd::Subscribe& c);
asio::awaitable<void> handle(EngineState& e, cmd::Unsubscribe& c);
asio::awaitable<void> handle(EngineState& e, cmd::Publish& c);
asio::awaitable<void> handle(EngineState& e, cmd::Rebirth& c);
asio::awaitable<void> handle(EngineState& e, cmd::HoldAcks& c);
asio::awaitable<void> handle(EngineState& e, cmd::ClearPackets& c);
asio::awaitable<void> handle(EngineState& e, cmd::StartRecording& c);
asio::awaitable<void> handle(EngineState& e, cmd::StopRecording& c);
asio::awaitable<void> handle(EngineState& e, cmd::StartSimulator& c);
asio::awaitable<void> handle(EngineState& e, cmd::StopSimulator& c);
asio::awaitable<void> handle(EngineState& e, cmd::SetSimFault& c);
asio::awaitable<void> handle(EngineState& e, cmd::Shutdown& c);

}  // namespace mqtt::engine
