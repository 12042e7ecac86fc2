// The engine thread: start, the command loop, the connection slots, the map cache, the
// repaint task and the orderly shutdown.
#include "mb/engine/engine.hpp"

#include <algorithm>
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "korv/thread.hpp"
#include "mb/map_json.hpp"
#include "sim/server.hpp"
#include "task.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;

struct CommandQueue {
  std::mutex mutex;
  std::deque<ModbusEngineCommand> queue;
  bool closed = false;
  asio::io_context* io = nullptr;  // under mutex; cleared when the engine ends
  asio::steady_timer* waiter = nullptr;  // engine thread only
};

namespace {

using MapOutcome = std::variant<std::shared_ptr<const DeviceMap>, std::string>;

struct ConnectionSlot {
  ConnectionProfile profile;
  std::shared_ptr<MessageChannel> sender;
  std::shared_ptr<TaskControl> task;
  std::shared_ptr<SimulatorHandle> simulator;
  std::shared_ptr<PublisherControl> publisher;
};

struct ModbusEngine {
  asio::io_context& io;
  std::filesystem::path maps_folder;
  std::map<std::string, MapOutcome> map_cache;
  std::vector<ConnectionSlot> slots;
  std::shared_ptr<ModbusSharedState> shared;
  EngineSshSettings ssh;
  bool polling = true;
};

MapOutcome load_map(ModbusEngine& e, const std::string& name) {
  if (auto it = e.map_cache.find(name); it != e.map_cache.end()) return it->second;
  MapOutcome outcome;
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "..") {
    outcome = "\"" + name + "\" is not a map file name";
  } else {
    auto path = e.maps_folder / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      outcome = path.string() + ": " + std::strerror(errno);
    } else {
      std::ostringstream ss;
      ss << in.rdbuf();
      if (in.bad()) {
        outcome = path.string() + ": " + std::strerror(errno);
      } else {
        auto parsed = read_device_map_json(ss.str());
        if (parsed)
          outcome = std::make_shared<const DeviceMap>(std::move(*parsed));
        else
          outcome = name + ": " + parsed.error().text();
      }
    }
  }
  e.map_cache[name] = outcome;
  return outcome;
}

std::shared_ptr<const DeviceMap> map_of(const MapOutcome& o) {
  if (auto* m = std::get_if<std::shared_ptr<const DeviceMap>>(&o)) return *m;
  return nullptr;
}
std::optional<std::string> error_of(const MapOutcome& o) {
  if (auto* s = std::get_if<std::string>(&o)) return *s;
  return std::nullopt;
}

void stop_simulator_run(ConnectionSlot& slot) {
  if (!slot.simulator) return;
  stop_simulator_handle(*slot.simulator);
  if (slot.publisher) {
    slot.publisher->stopped = true;
    slot.publisher->wake.cancel();
  }
}

void stop_slot(ConnectionSlot& slot) {
  stop_simulator_run(slot);
  slot.simulator.reset();
  slot.publisher.reset();
  if (slot.sender) slot.sender->send(msg::Stop{});
  if (slot.task) {
    if (auto t = slot.task->task.lock()) {
      t->cancelled = true;
      if (t->link) t->link->stream->cancel();
      t->wake.cancel();
      t->deadline.cancel();
    }
    slot.task->signal.emit(asio::cancellation_type::terminal);
    slot.task.reset();
  }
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

void close_recording(ModbusEngine& e) {
  std::optional<Recorder> rec;
  {
    std::lock_guard lock(e.shared->recorder_mutex);
    if (!e.shared->recorder) return;
    rec = std::move(e.shared->recorder);
    e.shared->recorder.reset();
  }
  auto err = finish_recording(*rec);
  e.shared->publish([&](SharedModel& m) {
    m.recording.reset();
    if (err)
      m.status_message = "recording: " + *err;
    else
      m.status_message.reset();
  });
}

void apply_connection(ModbusEngine& e, const ConnectionProfile& profile, bool connect) {
  for (auto& s : e.slots)
    if (s.profile.id == profile.id) {
      stop_slot(s);
      break;
    }
  std::erase_if(e.slots, [&](auto& s) { return s.profile.id == profile.id; });
  std::vector<MapOutcome> maps;
  for (auto& d : profile.devices) maps.push_back(load_map(e, d.map_file));
  std::vector<DeviceEntry> entries;
  for (std::size_t i = 0; i < profile.devices.size(); ++i) {
    const auto& d = profile.devices[i];
    std::uint32_t interval = d.interval_ms ? *d.interval_ms : profile.interval_ms;
    entries.push_back(new_device_entry(d, interval, map_of(maps[i]), error_of(maps[i])));
  }
  std::uint32_t inter_frame = 0;
  float char_time = 0;
  if (profile.transport.has_line()) {
    inter_frame = inter_frame_delay_us(profile.inter_frame_us, profile.transport.line.baud);
    char_time = character_time_us(profile.transport.line);
  }
  ConnectionState state;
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
  });
  if (profile.transport.kind == TransportProfile::Kind::Simulator) {
    e.slots.push_back(ConnectionSlot{profile, nullptr, nullptr, nullptr, nullptr});
    return;
  }
  auto channel = std::make_shared<MessageChannel>();
  auto task = std::make_shared<ConnectionTask>(e.io);
  task->id = profile.id;
  task->profile = profile;
  task->shared = e.shared;
  task->messages = channel;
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
  auto now = now_us();
  for (std::size_t i = 0; i < profile.devices.size(); ++i) {
    const auto& d = profile.devices[i];
    DevicePoll p;
    p.interval_us = static_cast<std::uint64_t>(device_interval_ms(d, profile.interval_ms)) * 1000;
    p.next_due_us = now;
    p.enabled = d.enabled;
    p.unit = d.unit;
    build_poll_plan(p, map_of(maps[i]), profile.max_per_read);
    task->polls.push_back(std::move(p));
  }
  auto control = spawn_connection_task(e.io, task);
  e.slots.push_back(ConnectionSlot{profile, channel, control, nullptr, nullptr});
}

void reload_map(ModbusEngine& e, const std::string& name) {
  e.map_cache.erase(name);
  auto outcome = load_map(e, name);
  for (auto& s : e.slots) {
    bool uses = std::any_of(s.profile.devices.begin(), s.profile.devices.end(),
                            [&](auto& d) { return d.map_file == name; });
    if (uses && s.sender) s.sender->send(msg::MapReloaded{name, map_of(outcome)});
  }
  e.shared->publish([&](SharedModel& m) {
    for (auto& c : m.connections)
      for (std::size_t i = 0; i < c.devices.size(); ++i) {
        auto& d = c.devices[i];
        if (d.map_file != name) continue;
        DeviceProfile dp;
        dp.name = d.name;
        dp.map_file = d.map_file;
        dp.enabled = d.enabled;
        dp.unit = d.unit;
        d = new_device_entry(dp, d.interval_ms, map_of(outcome), error_of(outcome));
      }
  });
}

std::optional<std::string> running_scan_connection(ModbusEngine& e) {
  return e.shared->read([](const SharedModel& m) -> std::optional<std::string> {
    if (m.scan && m.scan->active && m.scan->connection_id) return m.scan->connection_id;
    return std::nullopt;
  });
}

// Starts the simulated device of a simulator connection and its publisher.
void start_simulator_for(ModbusEngine& e, const std::string& id) {
  auto* s = slot_of(e, id);
  if (!s || s->profile.transport.kind != TransportProfile::Kind::Simulator || s->simulator) return;
  const auto& tr = s->profile.transport;
  auto outcome = load_map(e, tr.map_file);
  if (auto err = error_of(outcome)) {
    set_connection_failed(*e.shared, id, *err);
    return;
  }
  auto control = std::make_shared<PublisherControl>(e.io);
  std::weak_ptr<PublisherControl> weak = control;
  auto notifier = [weak] {
    if (auto c = weak.lock()) c->signal();
  };
  SimulatorStart start{id, map_of(outcome), tr.unit, tr.tcp_bind, tr.rtu, simulator_link_folder()};
  auto started = start_simulator(e.io, start, notifier);
  std::optional<std::string> notice;
  bool bind_given = tr.tcp_bind.find_first_not_of(" \t\r\n") != std::string::npos;
  if (!started && tr.rtu && bind_given) {
    std::string first = started.error();
    start.rtu = false;
    started = start_simulator(e.io, start, notifier);
    if (started) notice = "RTU is not available (" + first + "): serving Modbus TCP only";
  }
  if (!started) {
    set_connection_failed(*e.shared, id, "simulator: " + started.error());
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
    for (auto& x : m.simulators)
      if (x.connection_id == id) {
        x = snap;
        found = true;
      }
    if (!found) m.simulators.push_back(snap);
    std::erase_if(m.notices, [&](auto& n) { return n.connection_id == id; });
    if (notice) m.notices.push_back(ConnectionNotice{id, *notice});
  });
  spawn_simulator_publisher(e.io, handle, e.shared, control);
  s->simulator = handle;
  s->publisher = control;
}

void stop_simulator_for(ModbusEngine& e, const std::string& id) {
  auto* s = slot_of(e, id);
  if (!s || !s->simulator) return;
  auto handle = s->simulator;
  stop_simulator_run(*s);
  s->simulator.reset();
  s->publisher.reset();
  auto snap = snapshot_simulator(*handle->state);
  snap.running = false;
  e.shared->publish([&](SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, id)) c->status = ConnectionStatus::disconnected();
    for (auto& x : m.simulators)
      if (x.connection_id == id) x = snap;
    std::erase_if(m.notices, [&](auto& n) { return n.connection_id == id; });
  });
}

// Applies one edit to a running simulator and publishes its snapshot.
template <class F>
void edit_simulator(ModbusEngine& e, const std::string& id, F&& edit) {
  auto* s = slot_of(e, id);
  if (!s || !s->simulator) return;
  auto& st = *s->simulator->state;
  bool changed = false;
  {
    std::lock_guard lock(st.lock);
    changed = edit(*st.device);
  }
  if (changed) st.raise_changed();
  auto snap = snapshot_simulator(st);
  if (changed) st.changed.store(true);  // the publisher still owes its pass for this change
  e.shared->publish([&](SharedModel& m) {
    for (auto& x : m.simulators)
      if (x.connection_id == id) {
        x = snap;
        return;
      }
    m.simulators.push_back(snap);
  });
}

void dispatch_command(ModbusEngine& e, ModbusEngineCommand& command) {
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, cmd::UpsertConnection>) {
          apply_connection(e, c.profile, e.polling);
        } else if constexpr (std::is_same_v<C, cmd::LoadConnection>) {
          apply_connection(e, c.profile, false);
        } else if constexpr (std::is_same_v<C, cmd::RemoveConnection>) {
          for (auto& s : e.slots)
            if (s.profile.id == c.id) {
              stop_slot(s);
              break;
            }
          std::erase_if(e.slots, [&](auto& s) { return s.profile.id == c.id; });
          bool recorded = false;
          {
            std::lock_guard lock(e.shared->recorder_mutex);
            recorded = e.shared->recorder && e.shared->recorder->connection_id == c.id;
          }
          if (recorded) close_recording(e);
          e.shared->publish([&](SharedModel& m) {
            std::erase_if(m.connections, [&](auto& x) { return x.profile.id == c.id; });
            std::erase_if(m.simulators, [&](auto& x) { return x.connection_id == c.id; });
            std::erase_if(m.notices, [&](auto& x) { return x.connection_id == c.id; });
            if (m.scan && m.scan->connection_id == c.id) m.scan.reset();
          });
        } else if constexpr (std::is_same_v<C, cmd::ConnectConnection>) {
          if (is_simulator(e, c.id))
            start_simulator_for(e, c.id);
          else
            send_to_connection(e, c.id, msg::Connect{});
        } else if constexpr (std::is_same_v<C, cmd::DisconnectConnection>) {
          if (is_simulator(e, c.id))
            stop_simulator_for(e, c.id);
          else
            send_to_connection(e, c.id, msg::Disconnect{});
        } else if constexpr (std::is_same_v<C, cmd::SetPollingAll>) {
          e.polling = c.on;
          for (auto& s : e.slots)
            if (s.sender) s.sender->send(msg::SetPolling{c.on});
        } else if constexpr (std::is_same_v<C, cmd::SetUnitEnabled>) {
          send_to_connection(e, c.id, msg::SetDeviceEnabled{c.unit, c.enabled});
        } else if constexpr (std::is_same_v<C, cmd::SetUnitInterval>) {
          send_to_connection(e, c.id, msg::SetDeviceInterval{c.unit, c.interval_ms});
        } else if constexpr (std::is_same_v<C, cmd::PollUnitNow> || std::is_same_v<C, cmd::ReadUnitNow>) {
          send_to_connection(e, c.id, msg::PollNow{c.unit});
        } else if constexpr (std::is_same_v<C, cmd::WriteMapRegister>) {
          send_to_connection(e, c.id, msg::WriteRegister{c.unit, c.register_index, c.request_id, c.values});
        } else if constexpr (std::is_same_v<C, cmd::SendRequest>) {
          send_to_connection(e, c.id, msg::Request{c.unit, c.request_id, c.request});
        } else if constexpr (std::is_same_v<C, cmd::SendBlockWrites>) {
          send_to_connection(e, c.id, msg::WriteBlocks{c.request_id, c.blocks});
        } else if constexpr (std::is_same_v<C, cmd::ReloadMap>) {
          reload_map(e, c.map_file);
        } else if constexpr (std::is_same_v<C, cmd::SetMapsFolder>) {
          e.maps_folder = c.folder;
          e.map_cache.clear();
          std::vector<std::string> names;
          for (auto& s : e.slots)
            for (auto& d : s.profile.devices) names.push_back(d.map_file);
          std::sort(names.begin(), names.end());
          names.erase(std::unique(names.begin(), names.end()), names.end());
          for (auto& n : names) reload_map(e, n);
        } else if constexpr (std::is_same_v<C, cmd::RunScan>) {
          if (auto running = running_scan_connection(e)) send_to_connection(e, *running, msg::CancelScan{});
          send_to_connection(e, c.id, msg::StartScan{c.params});
        } else if constexpr (std::is_same_v<C, cmd::StopScan>) {
          if (auto running = running_scan_connection(e)) send_to_connection(e, *running, msg::CancelScan{});
        } else if constexpr (std::is_same_v<C, cmd::StartSimulator>) {
          start_simulator_for(e, c.id);
        } else if constexpr (std::is_same_v<C, cmd::StopSimulator>) {
          stop_simulator_for(e, c.id);
        } else if constexpr (std::is_same_v<C, cmd::SetSimulatorValue>) {
          edit_simulator(e, c.id, [&](SimDevice& d) { return d.set_register_value(c.register_index, c.value); });
        } else if constexpr (std::is_same_v<C, cmd::SetSimulatorGenerator>) {
          edit_simulator(e, c.id,
                         [&](SimDevice& d) { return d.set_register_generator(c.register_index, c.generator); });
        } else if constexpr (std::is_same_v<C, cmd::SetSimulatorFaults>) {
          edit_simulator(e, c.id, [&](SimDevice& d) {
            d.faults = c.faults;
            return true;
          });
        } else if constexpr (std::is_same_v<C, cmd::StartRecording>) {
          close_recording(e);
          if (!slot_of(e, c.id)) return;
          auto rec = open_recording(c.id, c.folder, now_us());
          if (!rec) {
            e.shared->publish([&](SharedModel& m) {
              m.recording.reset();
              m.status_message = "cannot record in " + c.folder + ": " + rec.error();
            });
            return;
          }
          RecordingInfo info{c.id, c.folder, rec->started_us, 0, 0};
          {
            std::lock_guard lock(e.shared->recorder_mutex);
            e.shared->recorder = std::move(*rec);
          }
          e.shared->publish([&](SharedModel& m) {
            m.recording = info;
            m.status_message.reset();
          });
        } else if constexpr (std::is_same_v<C, cmd::StopRecording>) {
          close_recording(e);
        } else if constexpr (std::is_same_v<C, cmd::ClearFrameLog>) {
          e.shared->publish([&](SharedModel& m) {
            if (auto* s = find_connection_state(m.connections, c.id)) s->frame_log.clear();
          });
        } else {
          // Shutdown is handled by the loop.
        }
      },
      command);
}

struct RepaintControl {
  asio::steady_timer signal_timer;
  asio::steady_timer sleep_timer;
  bool stopping = false;
  explicit RepaintControl(asio::io_context& io) : signal_timer(io), sleep_timer(io) {}
};

asio::awaitable<void> repaint_task(std::shared_ptr<ModbusSharedState> shared, RepaintNotifier notifier,
                                   std::shared_ptr<RepaintControl> ctl) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    while (!shared->change.take()) {
      ctl->signal_timer.expires_at(std::chrono::steady_clock::time_point::max());
      co_await ctl->signal_timer.async_wait(as_tuple(asio::use_awaitable));
      if (ctl->stopping) co_return;
    }
    if (notifier) notifier();
    ctl->sleep_timer.expires_after(std::chrono::milliseconds(16));
    co_await ctl->sleep_timer.async_wait(as_tuple(asio::use_awaitable));
    if (ctl->stopping) co_return;
  }
}

asio::awaitable<void> engine_main(asio::io_context& io, std::shared_ptr<CommandQueue> queue,
                                  std::filesystem::path maps_folder, EngineSshSettings ssh,
                                  std::shared_ptr<ModbusSharedState> shared, RepaintNotifier notifier) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto repaint = std::make_shared<RepaintControl>(io);
  shared->change.set_waker([&io, repaint] {
    if (io.get_executor().running_in_this_thread())
      repaint->signal_timer.cancel();
    else
      asio::post(io, [repaint] { repaint->signal_timer.cancel(); });
  });
  asio::co_spawn(io, repaint_task(shared, std::move(notifier), repaint), asio::detached);
  {
    ModbusEngine engine{io, std::move(maps_folder), {}, {}, shared, std::move(ssh), true};
    asio::steady_timer wake(io);
    for (;;) {
      std::optional<ModbusEngineCommand> command;
      {
        std::lock_guard lock(queue->mutex);
        if (!queue->queue.empty()) {
          command = std::move(queue->queue.front());
          queue->queue.pop_front();
        }
      }
      if (!command) {
        wake.expires_at(std::chrono::steady_clock::time_point::max());
        queue->waiter = &wake;
        co_await wake.async_wait(as_tuple(asio::use_awaitable));
        queue->waiter = nullptr;
        continue;
      }
      if (std::holds_alternative<cmd::Shutdown>(*command)) break;
      dispatch_command(engine, *command);
    }
    for (auto& s : engine.slots) stop_slot(s);
    close_recording(engine);
    {
      std::lock_guard lock(queue->mutex);
      queue->closed = true;
      queue->queue.clear();
      queue->io = nullptr;
    }
  }
  shared->change.set_waker(nullptr);
  repaint->stopping = true;
  repaint->signal_timer.cancel();
  repaint->sleep_timer.cancel();
}

}  // namespace

ModbusEngineHandle::ModbusEngineHandle(std::shared_ptr<CommandQueue> queue, std::thread thread)
    : queue_(std::move(queue)), thread_(std::move(thread)) {}

ModbusEngineHandle::ModbusEngineHandle(ModbusEngineHandle&& o) noexcept
    : queue_(std::move(o.queue_)), thread_(std::move(o.thread_)) {}

ModbusEngineHandle& ModbusEngineHandle::operator=(ModbusEngineHandle&& o) noexcept {
  if (this != &o) {
    stop();
    queue_ = std::move(o.queue_);
    thread_ = std::move(o.thread_);
  }
  return *this;
}

ModbusEngineHandle::~ModbusEngineHandle() { stop(); }

void ModbusEngineHandle::send(ModbusEngineCommand command) {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  if (queue_->closed || !queue_->io) return;
  queue_->queue.push_back(std::move(command));
  auto q = queue_;
  asio::post(*queue_->io, [q] {
    if (q->waiter) q->waiter->cancel();
  });
}

void ModbusEngineHandle::stop() {
  if (thread_.joinable()) {
    send(cmd::Shutdown{});
    thread_.join();
  }
  queue_.reset();
}

std::expected<StartedEngine, std::error_code> start_engine(std::filesystem::path maps_folder, EngineSshSettings ssh,
                                                           RepaintNotifier repaint) {
  auto queue = std::make_shared<CommandQueue>();
  auto shared = std::make_shared<ModbusSharedState>();
  (void)now_us();  // fixes the shared epoch
  auto io = std::make_shared<asio::io_context>(1);
  queue->io = io.get();
  auto thread = korv::spawn_thread(
      "mb-engine", [io, queue, maps_folder = std::move(maps_folder), ssh = std::move(ssh), shared,
                    repaint = std::move(repaint)]() mutable {
        asio::co_spawn(*io, engine_main(*io, queue, std::move(maps_folder), std::move(ssh), shared, std::move(repaint)),
                       [io](std::exception_ptr) { io->stop(); });
        io->run();
        {
          std::lock_guard lock(queue->mutex);
          queue->closed = true;
          queue->io = nullptr;
        }
      });
  if (!thread) {
    std::lock_guard lock(queue->mutex);
    queue->io = nullptr;
    return std::unexpected(thread.error());
  }
  return StartedEngine{ModbusEngineHandle(queue, std::move(*thread)), shared};
}

}  // namespace mb::engine
