#pragma once
// The tasks the engine spawns for work that is not its own: the connection session task and the
// GetEndpoints job. They are function objects, so the engine runs with whichever the program or
// a test gives it. Asio is in this header: include it only in engine sources and tests.
#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "korv/engine/command_queue.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/profile.hpp"
#include "opc/engine/watch.hpp"

namespace asio {
class thread_pool;
}

namespace opc {

struct EngineShared;
struct PkiStore;

// The engine's own application identity as an OPC UA client.
struct ClientIdentity {
  std::string application_name;
  std::string application_uri;
  std::filesystem::path certificate_path;
  std::filesystem::path private_key_path;
};
ClientIdentity client_identity(const PkiStore& pki);

struct SessionTaskArgs {
  ConnId conn;
  ConnectionProfile profile;
  std::shared_ptr<EngineShared> shared;
  std::shared_ptr<PkiStore> pki;
  // The connection's own command channel; the engine closes it when the task ends.
  std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> commands;
  // Turns true at shutdown.
  std::shared_ptr<Watch<bool>> stop;
  bool persist_trust = false;
  // The engine's pool for blocking work (reading the user's key); none runs it inline.
  asio::thread_pool* blocking = nullptr;
};

struct GetEndpointsArgs {
  std::shared_ptr<EngineShared> shared;
  ClientIdentity identity;
  std::string own_thumbprint;
  std::string url;
  RequestId request;
};

struct EngineTasks {
  std::function<asio::awaitable<void>(SessionTaskArgs)> session;
  std::function<asio::awaitable<void>(GetEndpointsArgs)> get_endpoints;
};

// The bodies that talk to servers through the client stack.
EngineTasks stack_engine_tasks();

}  // namespace opc
