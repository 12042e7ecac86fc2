#pragma once
// The connection session task: it runs the connect stream, publishes the connection's states,
// carries out its commands and trust decisions, checks and applies the tap's records, and
// closes the session on Disconnect or engine stop. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/conn/pinning.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/watch.hpp"
#include "stack/session_stream.hpp"

namespace opc {

struct TaskHandle;

// What request futures wait on: no session yet, a usable one, or the end of the connection.
struct SessionEnded {};
using SessionState = std::variant<std::monostate, std::shared_ptr<SessionHandle>, SessionEnded>;

// The session once it is usable; the record's last error, "the connection conn-N ended before it
// was ready", or "the connection conn-N is closed" otherwise.
asio::awaitable<std::expected<std::shared_ptr<SessionHandle>, EngineError>> wait_for_session(
    std::shared_ptr<EngineShared> shared, std::shared_ptr<Watch<SessionState>> state, ConnId conn);

asio::awaitable<void> run_session(SessionTaskArgs args);

// The task's own inbox: what its helpers report, handled one at a time.
struct StreamEnded {};
struct CommandsClosed {};
struct StopChanged {};
struct DisconnectDone {};
// A bulk request (a Read or a Browse) ended: one that waits for its turn may start.
struct BulkRequestDone {};
using SessionInboxItem = std::variant<SessionEvent, StreamEnded, OpcEngineCommand, CommandsClosed, StopChanged,
                                      DisconnectDone, BulkRequestDone>;

struct SessionInbox {
  explicit SessionInbox(asio::any_io_executor executor) : wake(std::move(executor)) {}
  void push(SessionInboxItem item) {
    items.push_back(std::move(item));
    wake.notify();
  }
  std::deque<SessionInboxItem> items;
  Wakeup wake;
  // The bulk requests running, counted by their tasks as they start and end.
  std::size_t bulk_running = 0;
};

// The session task's state; its command side lives in session_commands.cpp.
struct SessionTask {
  SessionTask(SessionTaskArgs a, asio::any_io_executor ex) : args(std::move(a)), executor(std::move(ex)) {}
  SessionTaskArgs args;
  asio::any_io_executor executor;
  std::shared_ptr<SessionInbox> inbox;
  std::shared_ptr<TapSink> sink;
  std::vector<CapturedChunk> batch;
  std::shared_ptr<Watch<SessionState>> state;
  FailureContext context;
  std::shared_ptr<SessionStream> stream;
  std::shared_ptr<SessionHandle> handle;
  std::optional<TrustReview> pending;
  std::optional<CertificatePin> pin;
  std::shared_ptr<TaskHandle> stream_pump, command_pump, disconnect;
  // The subscription task and its own command queue.
  std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> subscription_commands;
  std::shared_ptr<TaskHandle> subscriptions;
  std::vector<std::shared_ptr<TaskHandle>> requests;
  // Reads and Browses past the ones that may run at once wait here, in the order asked, and
  // start as the running ones end: the item-details pass of a plant-sized list asks tens of
  // thousands at once, and each running one holds its request, its answer and its coroutines
  // (a few kilobytes), where a waiting command holds its own few bytes. The others (a write, a
  // call, a history read) start at once.
  std::deque<OpcEngineCommand> bulk_waiting;
  static constexpr std::size_t bulk_at_once = 256;
  bool ever_connected = false;
  bool failed = false;
  bool done = false;

  void handle_command(OpcEngineCommand& command);
  // Spawns the task of a request command (a bulk one waits for its turn); false for any other
  // command.
  bool spawn_request(OpcEngineCommand& command);
  // Starts the bulk requests that wait, while fewer than bulk_at_once run.
  void start_waiting_requests();
  // Spawns the task of a request command at once; false for any other command.
  bool start_request(OpcEngineCommand& command);
  // Starts the subscription task of this connection.
  void start_subscriptions();
  // The subscriptions the server lost (its restart refused their transfer) created again with
  // what was asked of them: the data ones through the subscription task, then the event ones,
  // each followed by its ConditionRefresh.
  void recreate_lost_subscriptions();
  // Starts the disconnect; false when there is no session to disconnect.
  bool start_disconnect();
  void handle_event(SessionEvent& event);
  void handle_tap_batch(bool check);
  void set_state(std::uint32_t state, std::optional<EngineError> error = std::nullopt, bool clear_error = false);
  // Records when the next reconnect attempt starts, `retry_in_ms` from now (0: none pending).
  void note_next_attempt(std::uint32_t retry_in_ms);
  // Notes on every data subscription what just happened to the link or the session, for the
  // reason given when one must be created again.
  void mark_subscriptions(const std::function<void(SubscriptionRecord&)>& mark);
  void fail(EngineError error, FailureKind kind);
};

}  // namespace opc
