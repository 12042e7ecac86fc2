// The messages the engine sends a connection task, each taken by its handler: connecting,
// polling switches, device settings, writes and requests queued as jobs, scans and map reloads.
#include <algorithm>

#include "conn/conn_parts.hpp"

namespace mb::engine {

namespace {

// Nothing is opened here: the handler only sets the flags and times that say a link is wanted now.
void handle(ConnectionTask& task, msg::Connect&) {
  task.want_connected = true;
  task.connect_now = true;
  task.retry_on_failure = false;
  // Drops the retry time that link_lost set, so an earlier delay no longer holds.
  task.reconnect_at.reset();
  // A connect asked for starts a new run of failures.
  task.attempts = 0;
}

// The message can be drained between two blocks of a poll cycle: PollCycle::next then finds no
// link and ends the cycle.
void handle(ConnectionTask& task, msg::Disconnect&) {
  task.want_connected = false;
  task.link.reset();
  if (task.scan.mode != ScanParams::Mode::None) {
    task.scan.mode = ScanParams::Mode::None;
    publish_scan_end(task);
  }
  fail_pending_jobs(task, "disconnected");
  publish_status(task, ConnectionStatus::disconnected());
}

void handle(ConnectionTask& task, msg::SetPolling& m) {
  auto now = now_us();
  task.polling = m.on;
  // A device with failures keeps the later time its backoff gave it. The others come due at once,
  // and min leaves a time already past as it is.
  if (m.on)
    for (auto& p : task.polls)
      if (p.no_reply_count == 0) p.next_due_us = std::min(p.next_due_us, now);
  task.shared->publish([&](SharedModel& s) {
    if (auto* c = find_connection_state(s.connections, task.id)) c->polling = m.on;
  });
}

void handle(ConnectionTask& task, msg::SetDeviceEnabled& m) {
  auto now = now_us();
  for (auto& p : task.polls)
    if (p.unit == m.unit) {
      // Enabling and disabling both clear the failures and the backoff time, so a device switched
      // on again does not wait out its old delay.
      p.enabled = m.enabled;
      p.next_due_us = now;
      p.clear_failures();
    }
  // end_cycle records this figure after a completed cycle; without the removal a disabled device's
  // last one would stay in the timeline.
  if (!m.enabled) task.timeline.remove_cycle_time(m.unit);
  task.shared->publish([&](SharedModel& s) {
    if (auto* c = find_connection_state(s.connections, task.id))
      for (auto& d : c->devices)
        if (d.unit == m.unit) {
          d.enabled = m.enabled;
          d.status.kind = m.enabled ? DeviceStatus::Kind::Idle : DeviceStatus::Kind::Disabled;
        }
  });
}

void handle(ConnectionTask& task, msg::SetDeviceInterval& m) {
  auto now = now_us();
  std::uint32_t ms = std::max<std::uint32_t>(m.interval_ms, 10);
  for (auto& p : task.polls)
    if (p.unit == m.unit) {
      // Widened before the multiplication: 5,000,000 ms is 5,000,000,000 us, which does not fit 32
      // bits.
      p.interval_us = static_cast<std::uint64_t>(ms) * 1000;
      // A shorter interval takes hold at once, a longer one after the next poll: due in 60 s with
      // a new interval of 1 s becomes due in 1 s, while due in 1 s with a new interval of 60 s
      // stays so.
      p.next_due_us = std::min(p.next_due_us, now + p.interval_us);
    }
  task.shared->publish([&](SharedModel& s) {
    auto* c = find_connection_state(s.connections, task.id);
    if (!c) return;
    for (auto& d : c->devices)
      if (d.unit == m.unit) d.interval_ms = m.interval_ms;
    for (auto& d : c->profile.devices)
      if (d.unit == m.unit) {
        d.interval_ms = m.interval_ms;
        break;
      }
  });
}

void handle(ConnectionTask& task, msg::PollNow& m) {
  for (std::size_t i = 0; i < task.polls.size(); ++i)
    if (task.polls[i].unit == m.unit) {
      // The job holds the index into polls, not the unit. PollCycle::next passes over such jobs,
      // so one waits until a running cycle is over. A unit that is not polled queues nothing.
      task.jobs.push_back(JobPollNow{i});
      task.want_connected = true;
      break;
    }
}

// The function code a write of `count` values to the table would go out with.
std::uint8_t write_function(bool coil, std::size_t count) {
  // Needed for refused writes, which have no request to ask for its function. A count of 0 gives
  // the code for several values.
  if (coil) return count == 1 ? 5 : 15;
  return count == 1 ? 6 : 16;
}

bool register_is_coil(const ConnectionTask& task, std::uint8_t unit, std::uint64_t index) {
  // The first entry with the unit decides; with no map, or an index past its end, the answer is
  // false and the write counts as one to registers.
  for (const auto& p : task.polls)
    if (p.unit == unit) return p.map && index < p.map->registers.size() && p.map->registers[index].kind == RegisterKind::Coil;
  return false;
}

void handle(ConnectionTask& task, msg::WriteRegister& m) {
  auto checked = check_write_register(task.polls, policy_of(task), m.unit, m.register_index, m.values);
  if (!checked) {
    const bool coil = register_is_coil(task, m.unit, m.register_index);
    // A refused write is logged as failed and never queued. A coil counts as one value however
    // many words came, giving 5; a register gives 6 for one word and 16 for two.
    log_write(task, m.unit, checked.error().address, m.values, m.request_id,
              WriteResult::failed(checked.error().text), write_function(coil, coil ? 1 : m.values.size()));
    return;
  }
  // Logged before the job is queued, because set_write_result finds the entry by its request id
  // and does nothing when there is none.
  log_write(task, m.unit, checked->address, m.values, m.request_id, WriteResult::pending(), checked->request.function());
  task.want_connected = true;
  task.jobs.push_back(JobWriteRegister{m.unit, m.register_index, m.request_id, checked->request});
}

void handle(ConnectionTask& task, msg::WriteBlocks& m) {
  // All or nothing: one refused block keeps the whole message from being sent, and each block gets
  // its own failed entry.
  auto checked = check_block_writes(task.polls, policy_of(task), m.blocks);
  if (!checked) {
    for (std::size_t i = 0; i < m.blocks.size(); ++i)
      log_write(task, m.blocks[i].unit, m.blocks[i].start, m.blocks[i].values, m.request_id,
                WriteResult::failed(checked.error()[i]), 16);
    return;
  }
  JobWriteBlocks job{m.request_id, {}};
  // The entries share one request id, and set_write_result tells them apart by position, index 1
  // being the second. They must therefore be logged in block order.
  for (std::size_t i = 0; i < m.blocks.size(); ++i) {
    log_write(task, m.blocks[i].unit, m.blocks[i].start, m.blocks[i].values, m.request_id,
              WriteResult::pending(), (*checked)[i].function());
    job.blocks.emplace_back(m.blocks[i].unit, (*checked)[i]);
  }
  task.want_connected = true;
  task.jobs.push_back(std::move(job));
}

void handle(ConnectionTask& task, msg::Request& m) {
  if (auto* rd = std::get_if<AdHocRead>(&m.request)) {
    auto checked = check_read_request(m.unit, *rd);
    if (!checked) {
      log_read(task, m.unit, rd->kind, rd->start, rd->count, m.request_id, ReadResult::failed(checked.error()));
      return;
    }
    log_read(task, m.unit, rd->kind, rd->start, rd->count, m.request_id, ReadResult::pending());
    task.want_connected = true;
    task.jobs.push_back(JobRead{m.unit, m.request_id, *checked});
  } else {
    // std::get throws if the request holds anything but a write here.
    auto& wr = std::get<AdHocWrite>(m.request);
    auto checked = check_write_request(policy_of(task), m.unit, wr);
    if (!checked) {
      log_write(task, m.unit, wr.address, wr.values, m.request_id, WriteResult::failed(checked.error()),
                write_function(wr.kind == RegisterKind::Coil, wr.values.size()));
      return;
    }
    log_write(task, m.unit, wr.address, wr.values, m.request_id, WriteResult::pending(), checked->function());
    task.want_connected = true;
    task.jobs.push_back(JobWrite{m.unit, m.request_id, *checked});
  }
}

void handle(ConnectionTask& task, msg::StartScan& m) {
  // A scan superseded while it waited in the channel never runs.
  if (task.scan_ticket && m.ticket != task.scan_ticket->load()) return;
  task.scan_run_ticket = m.ticket;
  start_scan(task, m.params);
}

void handle(ConnectionTask& task, msg::CancelScan&) {
  cancel_scan(task);
}

void handle(ConnectionTask& task, msg::MapReloaded& m) {
  auto now = now_us();
  // Devices and polls are matched by position. The loop does not stop at the first match, since
  // several devices can use one map file.
  for (std::size_t i = 0; i < task.profile.devices.size() && i < task.polls.size(); ++i)
    if (task.profile.devices[i].map_file == m.map_file) {
      // The plan can change in the middle of a cycle, which is why PollCycle checks its block
      // index against the plan again after draining.
      build_poll_plan(task.polls[i], m.map, task.profile.max_per_read);
      task.polls[i].next_due_us = now;
    }
}

// Sets a flag only. A running cycle sees it between blocks, after the waiting jobs other than
// poll-nows have been handed out.
void handle(ConnectionTask& task, msg::Stop&) {
  task.stop = true;
}

}  // namespace

void handle_connection_message(ConnectionTask& task, ConnectionMessage message) {
  // The overload is chosen by the message's type, so a message type without a handler does not
  // compile.
  std::visit([&](auto& m) { handle(task, m); }, message);
}

// Handlers may change polls, jobs and the link, so a caller must check its indexes and the link
// again afterwards.
void drain_messages(ConnectionTask& task) {
  while (auto m = task.messages->take()) handle_connection_message(task, std::move(*m));
}

}  // namespace mb::engine
