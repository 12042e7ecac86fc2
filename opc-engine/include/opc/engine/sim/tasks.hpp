#pragma once
// The simulator's tasks on its one-thread runtime: spawned task handles that can be waited on
// and aborted, the wake-up a task sleeps on, the parts of one server instance, and the task
// bodies (launch, supervisor, front, forwarder, generator, alarm task). Asio-heavy: simulator
// sources and tests only.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opc/engine/sim/faults.hpp"
#include "opc/engine/sim/records.hpp"
#include "opc/engine/sim_control.hpp"
#include "opc/recording/start_error.hpp"

namespace ua::server {
class ServerHandle;
class StopSource;
}  // namespace ua::server

namespace opc::sim {

class PlantNodeManager;

// One spawned task: whether it ended, how, and the signal that aborts it.
struct SimTask {
  bool done = false;
  std::optional<std::string> error;    // ended by itself with this text
  std::optional<std::string> failure;  // ended by an exception or an abort
  asio::cancellation_signal cancel;
  std::vector<std::function<void()>> on_done;
};
using TaskRef = std::shared_ptr<SimTask>;

// The body ends with an error text, or with an empty text when it ended well.
TaskRef spawn_sim_task(asio::any_io_executor executor, asio::awaitable<std::string> body);
TaskRef spawn_sim_task(asio::any_io_executor executor, asio::awaitable<void> body);
// Aborts the task at its current wait; nothing when it has ended.
void abort_task(const TaskRef& task);
enum class TaskEnd { ended, failed, timed_out };
// Waits for the task's end, at most `limit`.
asio::awaitable<TaskEnd> wait_task(TaskRef task, std::chrono::milliseconds limit);

// A wake-up one task sleeps on, owned by a shared pointer on the runtime's thread.
class Wakeup : public std::enable_shared_from_this<Wakeup> {
 public:
  explicit Wakeup(asio::any_io_executor executor) : executor_(executor), timer_(executor) {}
  // On the runtime's thread.
  void signal();
  // The signal for other threads (made on the runtime's thread): it holds the wake-up only weakly
  // and reaches it through the runtime, so it never outlives the runtime or keeps it; once the
  // runtime has ended it does nothing.
  std::function<void()> signaller();
  // Returns at a signal (given before or during the wait) or at the deadline.
  asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  asio::any_io_executor executor_;
  asio::steady_timer timer_;
  bool pending_ = false;
};

// Calls `w->signal()` at every change of the watch while it lives.
template <class T>
class WatchWake {
 public:
  WatchWake(Watch<T>& watch, const std::shared_ptr<Wakeup>& w) : watch_(&watch), id_(watch.subscribe(w->signaller())) {}
  ~WatchWake() { watch_->unsubscribe(id_); }
  WatchWake(const WatchWake&) = delete;
  WatchWake& operator=(const WatchWake&) = delete;

 private:
  Watch<T>* watch_;
  int id_;
};

// Signals `w` when the stop is requested (at once when it was).
void wake_on_stop(ua::server::StopSource& stop, const std::shared_ptr<Wakeup>& w);

// While a client is connected, calls `step(first)` on a `period` grid (missed ticks skipped);
// `first` is true for the step made at once when a client arrives. Ends at the stop.
asio::awaitable<void> tick_while_clients(std::shared_ptr<FrontState> front, std::shared_ptr<ua::server::StopSource> stop,
                                         std::chrono::milliseconds period, std::function<void(bool first)> step);

// The handle set of one running server instance, as the slot holds it.
struct ServerHandles {
  std::shared_ptr<ua::server::ServerHandle> server;  // null for a test's stand-in
  std::shared_ptr<PlantNodeManager> plant;           // null for a test's stand-in
  std::shared_ptr<ua::server::StopSource> stop;      // the instance's cancellation token
  TaskRef task;                                      // the server task
  asio::any_io_executor executor;                    // where the task runs
};

struct ServerParts {
  asio::ip::tcp::endpoint address;
  std::shared_ptr<ServerHandles> handles;
  TaskRef server_task, generator_task, alarm_task;
  std::shared_ptr<FrontState> front;
  std::uint64_t nodes = 0;
  Tuning tuning;
};

using LaunchResult = std::expected<ServerParts, StartError>;
using LaunchFn = std::function<asio::awaitable<LaunchResult>(std::shared_ptr<const SimConfig>,
                                                               std::shared_ptr<FaultState>, Tuning)>;

asio::awaitable<LaunchResult> launch_server(std::shared_ptr<const SimConfig> config,
                                            std::shared_ptr<FaultState> faults, Tuning tuning);
// Cancels the instance and waits for its server task, at most 5 s.
asio::awaitable<void> shut_down_server(ServerParts instance);
asio::awaitable<void> supervise_server(std::shared_ptr<const SimConfig> config, std::shared_ptr<SimControl> bench,
                                       std::optional<ServerParts> running, LaunchFn launch);
// Deletes every regular file (links followed) of rejected/ and rejected/certs/ under the PKI
// folder; sub-folders stay; failures are skipped.
void clear_rejected_folders(const std::filesystem::path& pki_dir);

// Completes when the client count is above zero, or its watch is closed.
asio::awaitable<void> wait_for_client(std::shared_ptr<FrontState> front);
asio::awaitable<void> run_front(asio::ip::tcp::acceptor listener, std::shared_ptr<FrontState> front,
                                std::shared_ptr<FaultState> faults);
asio::awaitable<void> run_forwarder(asio::ip::tcp::acceptor listener, asio::ip::tcp::endpoint front);
asio::awaitable<void> run_value_generator(std::shared_ptr<PlantNodeManager> plant, std::shared_ptr<FrontState> front,
                                          std::shared_ptr<ua::server::StopSource> stop,
                                          std::shared_ptr<SimClock> clock);
asio::awaitable<void> run_alarm_task(std::shared_ptr<AlarmBoard> board,
                                     std::shared_ptr<ua::server::ServerHandle> server,
                                     std::shared_ptr<FrontState> front, std::shared_ptr<ua::server::StopSource> stop);
// One evaluation of the level alarm at the board clock's time; the event is handed to `raise`
// with the emitting node. True when the row changed.
bool evaluate_level_alarm(AlarmBoard& board,
                          const std::function<void(const ua::NodeId&, std::shared_ptr<ConditionEvent>)>& raise);

}  // namespace opc::sim
