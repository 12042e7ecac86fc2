// The connection task's entries in the shared state: the write and read logs, device errors, the
// connection's status, and the end of pending jobs when the link is gone.
#include "conn/conn_parts.hpp"

#include <utility>

namespace mb::engine {

void log_write(ConnectionTask& task, std::uint8_t unit, std::uint16_t address, std::vector<std::uint16_t> values,
               std::uint64_t request_id, WriteResult result, std::uint8_t function) {
  auto t = now_us();
  task.shared->publish([&](SharedModel& m) {
    auto* c = task_state(m, task);
    if (!c) return;
    if (c->write_log.size() >= write_log_capacity) c->write_log.pop_front();
    c->write_log.push_back(WriteLogEntry{std::move(values), std::move(result), request_id, t, address, unit, function});
  });
}

void log_read(ConnectionTask& task, std::uint8_t unit, RegisterKind kind, std::uint16_t start, std::uint16_t count,
              std::uint64_t request_id, ReadResult result) {
  auto t = now_us();
  task.shared->publish([&](SharedModel& m) {
    auto* c = task_state(m, task);
    if (!c) return;
    if (c->read_log.size() >= read_log_capacity) c->read_log.pop_front();
    c->read_log.push_back(ReadLogEntry{std::move(result), request_id, t, start, count, kind, unit});
  });
}

void set_read_result(ConnectionTask& task, std::uint64_t request_id, ReadResult result) {
  auto t = now_us();
  task.shared->publish([&](SharedModel& m) {
    auto* c = task_state(m, task);
    if (!c) return;
    for (auto& e : c->read_log)
      if (e.request_id == request_id) {
        e.result = std::move(result);
        e.time_us = t;
        return;
      }
  });
}

void set_write_result(ConnectionTask& task, std::uint64_t request_id, std::size_t index, WriteResult result) {
  task.shared->publish([&](SharedModel& m) {
    auto* c = task_state(m, task);
    if (!c) return;
    std::size_t k = 0;
    for (auto& e : c->write_log)
      if (e.request_id == request_id) {
        if (k == index) {
          e.result = std::move(result);
          return;
        }
        ++k;
      }
  });
}

void set_device_status(ConnectionTask& task, std::size_t device, std::optional<DeviceStatus> status,
                       std::string text) {
  task.shared->publish([&](SharedModel& m) {
    auto* c = task_state(m, task);
    if (!c || device >= c->devices.size()) return;
    auto& d = c->devices[device];
    ++d.error_count;
    d.last_error = std::move(text);
    if (status) d.status = *status;
  });
}

const ConnectionState* task_state(const SharedModel& m, const ConnectionTask& task) {
  // A serial is the engine's for one task alone: the state found last time is still this
  // task's when it carries the serial, and no id is compared.
  if (task.state_place < m.connections.size() && m.connections[task.state_place].task_serial == task.serial)
    return &m.connections[task.state_place];
  auto* c = find_connection_state(m.connections, task.id);
  if (!c || c->task_serial != task.serial) return nullptr;
  task.state_place = static_cast<std::size_t>(c - m.connections.data());
  return c;
}

ConnectionState* task_state(SharedModel& m, const ConnectionTask& task) {
  return const_cast<ConnectionState*>(task_state(std::as_const(m), task));
}

void publish_status(ConnectionTask& task, ConnectionStatus status) {
  task.shared->publish([&](SharedModel& m) {
    if (auto* c = task_state(m, task)) c->status = std::move(status);
  });
}

void link_lost(ConnectionTask& task, const TransportError& error) {
  task.link.reset();
  ++task.attempts;
  auto now = now_us();
  task.reconnect_at = now + reconnect_delay_us(task.attempts);
  // The failing run keeps the time of its first failure until the next Connected.
  std::uint64_t at = now;
  task.shared->read([&](const SharedModel& m) {
    if (auto* c = task_state(m, task))
      if (c->status.kind == ConnectionStatus::Kind::Failed) at = c->status.at_us;
    return 0;
  });
  task.shared->publish([&](SharedModel& m) {
    if (auto* c = task_state(m, task)) {
      c->status = ConnectionStatus::failed("connection lost: " + error.message, error.hint, at, error.kind);
      if (c->lost_us == 0) c->lost_us = now;
      // Nothing is read while the link is down: a device shown answering would keep its
      // rows' fresh look over values that are no longer read. It has no failed read in a row.
      for (auto& d : c->devices)
        if (d.status.kind == DeviceStatus::Kind::Ok || d.status.kind == DeviceStatus::Kind::Exception)
          d.status = DeviceStatus{DeviceStatus::Kind::NoReply, 0, 0, 0};
    }
  });
}

}  // namespace mb::engine
