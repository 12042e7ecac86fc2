// handle_connect: one live session per connection id, the profile brought into range with notes,
// the connection's record, and the session task with a command channel of its own.
#include <fmt/format.h>

#include "engine/engine.hpp"
#include "korv/log.hpp"
#include "opc/engine/limits.hpp"

namespace opc {

// A connect runs in a fixed order: refuse the id while its earlier task still runs, adjust the
// profile, publish the record, start the session, store the slot. The record goes into the shared
// model before the task is spawned, so the session can count on finding it. Slot and session share
// one command queue, which is how later commands reach the session.
ClientIdentity client_identity(const PkiStore& pki) {
  return {pki.application_name, pki.application_uri, own_certificate_path(pki.root), own_key_path(pki.root)};
}

void handle_connect(Engine& e, ConnId conn, ConnectionProfile profile, bool persist_trust) {
  if (auto it = e.connections.find(conn); it != e.connections.end()) {
    if (!it->second.task->finished) {
      report_engine_error(*e.shared, conn,
                          {fmt::format("{} is already connected or connecting; Disconnect it first", conn_text(conn)),
                           std::nullopt});
      return;
    }
    // The old task has ended, so its slot goes and the same id can be used again.
    e.connections.erase(it);
  }
  std::vector<std::string> notes = normalise_advanced_settings(profile.advanced);
  for (const auto& note : notes)
    korv::log_warn("opc_engine::engine", "profile setting adjusted: " + note, {{"conn", conn_text(conn)}});

  const PkiLimits limits = e.pki->limits;
  e.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord r;
    r.conn = conn;
    r.name = profile.name;
    r.endpoint_url = profile.endpoint_url;
    if (auto* user = std::get_if<LoginUserName>(&profile.identity)) r.user = user->user;
    r.policy = profile.policy;
    r.mode = profile.mode;
    r.adjustments = notes;
    r.state_since = stamp_now();
    r.trace_limit = limits.trace_entries;
    r.timing_limit = limits.timing_entries;
    r.event_log_limit = m.event_log_limit;
    r.change_stamp = stamp;
    // A reconnect overwrites the whole record in place: nothing of the earlier session stays, and
    // the connection keeps its position in the list.
    if (ConnectionRecord* old = m.find(conn)) *old = std::move(r);
    else m.connections.push_back(std::move(r));
  });

  auto commands = std::make_shared<korv::CommandQueue<OpcEngineCommand>>();
  std::shared_ptr<TaskHandle> task;
  if (e.task_bodies && e.task_bodies->session) {
    // The lambda captures nothing and takes everything as by-value parameters. These are kept in
    // the coroutine frame, whereas captures would die with the closure while the coroutine is
    // still suspended.
    auto body = [](std::function<asio::awaitable<void>(SessionTaskArgs)> session, SessionTaskArgs args,
                   std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> queue) -> asio::awaitable<void> {
      // A destructor closes the queue, so this also happens when the session throws or its frame
      // is destroyed during a suspension.
      struct CloseAtEnd {
        std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> queue;
        ~CloseAtEnd() { queue->close(); }
      } close_at_end{queue};
      co_await session(std::move(args));
    };
    task = spawn_task(e.io, body(e.task_bodies->session,
                                 SessionTaskArgs{conn, std::move(profile), e.shared, e.pki, commands, e.stop_signal,
                                                 persist_trust, &e.blocking},
                                 commands));
  } else {
    // No session task in this build: the connection ends at once.
    task = std::make_shared<TaskHandle>();
    // Marked finished by hand, since no task will do it; otherwise the next connect with this id
    // would be refused.
    task->finished = true;
    commands->close();
  }
  e.connections[conn] = ConnectionSlot{std::move(commands), std::move(task)};
}

}  // namespace opc
