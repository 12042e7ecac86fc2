// The engine's session commands: connect, forward, remove, clear the packet list.
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>

#include "engine/engine_state.hpp"
#include "engine/recording_control.hpp"
#include "mqtt/host_port.hpp"
#include "session/clock.hpp"
#include "session/session.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;
using namespace std::chrono_literals;

// Each session runs as a coroutine on the engine's io_context, and the handlers reach it through
// two shared objects: the inbox for its commands and the control that tells of its end. Connect
// and Remove take the old handle out of the map, close its inbox and wait up to 500 ms before they
// change the record in the shared model. Commands for a live session pass through
// send_session_command(). wait_for_task() leaves a pointer to its timer in the control, and the
// session's completion handler cancels that timer to wake it early.
asio::awaitable<bool> wait_for_task(asio::io_context& io, SessionTaskControl& task, std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(io);
  while (!task.ended && std::chrono::steady_clock::now() < deadline) {
    timer.expires_at(deadline);
    task.waiter = &timer;
    // Cancelling the timer is the normal wake-up, so as_tuple returns its error as a value instead
    // of throwing.
    co_await timer.async_wait(as_tuple(asio::use_awaitable));
    // The timer lives in this coroutine's frame, so the pointer must not outlast the wait.
    task.waiter = nullptr;
  }
  co_return task.ended;
}

namespace {

void log_no_connection(EngineState& e, const std::string& conn) {
  push_log_line(*e.shared, conn, fmt::format("no connection {}", conn));
}

// Starts from an empty record, so connecting again under the same id drops the earlier packets and
// topics.
MqttSessionRecord fresh_record(const std::string& conn, const MqttSessionConfig& config, const MqttEngineLimits& limits) {
  MqttSessionRecord r;
  r.conn = conn;
  r.name = config.name;
  r.tls = config.tls.has_value();
  r.url = fmt::format("{}://{}", r.tls ? "mqtts" : "mqtt", mqtt::host_port_text(config.host, config.port));
  r.is_v5 = config.mqtt5;
  r.phase = SessionPhase{PhaseTag::Connecting};
  r.phase_since_ms = unix_now_ms();
  // A configured limit of 0 is raised to 1.
  r.packet_limit = std::max<std::size_t>(limits.max_packets, 1);
  r.publish_row_limit = std::max<std::size_t>(limits.max_publish_rows, 1);
  return r;
}

// A handle stays in the map after its session has ended, so an unknown id and an ended session get
// different log lines.
void send_session_command(EngineState& e, const std::string& conn, MqttSessionCommand command) {
  auto it = e.sessions.find(conn);
  if (it == e.sessions.end()) {
    log_no_connection(e, conn);
    return;
  }
  if (it->second.task->ended) {
    push_log_line(*e.shared, conn, fmt::format("{} is not connected: {} was not sent", conn, debug_notation(command)));
    return;
  }
  if (it->second.commands->closed()) return;
  it->second.commands->send(std::move(command));
}

}  // namespace

asio::awaitable<void> handle(EngineState& e, cmd::Connect& c) {
  // Extracting the handle keeps it alive through the wait while the map no longer offers it.
  if (auto old = e.sessions.extract(c.conn)) {
    old.mapped().commands->close();
    old.mapped().commands.reset();
    if (!co_await wait_for_task(e.io, *old.mapped().task, std::chrono::steady_clock::now() + 500ms))
      old.mapped().task->abort.emit(asio::cancellation_type::terminal);
  }
  MqttSessionRecord record = fresh_record(c.conn, c.config, *e.limits);
  e.shared->publish([&](MqttSharedModel& m) {
    // An existing record is replaced in place, so the connection keeps its position in the list.
    if (MqttSessionRecord* r = find_record(m, c.conn))
      *r = std::move(record);
    else
      m.sessions.push_back(std::move(record));
  });
  wake_views(*e.shared);
  auto inbox = std::make_shared<SessionInbox>();
  auto task = std::make_shared<SessionTaskControl>();
  // Host, port and the hold decision are taken before c.config is moved into the context.
  const std::string host = c.config.host;
  const std::uint16_t port = c.config.port;
  const bool hold = e.slow_consumer && targets_simulator(e, c.config.host, c.config.port);
  auto context = std::make_shared<SessionContext>(e.io, c.conn, std::move(c.config), e.shared, e.limits, inbox);
  // The handler holds the control and the context until the coroutine is done, since the abort
  // slot belongs to the control. It also runs when the session ends with an exception, which goes
  // no further.
  asio::co_spawn(e.io, session_task(context), asio::bind_cancellation_slot(task->abort.slot(), [task, context](std::exception_ptr) {
                   task->ended = true;
                   if (task->waiter) task->waiter->cancel();
                 }));
  // The handle is not in the map yet, so no other command can get into the inbox before this one.
  if (hold) inbox->send(session_cmd::HoldAcks{true});
  e.sessions[c.conn] = SessionHandle{host, port, std::move(inbox), std::move(task)};
}

asio::awaitable<void> handle(EngineState& e, cmd::Disconnect& c) {
  send_session_command(e, c.conn, session_cmd::Disconnect{c.with_will});
  co_return;
}

asio::awaitable<void> handle(EngineState& e, cmd::Subscribe& c) {
  send_session_command(e, c.conn, session_cmd::Subscribe{std::move(c.request)});
  co_return;
}

asio::awaitable<void> handle(EngineState& e, cmd::Unsubscribe& c) {
  send_session_command(e, c.conn, session_cmd::Unsubscribe{std::move(c.filter)});
  co_return;
}

asio::awaitable<void> handle(EngineState& e, cmd::Publish& c) {
  send_session_command(e, c.conn, session_cmd::Publish{c.request, std::move(c.message)});
  co_return;
}

asio::awaitable<void> handle(EngineState& e, cmd::Rebirth& c) {
  send_session_command(e, c.conn, session_cmd::Rebirth{c.request, std::move(c.group), std::move(c.node)});
  co_return;
}

asio::awaitable<void> handle(EngineState& e, cmd::HoldAcks& c) {
  send_session_command(e, c.conn, session_cmd::HoldAcks{c.hold});
  co_return;
}

// An unknown id is logged, but the recording and the record are still cleaned up.
asio::awaitable<void> handle(EngineState& e, cmd::Remove& c) {
  if (auto old = e.sessions.extract(c.conn)) {
    old.mapped().commands->close();
    old.mapped().commands.reset();
    // Not aborted: a session that needs longer ends by itself.
    (void)co_await wait_for_task(e.io, *old.mapped().task, std::chrono::steady_clock::now() + 500ms);
  } else {
    log_no_connection(e, c.conn);
  }
  // After the session's end, so its recording keeps the DISCONNECT it sent.
  (void)stop_recording(*e.shared, c.conn);
  e.shared->publish([&](MqttSharedModel& m) {
    std::erase_if(m.sessions, [&](const MqttSessionRecord& r) { return r.conn == c.conn; });
  });
  wake_views(*e.shared);
}

// Works on the shared model without looking for a session handle, so it also serves a connection
// whose session has ended.
asio::awaitable<void> handle(EngineState& e, cmd::ClearPackets& c) {
  if (!clear_packets(*e.shared, c.conn)) log_no_connection(e, c.conn);
  co_return;
}

}  // namespace mqtt::engine
