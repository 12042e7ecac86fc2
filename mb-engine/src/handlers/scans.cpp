// Scan commands: one scan runs at a time, on the connection that asked for it last.
#include "handlers/handlers.hpp"

#include "engine_state.hpp"

namespace mb::engine {

namespace {

std::optional<std::string> running_scan_connection(ModbusEngine& e) {
  return e.shared->read([](const SharedModel& m) -> std::optional<std::string> {
    if (m.scan && m.scan->active && m.scan->connection_id) return m.scan->connection_id;
    return std::nullopt;
  });
}

// Cancels the scan that runs, and the one last asked for, which a task busy in a transaction
// may not have taken yet; the new ticket supersedes both.
std::uint64_t cancel_scans(ModbusEngine& e) {
  const std::uint64_t ticket = e.scan_ticket->fetch_add(1) + 1;
  auto running = running_scan_connection(e);
  if (running) send_to_connection(e, *running, msg::CancelScan{});
  if (e.scan_asked && e.scan_asked != running) send_to_connection(e, *e.scan_asked, msg::CancelScan{});
  e.scan_asked.reset();
  return ticket;
}

}  // namespace

void handle(ModbusEngine& e, cmd::RunScan& c) {
  const std::uint64_t ticket = cancel_scans(e);
  send_to_connection(e, c.id, msg::StartScan{c.params, ticket});
  e.scan_asked = c.id;
}

void handle(ModbusEngine& e, cmd::StopScan&) { (void)cancel_scans(e); }

}  // namespace mb::engine
