// Simulator commands: a simulated device started and stopped, and its values, generators and
// faults edited while it runs.
#include "handlers/handlers.hpp"

#include "engine_state.hpp"

namespace mb::engine {

// Starts the simulated device of a simulator connection and its publisher.
void start_simulator_for(ModbusEngine& e, const std::string& id) {
  auto* s = slot_of(e, id);
  // A start is ignored for an unknown id, for a connection of another kind and while a simulator
  // already runs in the slot, so asking twice does not start a second one.
  if (!s || s->profile.transport.kind != TransportProfile::Kind::Simulator || s->simulator) return;
  const auto& tr = s->profile.transport;
  // load_map keeps failures in its cache too, so after the file is mended a start goes on failing
  // with the old error until the map is reloaded or the maps folder is set again.
  auto outcome = load_map(e, tr.map_file);
  if (auto err = error_of(outcome)) {
    set_connection_failed(*e.shared, id, *err, FailureKind::Other);
    return;
  }
  // The notifier holds the control weakly, so a signal that comes after the slot and the publisher
  // have let go of it does nothing.
  auto control = std::make_shared<PublisherControl>(e.io);
  std::weak_ptr<PublisherControl> weak = control;
  auto notifier = [weak] {
    if (auto c = weak.lock()) c->signal();
  };
  // A view that draws the requests wakes the front end for a pass it was not woken for.
  auto watch = std::make_shared<ServedWatch>([weak = std::weak_ptr<ModbusSharedState>(e.shared)] {
    if (auto shared = weak.lock()) shared->change.notify();
  });
  SimulatorStart start{id, map_of(outcome), tr.unit, tr.tcp_bind, tr.rtu, simulator_link_folder(), tr.line.baud,
                       std::move(watch)};
  auto started = start_simulator(e.io, start, notifier);
  std::optional<std::string> notice;
  bool bind_given = tr.tcp_bind.find_first_not_of(" \t\r\n") != std::string::npos;
  // The second try needs a TCP address that is more than blanks; with a bind of "  " the RTU error
  // stands. If both tries fail, the error reported is the one from the TCP try.
  if (!started && tr.rtu && bind_given) {
    // The message is copied out because the next assignment to started overwrites the first error.
    std::string first = started.error().message;
    start.rtu = false;
    started = start_simulator(e.io, start, notifier);
    if (started) notice = "RTU is not available (" + first + "): serving Modbus TCP only";
  }
  if (!started) {
    set_connection_failed(*e.shared, id, "simulator: " + started.error().message, started.error().kind);
    return;
  }
  auto handle = *started;
  auto snap = snapshot_simulator(*handle->state);
  e.shared->publish([&](SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, id)) {
      ConnectionStatus st;
      st.kind = ConnectionStatus::Kind::Serving;
      st.rtu = snap.rtu_endpoint;
      st.tcp = snap.tcp_endpoint;
      c->status = st;
    }
    bool found = false;
    // A stopped simulator leaves its entry in the model, so a restart replaces that entry and adds
    // one just for a connection that has none.
    for (auto& x : m.simulators)
      if (x.connection_id == id) {
        x = snap;
        found = true;
      }
    if (!found) m.simulators.push_back(snap);
    // The old notice goes before the new one is added, so a start that succeeds with RTU also
    // clears the fallback notice of an earlier run.
    std::erase_if(m.notices, [&](auto& n) { return n.connection_id == id; });
    if (notice) m.notices.push_back(ConnectionNotice{id, *notice});
  });
  spawn_simulator_publisher(e.io, handle, e.shared, e.recording, control);
  // The slot is filled last: the failing paths above return with it empty, and a later start is
  // not taken for a second one.
  s->simulator = handle;
  s->publisher = control;
}

void stop_simulator_for(ModbusEngine& e, const std::string& id) {
  auto* s = slot_of(e, id);
  if (!s || !s->simulator) return;
  // This copy keeps the state alive after the slot lets go of it, because the closing snapshot is
  // still read from it.
  auto handle = s->simulator;
  stop_simulator_run(*s);
  s->simulator.reset();
  s->publisher.reset();
  auto snap = snapshot_simulator(*handle->state);
  snap.running = false;
  e.shared->publish([&](SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, id)) c->status = ConnectionStatus::disconnected();
    // The entry stays in the model with running set to false instead of being erased.
    for (auto& x : m.simulators)
      if (x.connection_id == id) x = snap;
    std::erase_if(m.notices, [&](auto& n) { return n.connection_id == id; });
  });
}

namespace {

// Applies one edit to a running simulator and publishes its snapshot.
template <class F>
void edit_simulator(ModbusEngine& e, const std::string& id, F&& edit) {
  auto* s = slot_of(e, id);
  if (!s || !s->simulator) return;
  auto& st = *s->simulator->state;
  bool changed = false;
  {
    // The lock covers the edit alone and is released before the change is raised and the snapshot
    // taken, so neither runs with it held.
    std::lock_guard lock(st.lock);
    changed = edit(*st.device);
  }
  if (changed) st.raise_changed();
  auto snap = snapshot_simulator(st);
  if (changed) st.changed.store(true);  // the publisher still owes its pass for this change
  // The snapshot is published even when the edit changed nothing; just the change signal depends
  // on the edit's result.
  e.shared->publish([&](SharedModel& m) {
    for (auto& x : m.simulators)
      if (x.connection_id == id) {
        x = snap;
        return;
      }
    m.simulators.push_back(snap);
  });
}

}  // namespace

void handle(ModbusEngine& e, cmd::StartSimulator& c) { start_simulator_for(e, c.id); }

void handle(ModbusEngine& e, cmd::StopSimulator& c) { stop_simulator_for(e, c.id); }

void handle(ModbusEngine& e, cmd::SetSimulatorValue& c) {
  edit_simulator(e, c.id, [&](SimDevice& d) { return d.set_register_value(c.register_index, c.value); });
}

void handle(ModbusEngine& e, cmd::SetSimulatorGenerator& c) {
  edit_simulator(e, c.id, [&](SimDevice& d) { return d.set_register_generator(c.register_index, c.generator); });
}

void handle(ModbusEngine& e, cmd::SetSimulatorFaults& c) {
  edit_simulator(e, c.id, [&](SimDevice& d) {
    d.faults = c.faults;
    // Faults are reported as changed without comparing them, so setting the same faults again
    // still raises a change.
    return true;
  });
}

}  // namespace mb::engine
