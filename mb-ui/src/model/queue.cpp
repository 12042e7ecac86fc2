/*
 * Prepares the queued engine commands and sends them. `flush_engine_commands` first lets
 * `insert_simulator_starts` put a simulator's connect ahead of a local client that needs it, then
 * marks the rows stale if a command calls for it, and last hands the commands to the engine in
 * order. The first two steps must come before the queue is emptied, as both read it.
 */
#include "model/queue.hpp"

#include "module/mb_module.hpp"

#include <algorithm>

#include "store/settings.hpp"

namespace mb::ui {
namespace {

using engine::TransportProfile;
namespace cmd = engine::cmd;

const ConnectionProfile* saved(const std::vector<ConnectionProfile>& profiles, std::string_view id) {
  for (const auto& p : profiles) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

bool is_local_tcp_client(const ConnectionProfile& p) {
  const auto& t = p.transport;
  return t.kind == TransportProfile::Kind::Tcp && !t.ssh && (t.host == "127.0.0.1" || t.host == "::1" || t.host == "localhost");
}

bool connects(const ModbusEngineCommand& c, std::string_view id) {
  const auto* connect = std::get_if<cmd::ConnectConnection>(&c);
  return connect && connect->id == id;
}

}  // namespace

std::optional<std::uint16_t> bind_port(std::string_view bind) {
  const auto colon = bind.rfind(':');
  if (colon != std::string_view::npos) bind.remove_prefix(colon + 1);
  auto port = strict_unsigned(bind, 65535);
  // The limit of 65535 was applied in the parse, so the cast below loses nothing.
  if (!port) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

void insert_simulator_starts(std::vector<ModbusEngineCommand>& queue, const std::vector<ConnectionProfile>& profiles,
                             bool polling, const std::function<bool(std::string_view)>& running) {
  for (std::size_t i = 0; i < queue.size(); ++i) {
    // May view text inside `queue[i]`, so it is used only before the insertion, which moves the
    // elements.
    std::string_view id;
    if (const auto* connect = std::get_if<cmd::ConnectConnection>(&queue[i])) {
      id = connect->id;
    } else if (const auto* upsert = std::get_if<cmd::UpsertConnection>(&queue[i]); upsert && polling) {
      id = upsert->profile.id;
    } else {
      continue;
    }
    const ConnectionProfile* client = saved(profiles, id);
    if (!client || !is_local_tcp_client(*client)) continue;
    const ConnectionProfile* sim = nullptr;
    for (const auto& p : profiles) {
      // A bind text without a valid port gives none, which equals no port. The first matching
      // simulator in saved order is taken.
      if (p.transport.kind == TransportProfile::Kind::Simulator && bind_port(p.transport.tcp_bind) == client->transport.port) {
        sim = &p;
        break;
      }
    }
    if (!sim || running(sim->id)) continue;
    const std::string sim_id = sim->id;
    // Only commands before the client count, as a later connect would come too late for it. Two
    // clients of one simulator thus get a single start: the second finds the one inserted for the
    // first.
    if (std::any_of(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(i), [&](const auto& c) { return connects(c, sim_id); })) {
      continue;
    }
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(i), cmd::ConnectConnection{sim_id});
    ++i;  // past the client, which moved to i + 1
  }
}

bool makes_rows_stale(const std::vector<ModbusEngineCommand>& queue) {
  return std::any_of(queue.begin(), queue.end(), [](const ModbusEngineCommand& c) {
    return std::holds_alternative<cmd::UpsertConnection>(c) || std::holds_alternative<cmd::LoadConnection>(c) ||
           std::holds_alternative<cmd::RemoveConnection>(c) || std::holds_alternative<cmd::ReloadMap>(c);
  });
}

}  // namespace mb::ui

// ---- The module's queue ---------------------------------------------------------------------


namespace mb::ui {

void ModbusModule::flush_engine_commands() {
  if (commands_.empty()) return;
  insert_simulator_starts(commands_, store_.profiles, polling_, [&](std::string_view id) {
    return engine_.read([&](const engine::SharedModel& m) {
      const auto* state = engine::find_connection_state(m.connections, id);
      if (!state) return false;
      const auto kind = state->status.kind;
      // Connecting counts as running too, so a simulator still on its way up is not started again.
      return kind != engine::ConnectionStatus::Kind::Disconnected && kind != engine::ConnectionStatus::Kind::Failed;
    });
  });
  // Makes `refresh_rows` rebuild even if the engine's version has not moved.
  if (makes_rows_stale(commands_)) rows_stale_ = true;
  // The queue is emptied before the first send, and the `clear` gives the moved-from vector a
  // known state.
  auto taken = std::move(commands_);
  commands_.clear();
  for (auto& c : taken) engine_.send(std::move(c));
}

}  // namespace mb::ui
