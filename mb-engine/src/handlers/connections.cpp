// Connection commands: a connection's slot made, replaced and removed, connected and
// disconnected, and the polling switch.
#include "handlers/handlers.hpp"

#include <algorithm>
#include <chrono>

#include "engine_state.hpp"

namespace mb::engine {

void stop_simulator_run(ConnectionSlot& slot) {
  if (!slot.simulator) return;
  stop_simulator_handle(*slot.simulator);
  if (slot.publisher) {
    slot.publisher->stopped = true;
    slot.publisher->wake.cancel();
  }
}

namespace {

// Marks the task cancelled, cancels what it waits on and emits its cancellation: on the task's
// thread, as everything else the task touches is.
void cancel_task(const std::shared_ptr<TaskControl>& control) {
  if (auto t = control->task.lock()) {
    t->cancelled = true;
    if (t->link) t->link->stream->cancel();
    t->wake.cancel();
    t->deadline.cancel();
  }
  control->signal.emit(asio::cancellation_type::terminal);
}

// Cancels the task on its thread, without waiting for that: the command loop goes on at once,
// and the task ends on its own. Whatever it publishes until then lands nowhere, as the state
// of its id is made afresh (or removed) with another task's serial.
void cancel_task_soon(std::shared_ptr<TaskControl> control) {
  asio::io_context& io = *control->io;
  if (io.get_executor().running_in_this_thread()) {
    cancel_task(control);
    return;
  }
  asio::post(io, [control = std::move(control)] { cancel_task(control); });
}

}  // namespace

void stop_slot(ConnectionSlot& slot) {
  stop_simulator_run(slot);
  slot.simulator.reset();
  slot.publisher.reset();
  if (slot.sender) slot.sender->send(msg::Stop{});
  if (slot.task) {
    // The thread counts the connection no longer, though its task may take a moment to end.
    slot.task->seat.reset();
    cancel_task_soon(std::move(slot.task));
  }
  slot.task.reset();
  if (slot.sender) {
    slot.sender->close_senders();
    slot.sender.reset();
  }
}

void send_to_connection(ModbusEngine& e, const std::string& id, ConnectionMessage m) {
  for (auto& s : e.slots)
    if (s.profile.id == id) {
      if (s.sender) s.sender->send(std::move(m));
      return;
    }
}

ConnectionSlot* slot_of(ModbusEngine& e, const std::string& id) {
  for (auto& s : e.slots)
    if (s.profile.id == id) return &s;
  return nullptr;
}

// A simulator connection serves a simulated device; it has no connection task to send to.
bool is_simulator(ModbusEngine& e, const std::string& id) {
  auto* s = slot_of(e, id);
  return s && s->profile.transport.kind == TransportProfile::Kind::Simulator;
}

namespace {

void apply_connection(ModbusEngine& e, const ConnectionProfile& profile, bool connect) {
  for (auto& s : e.slots)
    if (s.profile.id == profile.id) {
      stop_slot(s);
      break;
    }
  std::erase_if(e.slots, [&](auto& s) { return s.profile.id == profile.id; });
  std::vector<MapOutcome> maps;
  for (auto& d : profile.devices) maps.push_back(load_map(e, d.map_file));
  const bool simulator = profile.transport.kind == TransportProfile::Kind::Simulator;
  std::vector<DeviceEntry> entries;
  std::vector<DevicePoll> polls;
  const auto now = now_us();
  for (std::size_t i = 0; i < profile.devices.size(); ++i) {
    const auto& d = profile.devices[i];
    std::uint32_t interval = d.interval_ms ? *d.interval_ms : profile.interval_ms;
    entries.push_back(new_device_entry(d, interval, map_of(maps[i]), error_of(maps[i])));
    if (simulator) continue;
    DevicePoll& p = polls.emplace_back();
    p.interval_us = static_cast<std::uint64_t>(device_interval_ms(d, profile.interval_ms)) * 1000;
    p.next_due_us = now;
    p.enabled = d.enabled;
    p.unit = d.unit;
    build_poll_plan(p, map_of(maps[i]), profile.max_per_read);
    entries.back().read_plan = plan_ranges(p);
    p.plan_published = true;
  }
  std::uint32_t inter_frame = 0;
  float char_time = 0;
  if (profile.transport.has_line()) {
    inter_frame = inter_frame_delay_us(profile.inter_frame_us, profile.transport.line.baud);
    char_time = character_time_us(profile.transport.line);
  }
  ConnectionState state;
  state.task_serial = ++e.task_serials;
  state.profile = profile;
  state.devices = std::move(entries);
  state.stats.inter_frame_us = inter_frame;
  state.stats.char_time_us = char_time;
  state.polling = e.polling;
  e.shared->publish([&](SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, profile.id))
      *c = std::move(state);
    else
      m.connections.push_back(std::move(state));
    std::erase_if(m.simulators, [&](auto& s) { return s.connection_id == profile.id; });
    // A simulator the old slot ran has stopped, and its notice goes with it.
    std::erase_if(m.notices, [&](auto& n) { return n.connection_id == profile.id; });
    // So has the old task, and a scan it ran ends with it.
    if (m.scan && m.scan->connection_id == profile.id) m.scan->active = false;
  });
  if (simulator) {
    e.slots.push_back(ConnectionSlot{profile, nullptr, nullptr, nullptr, nullptr});
    return;
  }
  Placement place = e.threads.place();
  auto channel = std::make_shared<MessageChannel>(place.io, place.seat ? place.seat->thread->wake : nullptr);
  auto task = std::make_shared<ConnectionTask>(place.io);
  task->id = profile.id;
  task->serial = e.task_serials;
  task->profile = profile;
  task->shared = e.shared;
  task->recording = e.recording;
  task->messages = channel;
  task->scan_ticket = e.scan_ticket;
  task->ssh = e.ssh;
  task->want_connected = connect;
  task->polling = e.polling;
  task->inter_frame_us = inter_frame;
  task->char_time_us = char_time;
  task->stats.inter_frame_us = inter_frame;
  task->stats.char_time_us = char_time;
  const auto& tr = profile.transport;
  if (tr.kind == TransportProfile::Kind::Rtu)
    task->setup = LinkSetup{LinkFraming::Rtu, tr.echo, inter_frame, tr.line};
  else if (tr.kind == TransportProfile::Kind::RtuOverTcp)
    task->setup = LinkSetup{LinkFraming::Rtu, false, inter_frame, tr.line};
  else
    task->setup = LinkSetup{LinkFraming::Mbap, false, 0, std::nullopt};
  task->polls = std::move(polls);
  auto control = spawn_connection_task(std::move(place), task);
  e.slots.push_back(ConnectionSlot{profile, channel, control, nullptr, nullptr});
}

}  // namespace

void handle(ModbusEngine& e, cmd::UpsertConnection& c) { apply_connection(e, c.profile, e.polling); }

void handle(ModbusEngine& e, cmd::LoadConnection& c) { apply_connection(e, c.profile, false); }

void handle(ModbusEngine& e, cmd::RemoveConnection& c) {
  for (auto& s : e.slots)
    if (s.profile.id == c.id) {
      stop_slot(s);
      break;
    }
  std::erase_if(e.slots, [&](auto& s) { return s.profile.id == c.id; });
  if (e.recording->records(c.id)) close_recording(e);
  e.shared->publish([&](SharedModel& m) {
    std::erase_if(m.connections, [&](auto& x) { return x.profile.id == c.id; });
    std::erase_if(m.simulators, [&](auto& x) { return x.connection_id == c.id; });
    std::erase_if(m.notices, [&](auto& x) { return x.connection_id == c.id; });
    if (m.scan && m.scan->connection_id == c.id) m.scan.reset();
  });
}

void handle(ModbusEngine& e, cmd::ConnectConnection& c) {
  if (is_simulator(e, c.id))
    start_simulator_for(e, c.id);
  else
    send_to_connection(e, c.id, msg::Connect{});
}

void handle(ModbusEngine& e, cmd::DisconnectConnection& c) {
  if (is_simulator(e, c.id))
    stop_simulator_for(e, c.id);
  else
    send_to_connection(e, c.id, msg::Disconnect{});
}

void handle(ModbusEngine& e, cmd::SetPollingAll& c) {
  e.polling = c.on;
  for (auto& s : e.slots)
    if (s.sender) s.sender->send(msg::SetPolling{c.on});
}

void handle(ModbusEngine& e, cmd::ClearFrameLog& c) {
  e.shared->publish([&](SharedModel& m) {
    if (auto* s = find_connection_state(m.connections, c.id)) s->frame_log.clear();
  });
}

}  // namespace mb::engine
