// The connection task: connecting and reconnecting, the scheduling pass, the poll cycle,
// writes, ad-hoc requests and read-back.
#include <algorithm>
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>

#include "mb/engine/requests.hpp"
#include "mb/value.hpp"
#include "mb/write.hpp"
#include "task.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;

// ---- checks of writes and requests -------------------------------------------------------

namespace {
// Several devices may share a unit; callers get the first in list order, or null for an unknown
// unit. The pointer leads into `polls`, so it must not be held over a change to that list.
const DevicePoll* first_poll_of(const std::vector<DevicePoll>& polls, std::uint8_t unit) {
  for (auto& p : polls)
    if (p.unit == unit) return &p;
  return nullptr;
}
}  // namespace

// Turns a register index and its words into one request, or refuses. The refusal carries the
// register's address for the write log, or 0 while the register itself is still unknown. The tests
// go from lookup to policy to kind to word count, so the first one that fails decides the text.
std::expected<CheckedWrite, Refusal> check_write_register(const std::vector<DevicePoll>& polls,
                                                          const RequestPolicy& policy, std::uint8_t unit,
                                                          std::uint64_t index,
                                                          const std::vector<std::uint16_t>& values) {
  const DevicePoll* p = first_poll_of(polls, unit);
  // The terms must stay in this order: the map pointer is read only after `p` is known to be
  // non-null, and `registers[index]` below relies on the range test.
  if (!p || !p->map || index >= p->map->registers.size())
    return std::unexpected(Refusal{fmt::format("unit {} has no register #{} (is its map loaded?)", unit, index), 0});
  const MapRegister& reg = p->map->registers[index];
  if (policy.read_only) return std::unexpected(Refusal{"read-only connection: writes are refused", reg.address});
  if (!reg.writable || reg.kind == RegisterKind::Discrete || reg.kind == RegisterKind::Input)
    return std::unexpected(Refusal{reg.name + " is not writable", reg.address});
  // A write to unit 0 reaches every device on the line: only with broadcast allowed.
  if (unit == 0 && !policy.allow_broadcast)
    return std::unexpected(Refusal{"unit 0 is broadcast: allow it in the connection first", reg.address});
  // A coil looks at the first value alone: nonzero is on, zero or an empty list is off. It leaves
  // before the word-count test, so extra values are not refused here.
  if (reg.kind == RegisterKind::Coil)
    return CheckedWrite{ModbusRequest::write_single_coil(reg.address, !values.empty() && values[0] != 0), reg.address};
  // The word count has to match the type exactly. A two-word register given one value is refused,
  // as a partial write would leave half of the old value in place. One word becomes a
  // single-register write, more become one multi-register request.
  std::uint16_t words = reg.type.register_count();
  if (values.size() != words)
    return std::unexpected(
        Refusal{fmt::format("{} takes {} words, got {}", reg.name, words, values.size()), reg.address});
  if (words == 1) return CheckedWrite{ModbusRequest::write_single_register(reg.address, values[0]), reg.address};
  auto req = write_registers_request(reg.address, values);
  if (!req) return std::unexpected(Refusal{req.error().text(), reg.address});
  return CheckedWrite{*req, reg.address};
}

// Checks the unit, then the quantity, then the address range, so that the cast and the request
// built at the end work on numbers already known to fit.
std::expected<ModbusRequest, std::string> check_read_request(std::uint8_t unit, const AdHocRead& read) {
  if (unit == 0) return std::unexpected(std::string("unit 0 is the broadcast address: nothing answers a read"));
  bool bits = read.kind == static_cast<std::uint8_t>(RegisterKind::Coil) ||
              read.kind == static_cast<std::uint8_t>(RegisterKind::Discrete);
  // The Modbus limits for one read: 2000 bits or 125 registers, either of which comes to 250 data
  // bytes in the reply.
  std::uint16_t max = bits ? 2000 : 125;
  if (read.count < 1 || read.count > max) return std::unexpected(RequestError::quantity_error(max, read.count).text());
  // The sum is taken in 32 bits because it can pass 65535. Start 65535 with count 1 gives 65536
  // and is the last register; count 2 gives 65537 and is refused.
  if (static_cast<std::uint32_t>(read.start) + read.count > 65536)
    return std::unexpected(RequestError::address_overflow(read.start, read.count).text());
  // Holding registers are the starting choice, and the default branch keeps it, so a kind other
  // than the three named cases reads holding registers.
  RequestKind k = RequestKind::ReadHoldingRegisters;
  switch (static_cast<RegisterKind>(read.kind)) {
    case RegisterKind::Coil: k = RequestKind::ReadCoils; break;
    case RegisterKind::Discrete: k = RequestKind::ReadDiscreteInputs; break;
    case RegisterKind::Input: k = RequestKind::ReadInputRegisters; break;
    default: break;
  }
  return ModbusRequest::read(k, read.start, read.count);
}

// Checks the shape of the request before the policy: on a read-only connection an oversized write
// reports its size, and a well-formed one reports the read-only refusal. No map is consulted, so
// the address need not belong to a known register.
std::expected<ModbusRequest, std::string> check_write_request(const RequestPolicy& policy, std::uint8_t unit,
                                                              const AdHocWrite& w) {
  if (w.kind == static_cast<std::uint8_t>(RegisterKind::Discrete))
    return std::unexpected(std::string("Discrete input cannot be written"));
  if (w.kind == static_cast<std::uint8_t>(RegisterKind::Input))
    return std::unexpected(std::string("Input register cannot be written"));
  if (w.values.empty()) return std::unexpected(std::string("nothing to write"));
  ModbusRequest req;
  std::size_t n = w.values.size();
  if (w.kind == static_cast<std::uint8_t>(RegisterKind::Coil)) {
    // 1968 coils are the most in one write, packed into 246 bytes; the register branch below stops
    // at 123, which is 246 bytes as well. `n` is at least 1 here because an empty list was refused
    // above.
    if (n >= 1969) return std::unexpected(RequestError::quantity_error(1968, n).text());
    // `n` is a size_t, so the sum cannot wrap at 16 bits: address 65530 with 6 coils gives 65536
    // and passes, with 7 it is refused.
    if (w.address + n > 65536) return std::unexpected(RequestError::address_overflow(w.address, n).text());
    if (n == 1)
      req = ModbusRequest::write_single_coil(w.address, w.values[0] != 0);
    else {
      std::vector<bool> on;
      for (auto v : w.values) on.push_back(v != 0);
      req = ModbusRequest::write_multiple_coils(w.address, std::move(on));
    }
  } else {
    if (n >= 124) return std::unexpected(RequestError::quantity_error(123, n).text());
    if (w.address + n > 65536) return std::unexpected(RequestError::address_overflow(w.address, n).text());
    req = n == 1 ? ModbusRequest::write_single_register(w.address, w.values[0])
                 : ModbusRequest::write_multiple_registers(w.address, w.values);
  }
  if (policy.read_only) return std::unexpected(std::string("read-only connection: writes are refused"));
  if (unit == 0 && !policy.allow_broadcast)
    return std::unexpected(std::string("unit 0 is broadcast: allow it in the connection first"));
  return req;
}

// All or nothing: either there is one request for each block, in block order, or one text for each
// block, also in block order. The message handler indexes both lists by block number, so their
// lengths must equal `blocks.size()`.
std::expected<std::vector<ModbusRequest>, std::vector<std::string>> check_block_writes(
    const std::vector<DevicePoll>& polls, const RequestPolicy& policy, const std::vector<BlockWrite>& blocks) {
  if (policy.read_only)
    return std::unexpected(std::vector<std::string>(blocks.size(), "read-only connection: writes are refused"));
  std::vector<std::vector<std::string>> problems(blocks.size());
  bool any = false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A broadcast block has no device of its own, so it is checked against the map of the first
    // device in the list. With no device or no map loaded, the check runs against the empty
    // register list.
    const DevicePoll* p = blocks[i].unit == 0 ? (polls.empty() ? nullptr : &polls[0]) : first_poll_of(polls, blocks[i].unit);
    static const std::vector<MapRegister> none;
    const auto& regs = p && p->map ? p->map->registers : none;
    auto checks = preview_write_blocks({WriteBlock{blocks[i].unit, blocks[i].start, blocks[i].values}}, regs,
                                       policy.allow_broadcast);
    for (auto& c : checks)
      for (auto& e : c.errors) problems[i].push_back(e.text());
    if (!problems[i].empty()) any = true;
  }
  // One bad block holds back the whole set, and the good ones still need a text to keep the list
  // aligned. If the second of three blocks has errors A and B, the result is "not sent: another
  // block failed validation", "A; B", and the first text again.
  if (any) {
    std::vector<std::string> texts;
    for (auto& p : problems) {
      if (p.empty()) {
        texts.push_back("not sent: another block failed validation");
        continue;
      }
      std::string joined;
      for (std::size_t k = 0; k < p.size(); ++k) joined += (k ? "; " : "") + p[k];
      texts.push_back(joined);
    }
    return std::unexpected(texts);
  }
  std::vector<ModbusRequest> out;
  for (auto& b : blocks) {
    auto r = write_registers_request(b.start, b.values);
    // A block that cannot be turned into a request fails the set too, with the same text repeated
    // for each block.
    if (!r) return std::unexpected(std::vector<std::string>(blocks.size(), r.error().text()));
    out.push_back(*r);
  }
  return out;
}

// ---- logs and status ----------------------------------------------------------------------

namespace {

// Appends one entry and drops the oldest once the log is at capacity, so the log stays bounded. A
// write of several blocks calls this once for each block under the same request id. If the
// connection has left the model, nothing is logged.
void log_write(ConnectionTask& task, std::uint8_t unit, std::uint16_t address, std::vector<std::uint16_t> values,
               std::uint64_t request_id, WriteResult result) {
  auto t = now_us();
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
    if (!c) return;
    if (c->write_log.size() >= write_log_capacity) c->write_log.pop_front();
    c->write_log.push_back(WriteLogEntry{std::move(values), std::move(result), request_id, t, address, unit});
  });
}

// The read counterpart of `log_write`. The entry is made when the request is accepted or refused;
// for an accepted one `set_read_result` later fills in the outcome by request id.
void log_read(ConnectionTask& task, std::uint8_t unit, std::uint8_t kind, std::uint16_t start, std::uint16_t count,
              std::uint64_t request_id, ReadResult result) {
  auto t = now_us();
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
    if (!c) return;
    if (c->read_log.size() >= read_log_capacity) c->read_log.pop_front();
    c->read_log.push_back(ReadLogEntry{std::move(result), request_id, t, start, count, kind, unit});
  });
}

// Replaces the pending result of the first entry with this id. The time is moved to the moment of
// the result as well, whereas a write entry keeps the time at which it was logged.
void set_read_result(ConnectionTask& task, std::uint64_t request_id, ReadResult result) {
  auto t = now_us();
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
    if (!c) return;
    for (auto& e : c->read_log)
      if (e.request_id == request_id) {
        e.result = std::move(result);
        e.time_us = t;
        return;
      }
  });
}

// `index` counts among the entries that share the request id, in log order. For three blocks
// logged under id 7, index 2 passes over two entries with id 7 and sets the third; entries of
// other requests in between are not counted. Single writes use index 0.
void set_write_result(ConnectionTask& task, std::uint64_t request_id, std::size_t index, WriteResult result) {
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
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

// Counts one more error and keeps its text. Without a status the device's shown state stays as it
// was, which the poll cycle uses for CRC mismatches and failed exchanges; exceptions and missing
// replies pass one.
void set_device_status(ConnectionTask& task, std::size_t device, std::optional<DeviceStatus> status,
                       std::string text) {
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
    if (!c || device >= c->devices.size()) return;
    auto& d = c->devices[device];
    ++d.error_count;
    d.last_error = std::move(text);
    if (status) d.status = *status;
  });
}

// A configured timeout of 0 becomes 1 ms, so an exchange is not started with a zero wait.
std::uint32_t timeout_of(const ConnectionTask& task) { return task.profile.timeout_ms == 0 ? 1 : task.profile.timeout_ms; }

RequestPolicy policy_of(const ConnectionTask& task) {
  return RequestPolicy{task.profile.read_only, task.profile.allow_broadcast};
}

// The reply's words into a reused list: register values as they are, bits one word each.
void words_into(const std::optional<ModbusReply>& reply, std::vector<std::uint16_t>& out) {
  // Cleared before the test, so a missing reply or one without values leaves an empty list and not
  // the words of the previous poll. Clearing keeps the capacity for the next round.
  out.clear();
  if (!reply) return;
  if (auto* r = std::get_if<ReplyRegisters>(&*reply))
    out.assign(r->values.begin(), r->values.end());
  else if (auto* b = std::get_if<ReplyBits>(&*reply))
    for (bool x : b->values) out.push_back(x ? 1 : 0);
}

std::vector<std::uint16_t> words_of(const std::optional<ModbusReply>& reply) {
  std::vector<std::uint16_t> w;
  words_into(reply, w);
  return w;
}

// Separates read data from a missing reply and from replies of another type. Needed before
// `words_of`, which would turn those into an empty list without saying so.
bool carries_values(const std::optional<ModbusReply>& reply) {
  return reply && (std::holds_alternative<ReplyRegisters>(*reply) || std::holds_alternative<ReplyBits>(*reply));
}

}  // namespace

void publish_status(ConnectionTask& task, ConnectionStatus status) {
  task.shared->publish([&](SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, task.id)) c->status = std::move(status);
  });
}

// Empties the job queue and gives the log entries of those jobs a final result; otherwise they
// would stay pending for good. A running scan ends here too.
void fail_pending_jobs(ConnectionTask& task, const std::string& text) {
  while (!task.jobs.empty()) {
    auto job = std::move(task.jobs.front());
    task.jobs.pop_front();
    std::visit(
        [&](auto& j) {
          using J = std::decay_t<decltype(j)>;
          // A block job has one log entry for each block, so each index gets the text.
          // `JobPollNow` matches no branch: it has no log entry and is simply dropped.
          if constexpr (std::is_same_v<J, JobWriteBlocks>) {
            for (std::size_t i = 0; i < j.blocks.size(); ++i) set_write_result(task, j.request_id, i, WriteResult::failed(text));
          } else if constexpr (std::is_same_v<J, JobRead>) {
            set_read_result(task, j.request_id, ReadResult::failed(text));
          } else if constexpr (std::is_same_v<J, JobWriteRegister> || std::is_same_v<J, JobWrite>) {
            set_write_result(task, j.request_id, 0, WriteResult::failed(text));
          }
        },
        job);
  }
  if (task.scan.mode != ScanParams::None) {
    task.scan.mode = ScanParams::None;
    publish_scan_end(task);
  }
}

// Drops the link and sets the time of the next attempt from the number of failures so far.
// `want_connected` and the queued jobs are left alone: a job still in the queue makes the main
// loop reconnect without waiting for `reconnect_at`.
void link_lost(ConnectionTask& task, const std::string& error) {
  task.link.reset();
  ++task.attempts;
  auto now = now_us();
  task.reconnect_at = now + reconnect_delay_us(task.attempts);
  // The failing run keeps the time of its first failure until the next Connected.
  std::uint64_t at = now;
  task.shared->read([&](const SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, task.id))
      if (c->status.kind == ConnectionStatus::Kind::Failed) at = c->status.at_us;
    return 0;
  });
  publish_status(task, ConnectionStatus::failed("connection lost: " + error, std::nullopt, at));
}

// ---- messages -----------------------------------------------------------------------------

void handle_connection_message(ConnectionTask& task, ConnectionMessage message) {
  auto now = now_us();
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::Connect>) {
          // A connect by hand skips any reconnect delay. Clearing `retry_on_failure` makes it a
          // single try: if it fails, `connection_attempt` clears `want_connected` and the task
          // goes back to waiting.
          task.want_connected = true;
          task.connect_now = true;
          task.retry_on_failure = false;
          task.reconnect_at.reset();
        } else if constexpr (std::is_same_v<M, msg::Disconnect>) {
          // `want_connected` goes first, since it is what keeps the main loop from dialling again.
          // The scan is ended before the jobs are failed, so `fail_pending_jobs` finds no scan and
          // its end is published once. The polling switch is untouched, so a later connect resumes
          // polling.
          task.want_connected = false;
          task.link.reset();
          if (task.scan.mode != ScanParams::None) {
            task.scan.mode = ScanParams::None;
            publish_scan_end(task);
          }
          fail_pending_jobs(task, "disconnected");
          publish_status(task, ConnectionStatus::disconnected());
        } else if constexpr (std::is_same_v<M, msg::SetPolling>) {
          task.polling = m.on;
          // Switching polling on makes devices due at once, except those that are not answering:
          // they keep their back-off time. The minimum leaves an overdue device overdue.
          if (m.on)
            for (auto& p : task.polls)
              if (p.no_reply_count == 0) p.next_due_us = std::min(p.next_due_us, now);
          task.shared->publish([&](SharedModel& s) {
            if (auto* c = find_connection_state(s.connections, task.id)) c->polling = m.on;
          });
        } else if constexpr (std::is_same_v<M, msg::SetDeviceEnabled>) {
          // Both directions clear the missed replies and make the device due now, so enabling it
          // again polls it without the old back-off. While disabled, the main loop skips it
          // whatever its due time.
          for (auto& p : task.polls)
            if (p.unit == m.unit) {
              p.enabled = m.enabled;
              p.next_due_us = now;
              p.no_reply_count = 0;
            }
          // Without this the timeline would go on holding the bus time of the last cycle of a unit
          // that is no longer polled.
          if (!m.enabled) task.timeline.remove_cycle_time(m.unit);
          task.shared->publish([&](SharedModel& s) {
            if (auto* c = find_connection_state(s.connections, task.id))
              for (auto& d : c->devices)
                if (d.unit == m.unit) {
                  d.enabled = m.enabled;
                  d.status.kind = m.enabled ? DeviceStatus::Idle : DeviceStatus::Disabled;
                }
          });
        } else if constexpr (std::is_same_v<M, msg::SetDeviceInterval>) {
          // Polling has a floor of 10 ms: a request for 3 ms gives 10,000 µs.
          std::uint32_t ms = std::max<std::uint32_t>(m.interval_ms, 10);
          for (auto& p : task.polls)
            if (p.unit == m.unit) {
              p.interval_us = static_cast<std::uint64_t>(ms) * 1000;
              // A shorter interval takes effect at once and a longer one does not postpone a poll
              // already planned. Due in 60 s with a new interval of 1 s becomes due in 1 s; due in
              // 1 s with a new interval of 60 s stays at 1 s.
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
        } else if constexpr (std::is_same_v<M, msg::PollNow>) {
          // Queues one cycle for the first device of the unit, whether or not it is enabled or
          // due. Asking for it also asks for a connection, as the write and read requests below
          // do.
          for (std::size_t i = 0; i < task.polls.size(); ++i)
            if (task.polls[i].unit == m.unit) {
              task.jobs.push_back(JobPollNow{i});
              task.want_connected = true;
              break;
            }
        } else if constexpr (std::is_same_v<M, msg::WriteRegister>) {
          // The check runs on arrival, so a refused write is logged as failed straight away,
          // queues no job and does not open a connection.
          auto checked = check_write_register(task.polls, policy_of(task), m.unit, m.register_index, m.values);
          if (!checked) {
            log_write(task, m.unit, checked.error().address, m.values, m.request_id,
                      WriteResult::failed(checked.error().text));
            return;
          }
          // The pending entry must exist before the job can run, because `set_write_result` looks
          // it up by request id and does nothing when it is absent.
          log_write(task, m.unit, checked->address, m.values, m.request_id, WriteResult::pending());
          task.want_connected = true;
          task.jobs.push_back(JobWriteRegister{m.unit, m.register_index, m.request_id, checked->request});
        } else if constexpr (std::is_same_v<M, msg::WriteBlocks>) {
          auto checked = check_block_writes(task.polls, policy_of(task), m.blocks);
          if (!checked) {
            for (std::size_t i = 0; i < m.blocks.size(); ++i)
              log_write(task, m.blocks[i].unit, m.blocks[i].start, m.blocks[i].values, m.request_id,
                        WriteResult::failed(checked.error()[i]));
            return;
          }
          JobWriteBlocks job{m.request_id, {}};
          // Entries are logged in the same order as the job's blocks. `run_job` reports results by
          // block number, and `set_write_result` counts log entries to find the matching one.
          for (std::size_t i = 0; i < m.blocks.size(); ++i) {
            log_write(task, m.blocks[i].unit, m.blocks[i].start, m.blocks[i].values, m.request_id,
                      WriteResult::pending());
            job.blocks.emplace_back(m.blocks[i].unit, (*checked)[i]);
          }
          task.want_connected = true;
          task.jobs.push_back(std::move(job));
        } else if constexpr (std::is_same_v<M, msg::Request>) {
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
            auto& wr = std::get<AdHocWrite>(m.request);
            auto checked = check_write_request(policy_of(task), m.unit, wr);
            if (!checked) {
              log_write(task, m.unit, wr.address, wr.values, m.request_id, WriteResult::failed(checked.error()));
              return;
            }
            log_write(task, m.unit, wr.address, wr.values, m.request_id, WriteResult::pending());
            task.want_connected = true;
            task.jobs.push_back(JobWrite{m.unit, m.request_id, *checked});
          }
        } else if constexpr (std::is_same_v<M, msg::StartScan>) {
          start_scan(task, m.params);
        } else if constexpr (std::is_same_v<M, msg::CancelScan>) {
          cancel_scan(task);
        } else if constexpr (std::is_same_v<M, msg::MapReloaded>) {
          // `profile.devices` and `polls` run in parallel by index; the loop stops at the shorter.
          // Several devices may use the same map file, and each gets a new plan and is due now. A
          // cycle in progress can therefore find its plan replaced, which `poll_device` checks for
          // after its suspensions.
          for (std::size_t i = 0; i < task.profile.devices.size() && i < task.polls.size(); ++i)
            if (task.profile.devices[i].map_file == m.map_file) {
              build_poll_plan(task.polls[i], m.map, task.profile.max_per_read);
              task.polls[i].next_due_us = now;
            }
        } else if constexpr (std::is_same_v<M, msg::Stop>) {
          // Only a flag: the messages behind it in the queue are still handled, and the task ends
          // when the main loop or the poll cycle tests it.
          task.stop = true;
        }
      },
      message);
}

void drain_messages(ConnectionTask& task) {
  // Each message leaves the queue before it is handled, so the queue is consistent whatever the
  // handler does. Messages take effect in the order they arrived.
  while (!task.messages->queue.empty()) {
    auto m = std::move(task.messages->queue.front());
    task.messages->queue.pop_front();
    handle_connection_message(task, std::move(m));
  }
}

// ---- jobs ---------------------------------------------------------------------------------

namespace {

// Sends the write, then optionally reads the same range back. The write goes out through
// `exchange` directly, while polls and ad-hoc reads go through `exchange_with_retries`. `reg`
// names the device and register whose shown reading the read-back should update; without it the
// words go into the result alone.
asio::awaitable<WriteResult> write_transaction(ConnectionTask& task, std::uint8_t unit, const ModbusRequest& request,
                                               std::optional<std::pair<std::size_t, std::uint64_t>> reg) {
  bool broadcast = unit == 0;
  auto r = co_await exchange(task, request, unit, ExchangePurpose::Write, timeout_of(task), broadcast);
  if (!r) co_return WriteResult::failed("connection lost");
  // Nobody answers a broadcast, so there is no latency to report and nothing to read back: success
  // here means that the request was sent.
  if (broadcast) co_return WriteResult::ok(0, std::nullopt);
  auto latency = clamp_latency(r->done_us - r->sent_us);
  if (r->outcome.kind != ExchangeOutcome::Kind::Ok)
    co_return WriteResult::failed(outcome_text(r->outcome, task.profile.timeout_ms));
  if (!task.profile.readback) co_return WriteResult::ok(latency, std::nullopt);
  // The read-back covers exactly what was written: one item for a single write, else the request's
  // count. The write limits of 1968 coils and 123 registers lie below the read limits of 2000 and
  // 125, so one read is enough.
  bool coil = request.kind == RequestKind::WriteSingleCoil || request.kind == RequestKind::WriteMultipleCoils;
  bool single = request.kind == RequestKind::WriteSingleCoil || request.kind == RequestKind::WriteSingleRegister;
  auto back = ModbusRequest::read(coil ? RequestKind::ReadCoils : RequestKind::ReadHoldingRegisters, request.address,
                                  static_cast<std::uint16_t>(single ? 1 : request.count()));
  auto rb = co_await exchange(task, back, unit, ExchangePurpose::ReadBack, timeout_of(task), false);
  // The device has already confirmed the write, so a failed read-back does not turn it into a
  // failure; the result merely carries no words.
  if (!rb || rb->outcome.kind != ExchangeOutcome::Kind::Ok || !carries_values(rb->reply))
    co_return WriteResult::ok(latency, std::nullopt);
  auto words = words_of(rb->reply);
  if (reg) {
    auto [device, index] = *reg;
    Reading reading;
    // A reading takes at most 16 words, so the copy is cut there; the write result below still
    // gets the full list.
    reading.count = static_cast<std::uint8_t>(std::min<std::size_t>(words.size(), 16));
    std::copy_n(words.begin(), reading.count, reading.words.begin());
    reading.time_us = now_us();
    // Puts the confirmed value on show without waiting for the next poll. Device and index are
    // checked against the model as it is now, since two exchanges have passed since they were
    // chosen.
    task.shared->publish([&](SharedModel& m) {
      auto* c = find_connection_state(m.connections, task.id);
      if (!c || device >= c->devices.size()) return;
      auto& d = c->devices[device];
      if (index < d.readings.size()) d.readings[index] = reading;
    });
  }
  co_return WriteResult::ok(latency, std::move(words));
}

// Gives an index where `first_poll_of` gives a pointer: the index can be kept across a suspension
// and checked again, and it also selects the device in the shared model.
std::optional<std::size_t> first_device_of(const ConnectionTask& task, std::uint8_t unit) {
  for (std::size_t i = 0; i < task.polls.size(); ++i)
    if (task.polls[i].unit == unit) return i;
  return std::nullopt;
}

// Declared early because the two coroutines call each other: `run_job` polls for a `JobPollNow`,
// and a poll cycle runs waiting jobs between its blocks.
asio::awaitable<void> poll_device(ConnectionTask& task, std::size_t device, ExchangePurpose purpose);

// The job is taken by value so that it lives in the coroutine's frame: the pointers into it stay
// valid across the waits, after the queue entry is gone.
asio::awaitable<void> run_job(ConnectionTask& task, ConnectionJob job) {
  if (auto* j = std::get_if<JobPollNow>(&job)) {
    if (j->device < task.polls.size()) co_await poll_device(task, j->device, ExchangePurpose::Requested);
  } else if (auto* j = std::get_if<JobWriteRegister>(&job)) {
    std::optional<std::pair<std::size_t, std::uint64_t>> reg;
    if (auto d = first_device_of(task, j->unit)) reg = std::pair(*d, j->register_index);
    auto r = co_await write_transaction(task, j->unit, j->request, reg);
    set_write_result(task, j->request_id, 0, std::move(r));
  } else if (auto* j = std::get_if<JobWrite>(&job)) {
    auto r = co_await write_transaction(task, j->unit, j->request, std::nullopt);
    set_write_result(task, j->request_id, 0, std::move(r));
  } else if (auto* j = std::get_if<JobWriteBlocks>(&job)) {
    bool failed = false;
    for (std::size_t i = 0; i < j->blocks.size(); ++i) {
      // After a failure the remaining blocks are not sent, but each still needs a result. If block
      // 1 of 0, 1 and 2 fails, block 0 keeps its success and block 2 reads "not sent: an earlier
      // block failed".
      if (failed) {
        set_write_result(task, j->request_id, i, WriteResult::failed("not sent: an earlier block failed"));
        continue;
      }
      auto r = co_await write_transaction(task, j->blocks[i].first, j->blocks[i].second, std::nullopt);
      if (r.kind == WriteResult::Kind::Failed) failed = true;
      set_write_result(task, j->request_id, i, std::move(r));
    }
  } else if (auto* j = std::get_if<JobRead>(&job)) {
    // Four outcomes: a lost link, values, a reply that arrived but holds no values, and a failed
    // exchange. The third is reported as a failure with the reply's text, so an empty list is not
    // taken for data.
    auto r = co_await exchange_with_retries(task, j->request, j->unit, ExchangePurpose::Requested);
    if (!r)
      set_read_result(task, j->request_id, ReadResult::failed("connection lost"));
    else if (r->outcome.kind == ExchangeOutcome::Kind::Ok && carries_values(r->reply))
      set_read_result(task, j->request_id, ReadResult::ok(words_of(r->reply), clamp_latency(r->done_us - r->sent_us)));
    else if (r->outcome.kind == ExchangeOutcome::Kind::Ok)
      set_read_result(task, j->request_id, ReadResult::failed("unexpected reply " + reply_debug(r->reply)));
    else
      set_read_result(task, j->request_id, ReadResult::failed(outcome_text(r->outcome, task.profile.timeout_ms)));
  }
}

// ---- the poll cycle -----------------------------------------------------------------------

// A good reply of block b: latency figures, block words, decoded registers, readings rows, and
// one publication. A plain function, not part of the coroutine, so that its per-register loop
// is compiled like any loop.
void take_good_reply(ConnectionTask& task, std::size_t device, std::size_t b, const ExchangeResult& reply) {
  DevicePoll& p = task.polls[device];
  const ExchangeResult* r = &reply;
  auto figures = add_latency(p, clamp_latency(r->done_us - r->sent_us));
  // The words are kept by block and not just decoded, because a register can begin in one block
  // and end in the next.
  words_into(r->reply, p.block_words[b]);
  // Asked once for the whole block. It decides whether value texts and rows are made at all, which
  // spares that formatting in the usual case.
  const bool recording = task.recording->records(task.id);
  auto& results = task.poll_results;
  results.clear();
  std::vector<std::tuple<std::uint64_t, std::string, std::vector<std::uint16_t>, std::string, std::string>> rows;
  if (p.map) {
    const std::uint64_t at = now_us();
    const auto& regs = p.map->registers;
    const auto& here = p.block_words[b];
    for (const auto& d : p.plan[b].decodes) {
      // Skips a plan entry whose index lies past the end of the map's register list.
      if (d.register_index >= regs.size()) continue;
      const MapRegister& reg = regs[d.register_index];
      const std::size_t want = std::min<std::size_t>(d.words, 16);
      PollResult res{d.register_index, {}, std::nullopt};
      std::size_t count = 0;
      if (d.first_block == b && d.offset + want <= here.size()) {
        // The whole register lies in this block: the usual case.
        const std::uint16_t* from = here.data() + d.offset;
        for (; count < want; ++count) res.reading.words[count] = from[count];
      } else {
        // The register is gathered across blocks, starting at its offset and going on at the start
        // of the next one. Four words from offset 123 of a 125-word block take words 123 and 124
        // there, then 0 and 1 of the following block. If the words run out, `count` stays below
        // `want` and the reading says how many it has.
        std::size_t blk = d.first_block, off = d.offset;
        while (count < want && blk < p.block_words.size()) {
          const auto& bw = p.block_words[blk];
          while (off < bw.size() && count < want) res.reading.words[count++] = bw[off++];
          ++blk;
          off = 0;
        }
      }
      res.reading.count = static_cast<std::uint8_t>(count);
      res.reading.time_us = at;
      const std::span<const std::uint16_t> words(res.reading.words.data(), count);
      const bool numeric = d.history.kind != HistoryRule::None;
      // Two ways to the same history number: while recording, the value text is needed for the row
      // anyway and the number is taken from it; otherwise it is computed directly from the words.
      if (recording) {
        auto text = register_value_text(reg, words);
        if (numeric) res.value = history_number(text.value);
        rows.emplace_back(at, reg.name, std::vector<std::uint16_t>(words.begin(), words.end()), text.text, reg.unit);
      } else if (numeric) {
        res.value = history_value(d.history, reg, words);
      }
      results.push_back(res);
    }
  }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counters;
  if (!rows.empty()) {
    // The recorder is checked again under its lock, as the recording may have ended or moved to
    // another connection since the question above. The counters are copied here and the lock is
    // released before the model is published.
    std::lock_guard lock(task.recording->mutex);
    auto& rec = task.recording->recorder;
    if (rec && rec->connection_id == task.id) {
      for (auto& [t, name, words, value, uom] : rows)
        write_reading_row(*rec, ReadingRow{t, p.unit, name, words, value, uom});
      counters = std::pair(rec->readings_rows, rec->frames_written);
    }
  }
  // The whole block goes out in one publication, so a reader does not see half of it. Indexes
  // beyond the model's lists are skipped.
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
    if (!c || device >= c->devices.size()) return;
    auto& d = c->devices[device];
    const std::size_t slots = d.readings.size(), rings = d.history.size();
    for (const auto& res : results) {
      if (res.index >= slots) continue;
      d.readings[res.index] = res.reading;
      if (res.value && res.index < rings) d.history[res.index].push_back(*res.value);
    }
    // Counts good blocks, not cycles: a plan of three blocks that all succeed adds three.
    ++d.ok_count;
    d.last_latency_us = figures.last;
    d.average_latency_us = figures.average;
    d.p95_latency_us = figures.p95;
    if (counters && m.recording && m.recording->connection_id == task.id) {
      m.recording->readings_rows = counters->first;
      m.recording->frames_written = counters->second;
    }
  });
}

// Reads the plan's blocks in order and publishes each good one as it arrives. Between blocks it
// lets messages and waiting jobs in, so a write waits for one block and not for the whole cycle.
// Since much can change during a wait, device and block indexes are tested again after it. An
// early return leaves out the end-of-cycle figures.
asio::awaitable<void> poll_device(ConnectionTask& task, std::size_t device, ExchangePurpose purpose) {
  const std::uint64_t start = now_us();
  std::uint64_t bus_time = 0;
  bool exception_seen = false, other_failure = false;
  std::uint8_t last_code = 0;
  const std::size_t blocks = task.polls[device].plan.size();
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b > 0) {
      drain_messages(task);
      for (std::size_t k = 0; k < task.jobs.size();) {
        // Polls asked for by hand stay in the queue for the main loop; running one here would
        // start a cycle inside this one.
        if (std::holds_alternative<JobPollNow>(task.jobs[k])) {
          ++k;
          continue;
        }
        auto job = std::move(task.jobs[k]);
        task.jobs.erase(task.jobs.begin() + static_cast<long>(k));
        co_await run_job(task, std::move(job));
        // Running a job suspends, and the queue may have changed meanwhile, so the search starts
        // again from the front.
        k = 0;
        if (task.cancelled || !task.link) break;
      }
      // The cycle is given up when the task is ending, the link is gone, a scan has started, or
      // the device or block no longer exists. `next_due_us` is left as it stands.
      if (task.cancelled || task.stop || !task.link || task.scan.mode != ScanParams::None ||
          device >= task.polls.size() || b >= task.polls[device].plan.size())
        co_return;
    }
    DevicePoll& poll = task.polls[device];
    const ReadBlock& block = poll.plan[b];
    // A copy, because the plan it comes from must not be relied on while the exchange is under
    // way. `p` below is fetched afresh for the same reason.
    const ModbusRequest request = block.request;
    auto r = co_await exchange_with_retries(task, request, poll.unit, purpose);
    if (!r || task.cancelled || device >= task.polls.size()) co_return;
    DevicePoll& p = task.polls[device];
    if (b >= p.plan.size()) co_return;
    bus_time += r->done_us - r->sent_us;
    const auto& o = r->outcome;
    // In this switch `continue` moves on to the next block and `co_return` ends the cycle; only
    // `Ok` reaches `take_good_reply`.
    switch (o.kind) {
      case ExchangeOutcome::Kind::Exception: {
        // An exception is still an answer: the device is there and its other blocks may be
        // readable, so the cycle goes on. The flag and the last code decide the status at the end.
        exception_seen = true;
        last_code = o.exception;
        DeviceStatus st{DeviceStatus::Exception, o.exception, 0, 0};
        set_device_status(task, device, st,
                          fmt::format("{}: exception {:02X} ({})", request_short_label(request), o.exception,
                                      exception_name(o.exception)));
        continue;
      }
      case ExchangeOutcome::Kind::NoReply: {
        // A silent device ends the cycle at once, since each further block would cost another
        // timeout on the bus. The next poll follows the back-off for the number of misses in a row
        // instead of the interval, and the status shows both figures.
        ++p.no_reply_count;
        auto now = now_us();
        p.next_due_us = now + poll_backoff_us(p.no_reply_count);
        DeviceStatus st{DeviceStatus::NoReply, 0, p.no_reply_count, p.next_due_us};
        set_device_status(task, device, st, fmt::format("no reply in {} ms", task.profile.timeout_ms));
        co_return;
      }
      case ExchangeOutcome::Kind::CrcMismatch:
        // A damaged reply costs this block alone. The status is not changed here, but the flag
        // keeps the error text from being cleared at the end of the cycle.
        other_failure = true;
        set_device_status(task, device, std::nullopt,
                          fmt::format("{}: CRC mismatch (computed {:04X}, received {:04X})", request_short_label(request),
                                      o.computed, o.received));
        continue;
      case ExchangeOutcome::Kind::Failed:
        other_failure = true;
        set_device_status(task, device, std::nullopt, request_short_label(request) + ": " + o.failure);
        continue;
      case ExchangeOutcome::Kind::Ok: break;
    }
    take_good_reply(task, device, b, *r);
  }
  // End of the cycle.
  if (device >= task.polls.size()) co_return;
  DevicePoll& p = task.polls[device];
  auto now = now_us();
  // Reaching this point means that no block ended without a reply, so the back-off count starts
  // again from zero.
  p.no_reply_count = 0;
  p.next_due_us = due_after_poll(start, p.interval_us, now);
  // The cycle time must be stored before the statistics are computed, so that they include the
  // cycle just finished.
  task.timeline.set_cycle_time(p.unit, bus_time);
  task.stats = compute_bus_stats(task.timeline, now, task.inter_frame_us, task.char_time_us);
  task.stats_at_us = now;
  task.shared->publish([&](SharedModel& m) {
    auto* c = find_connection_state(m.connections, task.id);
    if (!c) return;
    c->stats = task.stats;
    if (device >= c->devices.size()) return;
    auto& d = c->devices[device];
    // One exception marks the cycle even if other blocks were good, with the last code seen. The
    // error text is cleared only by a cycle without exceptions and without other failures.
    d.status.kind = exception_seen ? DeviceStatus::Exception : DeviceStatus::Ok;
    if (exception_seen) d.status.exception = last_code;
    if (!exception_seen && !other_failure) d.last_error.reset();
  });
}

// ---- connecting ---------------------------------------------------------------------------

asio::awaitable<void> connection_attempt(ConnectionTask& task) {
  // Cleared at the start so that one request gives one attempt; left set, it would make the main
  // loop dial again after a failure regardless of the delay.
  task.connect_now = false;
  publish_status(task, ConnectionStatus::connecting());
  // The result starts as an error, so a transport that opens nothing falls through to the failure
  // path with this text.
  std::expected<std::unique_ptr<ByteStream>, TransportError> opened =
      std::unexpected(TransportError{"a simulator connection serves, it does not dial", std::nullopt});
  const auto& tr = task.profile.transport;
  switch (tr.kind) {
    case TransportProfile::Kind::Rtu: opened = open_serial(task.io, tr.path, tr.line); break;
    case TransportProfile::Kind::Tcp:
    case TransportProfile::Kind::RtuOverTcp:
      if (tr.ssh)
        opened = co_await open_tunnel_transport(task, *tr.ssh, tr.host, tr.port);
      else
        opened = co_await open_tcp(task, tr.host, tr.port);
      break;
    case TransportProfile::Kind::Simulator: break;
  }
  // A cancelled task leaves before touching the shared state; a stream that was opened anyway goes
  // away with `opened`.
  if (task.cancelled) co_return;
  auto now = now_us();
  if (opened) {
    Link link;
    link.stream = std::move(*opened);
    link.received.reserve(260);
    link.last_activity_us = now;
    link.setup = task.setup;
    link.next_transaction = 1;
    task.link = std::move(link);
    task.attempts = 0;
    task.reconnect_at.reset();
    // A new link makes the devices due at once, even those in back-off. Their missed-reply counts
    // stay, so a device that is still silent continues with the back-off it had reached.
    for (auto& p : task.polls) p.next_due_us = now;
    // From the first success on, failed attempts are repeated with a delay until a connect by hand
    // clears the flag again.
    task.retry_on_failure = true;
    publish_status(task, ConnectionStatus::connected());
    co_return;
  }
  // With retries on, the next attempt is planned; a failed first try clears `want_connected`
  // instead and the task waits for a message.
  if (task.retry_on_failure) {
    ++task.attempts;
    task.reconnect_at = now + reconnect_delay_us(task.attempts);
  } else {
    task.want_connected = false;
    task.reconnect_at.reset();
  }
  // The queue has to be emptied here: the main loop connects whenever a job is waiting, so leaving
  // jobs in place would dial again without a pause.
  fail_pending_jobs(task, "not connected: " + opened.error().message);
  std::uint64_t at = now;
  task.shared->read([&](const SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, task.id))
      if (c->status.kind == ConnectionStatus::Kind::Failed) at = c->status.at_us;
    return 0;
  });
  publish_status(task, ConnectionStatus::failed(opened.error().message, opened.error().hint, at));
}

// Waits for a message or the deadline.
asio::awaitable<void> wait_for(ConnectionTask& task, std::optional<std::uint64_t> deadline_us) {
  // Returns at once when there is already something to handle, as no wake-up would follow for a
  // message that came before the wait. Without a deadline the timer is set to the far end of time,
  // so in practice only a cancelled timer ends the wait.
  if (!task.messages->queue.empty() || task.messages->senders_gone) co_return;
  if (deadline_us)
    task.wake.expires_at(instant_of(*deadline_us));
  else
    task.wake.expires_at(std::chrono::steady_clock::time_point::max());
  task.messages->waiter = &task.wake;
  // Being cancelled is an ordinary way to wake up, so the error code is returned as a value and
  // ignored, not thrown. The pointer is cleared afterwards because nobody is waiting on the timer
  // any more.
  co_await task.wake.async_wait(as_tuple(asio::use_awaitable));
  task.messages->waiter = nullptr;
}

}  // namespace

// The task's main loop. Taking the shared pointer by value keeps the task alive for as long as the
// coroutine runs. Each pass handles the messages, then does one thing in order of rank (a job, a
// scan step, a due poll) and starts over, so a new message is seen between any two of them.
asio::awaitable<void> run_connection_task(std::shared_ptr<ConnectionTask> holder) {
  ConnectionTask& task = *holder;
  // After a cancellation, later waits do not throw, so the code must test `task.cancelled` itself
  // after its waits.
  co_await asio::this_coro::throw_if_cancelled(false);
  // Runs on every way out of the coroutine, including an exception: marks the receiver as gone and
  // drops what is still queued.
  struct Gone {
    ConnectionTask& t;
    ~Gone() {
      t.messages->receiver_gone = true;
      t.messages->waiter = nullptr;
      t.messages->queue.clear();
    }
  } gone{task};
  for (;;) {
    drain_messages(task);
    // Tested after the queue is drained, so messages sent before the senders went away still take
    // effect.
    if (task.stop || task.cancelled || task.messages->senders_gone) co_return;
    auto now = now_us();
    if (task.link) {
      if (!task.jobs.empty()) {
        auto job = std::move(task.jobs.front());
        task.jobs.pop_front();
        co_await run_job(task, std::move(job));
        continue;
      }
      if (task.scan.mode != ScanParams::None) {
        co_await scan_step(task);
        continue;
      }
      std::optional<std::uint64_t> earliest;
      if (task.polling && !task.polls.empty()) {
        std::size_t n = task.polls.size();
        bool polled = false;
        for (std::size_t k = 0; k < n; ++k) {
          // The search starts after the device polled last, so one that is due again at once
          // cannot shut out the others. With three devices and the cursor at 2 the order is 2, 0,
          // 1. The cursor may equal the list's size; the remainder brings it back to 0.
          std::size_t i = (task.cursor + k) % n;
          auto& p = task.polls[i];
          // Disabled devices and those with an empty plan are passed over and do not affect how
          // long the task sleeps.
          if (!p.enabled || p.plan.empty()) continue;
          if (p.next_due_us <= now) {
            task.cursor = i + 1;
            co_await poll_device(task, i, ExchangePurpose::Poll);
            polled = true;
            break;
          }
          if (!earliest || p.next_due_us < *earliest) earliest = p.next_due_us;
        }
        if (polled) continue;
      }
      // Nothing is due: sleep until the earliest due time or a message. With polling off or no
      // device to poll there is no deadline, and a message is what ends the wait.
      co_await wait_for(task, earliest);
      continue;
    }
    if (!task.want_connected) {
      if (!task.jobs.empty() || task.scan.mode != ScanParams::None) fail_pending_jobs(task, "not connected");
      co_await wait_for(task, std::nullopt);
      continue;
    }
    // Jobs, scans and a connect by hand open the link at once, past any reconnect delay. Polling
    // alone respects it: with `reconnect_at` 5 s ahead, the task sleeps those 5 s unless a message
    // brings other work. With polling off and no work, the link stays down.
    bool connect = !task.jobs.empty() || task.scan.mode != ScanParams::None || task.connect_now ||
                   (task.polling && (!task.reconnect_at || *task.reconnect_at <= now));
    if (connect) {
      co_await connection_attempt(task);
      continue;
    }
    co_await wait_for(task, task.polling ? task.reconnect_at : std::nullopt);
  }
}

// The control and the coroutine each hold the task. Cancellation reaches the coroutine through the
// slot of the control's signal. The coroutine is detached, so nobody receives its result; its end
// shows in `receiver_gone`.
std::shared_ptr<TaskControl> spawn_connection_task(asio::io_context& io, std::shared_ptr<ConnectionTask> task) {
  auto control = std::make_shared<TaskControl>();
  control->task = task;
  task->self = task;
  asio::co_spawn(io, run_connection_task(task), asio::bind_cancellation_slot(control->signal.slot(), asio::detached));
  return control;
}

}  // namespace mb::engine
