// launch_server: one server instance on a private loopback port behind the front, with its
// value generator and alarm task.
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>

#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/server_config.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "korv/log.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

namespace {

// Starts one server on a loopback port of its own and takes it down again. launch_server binds the
// listener, builds the server, runs it as a task and waits until its handle shows a port; then it
// starts the value generator and the alarm task and returns all of it as ServerParts.
// shut_down_server takes those parts back. The server and both helper tasks share one StopSource,
// so a single request reaches all three.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// An error that comes after a stop was requested counts as a normal end and gives the empty
// string. The acceptor is a parameter, so it lives in this coroutine's frame for as long as the
// server uses it.
asio::awaitable<std::string> serve_instance(std::shared_ptr<ua::server::Server> server,
                                                           asio::ip::tcp::acceptor listener,
                                                           std::shared_ptr<ua::server::StopSource> stop) {
  auto serving = server->serve(listener, stop);
  auto served = co_await std::move(serving);
  if (!served && !stop->stop_requested()) co_return served.error();
  co_return std::string();
}

}  // namespace

asio::awaitable<LaunchResult> launch_server(std::shared_ptr<const SimConfig> config,
                                            std::shared_ptr<FaultState> faults, Tuning tuning) {
  auto executor = co_await asio::this_coro::executor;
  // Port 0 lets the system pick a free port, which is read back after binding.
  const asio::ip::tcp::endpoint where(config->ipv6 ? asio::ip::address(asio::ip::address_v6::loopback())
                                                   : asio::ip::address(asio::ip::address_v4::loopback()),
                                      0);
  asio::ip::tcp::acceptor listener(executor);
  asio::error_code ec;
  listener.open(where.protocol(), ec);
  // Each step runs only if the one before it worked, so `ec` keeps the first failure.
  if (!ec) listener.bind(where, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return std::unexpected(simulator_io_error("binding the server's listening socket", ec));
  // Must be read here, before the listener is moved into the server task.
  const auto local = listener.local_endpoint(ec);
  if (ec) co_return std::unexpected(simulator_io_error("reading the bound address", ec));

  auto built = build_sim_server(*config, faults, tuning, executor);
  if (!built) co_return std::unexpected(built.error());
  auto stop = std::make_shared<ua::server::StopSource>();
  auto handle = built->built.handle;
  TaskRef server_task = spawn_sim_task(executor, serve_instance(built->built.server, std::move(listener), stop));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  asio::steady_timer poll(executor);
  // A port other than 0 in the handle is the sign that the server is up. The loop also ends when
  // the task finishes early or 30 s have passed.
  while (!server_task->done && handle->port() == 0 && std::chrono::steady_clock::now() < deadline) {
    poll.expires_after(std::chrono::milliseconds(2));
    co_await poll.async_wait(use_tuple);
  }
  // Covers both an early end and a timeout. The task is stopped, aborted and given up to 5 s to
  // end before its error is read, so a server that failed to start is not simply left running.
  if (server_task->done || handle->port() == 0) {
    stop->request_stop();
    abort_task(server_task);
    auto ending = wait_task(server_task, std::chrono::seconds(5));
    co_await std::move(ending);
    if (server_task->error) co_return std::unexpected(StartError(StartSimulatorFailed{*server_task->error}));
    co_return std::unexpected(StartError(StartSimulatorFailed{"the server did not start"}));
  }
  // From here on the handle carries the configured bound port in place of the private one. This
  // has to follow the wait above, which reads the handle's port as the sign of readiness; the
  // private address lives on in `parts.address`.
  handle->set_port(config->bound_port);

  ServerParts parts;
  parts.address = local;
  parts.handles = std::make_shared<ServerHandles>();
  parts.handles->server = handle;
  parts.handles->plant = built->plant;
  parts.handles->stop = stop;
  parts.handles->task = server_task;
  parts.handles->executor = executor;
  parts.server_task = server_task;
  // The helper tasks start only after the server is up, so the failure path above has just one
  // task to end.
  parts.generator_task =
      spawn_sim_task(executor, run_value_generator(built->plant, config->front, stop, config->clock));
  parts.alarm_task = spawn_sim_task(executor, run_alarm_task(config->board, handle, config->front, stop));
  parts.front = config->front;
  parts.nodes = built->plant->node_count();
  parts.tuning = tuning;
  co_return parts;
}

// The stop request comes first so that the server can end by itself within 5 s; it is aborted only
// after that. A failed task and a server that returned an error are logged separately, and neither
// keeps the rest from being shut down.
asio::awaitable<void> shut_down_server(ServerParts instance) {
  constexpr std::string_view target = "opc_engine::sim";
  if (instance.handles && instance.handles->stop) instance.handles->stop->request_stop();
  auto ending = wait_task(instance.server_task, std::chrono::seconds(5));
  const TaskEnd end = co_await std::move(ending);
  if (end == TaskEnd::timed_out) {
    korv::log_warn(target, "simulator server did not stop in time; aborting it");
    abort_task(instance.server_task);
  } else if (end == TaskEnd::failed) {
    korv::log_warn(target, "simulator server task failed", {{"error", *instance.server_task->failure}});
  } else if (instance.server_task && instance.server_task->error) {
    korv::log_warn(target, "simulator server ended with an error", {{"error", *instance.server_task->error}});
  }
  // Both helpers are aborted however the server ended, so neither can go on working for an
  // instance that is gone.
  abort_task(instance.generator_task);
  abort_task(instance.alarm_task);
}

}  // namespace opc::sim
