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

}  // namespace

void handle(ModbusEngine& e, cmd::RunScan& c) {
  if (auto running = running_scan_connection(e)) send_to_connection(e, *running, msg::CancelScan{});
  send_to_connection(e, c.id, msg::StartScan{c.params});
}

void handle(ModbusEngine& e, cmd::StopScan&) {
  if (auto running = running_scan_connection(e)) send_to_connection(e, *running, msg::CancelScan{});
}

}  // namespace mb::engine
