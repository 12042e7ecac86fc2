// The poll cycle: a device's read blocks in turn, each good reply decoded into readings, history
// and recorded rows, and the device's status at the end of the cycle.
#include <algorithm>

#include <fmt/format.h>

#include "conn/conn_parts.hpp"
#include "mb/value.hpp"
#include "mb/value_export.hpp"

namespace mb::engine {

namespace {

// The words of one decoded register into `out`: from this block when the register lies in it
// (the usual case), else gathered from the blocks it spans. The number of words it holds.
std::size_t register_words(const DevicePoll& p, std::size_t b, const BlockDecode& d, Reading& out) {
  const auto& here = p.block_words[b];
  const std::size_t want = std::min<std::size_t>(d.words, 16);
  std::size_t count = 0;
  if (d.first_block == b && d.offset + want <= here.size()) {
    const std::uint16_t* from = here.data() + d.offset;
    for (; count < want; ++count) out.words[count] = from[count];
  } else {
    std::size_t blk = d.first_block, off = d.offset;
    while (count < want && blk < p.block_words.size()) {
      const auto& bw = p.block_words[blk];
      while (off < bw.size() && count < want) out.words[count++] = bw[off++];
      ++blk;
      off = 0;
    }
  }
  out.count = static_cast<std::uint8_t>(count);
  return count;
}

// The readings of n one-word registers from their words. A reading's words past its count
// are zero wherever it is made, so a slot that held one word already needs only its word and
// time. A function of its own, kept out of the caller, so that its loop runs in registers.
[[gnu::noinline]] void take_one_word_readings(std::optional<Reading>* slots, const std::uint16_t* words, std::size_t n,
                                              std::uint64_t at) {
  for (std::size_t k = 0; k < n; ++k) {
    std::optional<Reading>& slot = slots[k];
    if (!slot || slot->count != 1) {
      slot.emplace();
      slot->count = 1;
    }
    slot->words[0] = words[k];
    slot->time_us = at;
  }
}

// The values of m one-word integer registers appended to their rings, each as the rule takes
// it: signed or not, its bytes swapped or not. A ring of a device entry has its room, so the
// check for it is a branch that always goes one way.
template <bool Signed, bool Swap>
[[gnu::noinline]] void push_one_word_values(HistoryRing* rings, const std::uint16_t* words, std::size_t m) {
  // The values first, in one pass the compiler can vectorise; then, for rings side by side in
  // their shared block (as a device entry's are), one row of it.
  float values[125];
  std::size_t done = 0;
  while (done < m) {
    const std::size_t part = std::min<std::size_t>(m - done, std::size(values));
    for (std::size_t k = 0; k < part; ++k) {
      std::uint16_t w = words[done + k];
      if constexpr (Swap) w = static_cast<std::uint16_t>((w << 8) | (w >> 8));
      values[k] = Signed ? static_cast<float>(static_cast<std::int16_t>(w)) : static_cast<float>(w);
    }
    std::size_t k = HistoryRing::push_row(rings + done, part, values);
    for (; k < part; ++k) rings[done + k].push_back(values[k]);
    done += part;
  }
}

// The registers of one run straight from the block's words, as the register-by-register path
// would take them; false, touching nothing, when the run does not fit the device entry or the
// reply (its registers are then taken one by one).
bool take_run(DeviceEntry& d, const ReadBlock& block, const DecodeRun& run, const std::vector<std::uint16_t>& here,
              std::size_t registers, std::uint64_t at) {
  const BlockDecode& first = block.decodes[run.begin];
  const std::size_t n = run.end - run.begin, index = first.register_index, offset = first.offset;
  if (index + n > registers || index + n > d.readings.size() || offset + n > here.size()) return false;
  const std::uint16_t* words = here.data() + offset;
  take_one_word_readings(d.readings.data() + index, words, n, at);
  const HistoryRule rule = first.history;
  const std::size_t m = rule.kind == HistoryRule::None || index >= d.history.size()
                            ? 0
                            : std::min(n, d.history.size() - index);
  if (m == 0) return true;
  HistoryRing* rings = d.history.data() + index;
  const bool is_signed = rule.kind == HistoryRule::I16;
  if (!rule.swap && !is_signed)
    push_one_word_values<false, false>(rings, words, m);
  else if (!rule.swap)
    push_one_word_values<true, false>(rings, words, m);
  else if (!is_signed)
    push_one_word_values<false, true>(rings, words, m);
  else
    push_one_word_values<true, true>(rings, words, m);
  return true;
}

}  // namespace

void take_block_into(DeviceEntry& d, const DevicePoll& p, std::size_t b, std::uint64_t at) {
  if (!p.map || b >= p.plan.size() || b >= p.block_words.size()) return;
  const std::size_t slots = d.readings.size(), rings = d.history.size();
  const auto& regs = p.map->registers;
  const auto& here = p.block_words[b];
  const ReadBlock& block = p.plan[b];
  auto take_one = [&](const BlockDecode& dec) {
    if (dec.register_index >= regs.size() || dec.register_index >= slots) return;
    Reading& reading = d.readings[dec.register_index].emplace();
    std::size_t count = dec.words;
    if (dec.first_block == b && count <= 16 && dec.offset + count <= here.size()) {
      // The whole register lies in this block: the usual case.
      std::copy_n(here.data() + dec.offset, count, reading.words.data());
      reading.count = static_cast<std::uint8_t>(count);
    } else {
      count = register_words(p, b, dec, reading);
    }
    reading.time_us = at;
    if (dec.history.kind == HistoryRule::None || dec.register_index >= rings) return;
    const std::span<const std::uint16_t> words(reading.words.data(), count);
    if (dec.history.kind != HistoryRule::ByText) {
      d.history[dec.register_index].push_back(history_integer_value(dec.history, words));
    } else if (const auto value = history_value_by_text(regs[dec.register_index], words)) {
      d.history[dec.register_index].push_back(*value);
    }
  };
  std::size_t i = 0;
  for (const DecodeRun& run : block.runs) {
    for (; i < run.begin; ++i) take_one(block.decodes[i]);
    if (!take_run(d, block, run, here, regs.size(), at))
      for (; i < run.end; ++i) take_one(block.decodes[i]);
    i = run.end;
  }
  for (; i < block.decodes.size(); ++i) take_one(block.decodes[i]);
}

namespace {

// The end of the cycle in the task: the failures cleared, the next due time, the cycle's bus
// time and, at most five times a second, the bus figures (a view shows them no faster, and a
// device polled every millisecond would make them each poll).
void end_cycle(ConnectionTask& task, std::size_t device, std::uint64_t start, std::uint64_t last_done,
               std::uint64_t bus_time, CycleEnd& end) {
  DevicePoll& p = task.polls[device];
  // The cycle ends with its last reply taken, a moment after it came.
  const std::uint64_t now = last_done;
  p.clear_failures();
  p.next_due_us = due_after_poll(start, p.interval_us, now);
  task.timeline.set_cycle_time(p.unit, bus_time);
  end.stats_now = now > task.stats_at_us + 199'999;
  if (end.stats_now) {
    compute_bus_stats_into(task.timeline, now, task.inter_frame_us, task.char_time_us, task.stats);
    task.stats_at_us = now;
  }
}

// Under the write lock: the end of the cycle into the device's entry.
void show_cycle_end(ConnectionState& c, const ConnectionTask& task, std::size_t device, CycleEnd& end) {
  if (end.stats_now) c.stats = task.stats;
  if (device >= c.devices.size()) return;
  auto& d = c.devices[device];
  d.status.kind = end.exception_seen ? DeviceStatus::Kind::Exception : DeviceStatus::Kind::Ok;
  d.status.bad_replies = {};
  d.status.late_reply_ms = 0;
  if (end.exception_seen) d.status.exception = end.last_code;
  d.refused = std::move(end.refused);
  if (!end.exception_seen) d.last_error.reset();
}

// A good reply of block b: latency figures, block words, decoded registers, readings rows, and
// one publication, which takes in the reply's held frames and, for the cycle's last block, the
// cycle's end. A plain function kept out of the coroutine (never inlined into it), so that
// its per-register loop is compiled like any loop, its values in registers. Without a recording the registers are decoded straight into the
// published entry, under the write lock: no copy of them on the way.
[[gnu::noinline]] void take_good_reply(ConnectionTask& task, std::size_t device, std::size_t b, ExchangeResult& reply,
                                       CycleEnd* end) {
  DevicePoll& p = task.polls[device];
  const ExchangeResult* r = &reply;
  auto figures = add_latency(p, clamp_latency(r->done_us - r->sent_us));
  // A register read's list becomes the block's words, and the block's old list the next
  // reply's room.
  auto* regs_reply = reply.reply ? std::get_if<ReplyRegisters>(&*reply.reply) : nullptr;
  if (regs_reply) {
    std::swap(regs_reply->values, p.block_words[b]);
    task.spare_words = std::move(regs_reply->values);
  } else {
    words_into(r->reply, p.block_words[b]);
  }
  const bool recording = task.recording->records(task.id);
  auto& results = task.poll_results;
  results.clear();
  // The registers are as read when the reply came.
  const std::uint64_t at = r->done_us;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counters;
  if (recording && p.map) {
    std::vector<std::tuple<std::uint64_t, std::string, std::vector<std::uint16_t>, std::string, std::string>> rows;
    const auto& regs = p.map->registers;
    for (const auto& d : p.plan[b].decodes) {
      if (d.register_index >= regs.size()) continue;
      const MapRegister& reg = regs[d.register_index];
      PollResult res{d.register_index, {}, std::nullopt};
      const std::size_t count = register_words(p, b, d, res.reading);
      res.reading.time_us = at;
      const std::span<const std::uint16_t> words(res.reading.words.data(), count);
      auto text = register_value_text(reg, words);
      if (d.history.kind != HistoryRule::None) res.value = history_number(text.value);
      // The file carries values, not display texts: a sentinel leaves the value empty.
      auto cells = export_cells(reg, text, words);
      rows.emplace_back(at, reg.name, std::vector<std::uint16_t>(words.begin(), words.end()), std::move(cells.value),
                        std::move(cells.unit));
      results.push_back(res);
    }
    if (!rows.empty()) {
      std::lock_guard lock(task.recording->mutex);
      auto& rec = task.recording->recorder;
      if (rec && rec->connection_id == task.id) {
        for (auto& [t, name, words, value, uom] : rows)
          write_reading_row(*rec, ReadingRow{t, p.unit, name, words, value, uom});
        counters = std::pair(rec->readings_rows, rec->frames_written);
      }
    }
  }
  task.shared->publish([&](SharedModel& m) {
    m.change_time_us = std::max(at, m.changed_at_us);  // the model's time never goes back
    add_held_frames(m, task);
    auto* c = task_state(m, task);
    if (!c || device >= c->devices.size()) return;
    if (end) show_cycle_end(*c, task, device, *end);
    auto& d = c->devices[device];
    const std::size_t slots = d.readings.size(), rings = d.history.size();
    // A reply read on a map the entry no longer holds (the map was read again meanwhile) is not
    // taken into it: its registers are the old map's, and would land under others.
    if (d.map != p.map) {
    } else if (recording) {
      for (const auto& res : results) {
        if (res.index >= slots) continue;
        d.readings[res.index] = res.reading;
        if (res.value && res.index < rings) d.history[res.index].push_back(*res.value);
      }
    } else {
      take_block_into(d, p, b, at);
    }
    ++d.ok_count;
    d.last_latency_us = figures.last;
    d.average_latency_us = figures.average;
    d.p95_latency_us = figures.p95;
    if (counters && m.recording && m.recording->connection_id == task.id) {
      m.recording->readings_rows = counters->first;
      m.recording->frames_written = counters->second;
    }
  });
  settle_held_frames(task);
}

// The device's reads of one cycle, as the views show them.
void publish_read_plan(ConnectionTask& task, std::size_t device) {
  DevicePoll& p = task.polls[device];
  auto reads = plan_ranges(p);
  p.plan_published = true;
  task.shared->publish([&](SharedModel& m) {
    auto* c = task_state(m, task);
    if (c && device < c->devices.size()) c->devices[device].read_plan = std::move(reads);
  });
}

}  // namespace

PollCycle::PollCycle(ConnectionTask& task, std::size_t device, ExchangePurpose purpose, std::uint64_t started_us)
    : task_(task), device_(device), purpose_(purpose), start_(started_us != 0 ? started_us : now_us()), last_done_(start_) {
  if (device_ >= task_.polls.size()) {
    done_ = true;
    return;
  }
  if (!task_.polls[device_].plan_published) publish_read_plan(task_, device_);
}

PollCycle::Step PollCycle::next() {
  if (done_) return Step::Done;
  if (device_ >= task_.polls.size()) {
    done_ = true;
    return Step::Done;
  }
  if (b_ >= task_.polls[device_].plan.size()) {
    // A cycle whose last block was refused ends here.
    done_ = true;
    end_cycle(task_, device_, start_, last_done_, bus_time_, end_);
    task_.shared->publish([&](SharedModel& m) {
      if (auto* c = task_state(m, task_)) show_cycle_end(*c, task_, device_, end_);
    });
    return Step::Done;
  }
  if (b_ > 0) {
    // Between blocks, the messages and the jobs that came meanwhile (polls now wait).
    if (!drained_) {
      drain_messages(task_);
      drained_ = true;
    }
    if (!task_.cancelled && task_.link)
      for (std::size_t k = 0; k < task_.jobs.size(); ++k)
        if (!std::holds_alternative<JobPollNow>(task_.jobs[k])) {
          job_ = std::move(task_.jobs[k]);
          task_.jobs.erase(task_.jobs.begin() + static_cast<long>(k));
          return Step::Job;
        }
    if (task_.cancelled || task_.stop || !task_.link || task_.scan.mode != ScanParams::Mode::None ||
        device_ >= task_.polls.size() || b_ >= task_.polls[device_].plan.size()) {
      done_ = true;
      return Step::Done;
    }
  }
  const DevicePoll& poll = task_.polls[device_];
  request_ = poll.plan[b_].request;
  kind_ = poll.plan[b_].kind;
  unit_ = poll.unit;
  // A good reply's frames wait for the publication of its registers.
  task_.hold_good_frames = true;
  return Step::Exchange;
}

void PollCycle::take(std::optional<ExchangeResult>&& result) {
  task_.hold_good_frames = false;
  ConnectionTask& task = task_;
  const std::size_t device = device_, b = b_;
  if (!result || task.cancelled || device >= task.polls.size() || b >= task.polls[device].plan.size()) {
    publish_held_frames(task);
    done_ = true;
    return;
  }
  ExchangeResult& r = *result;
  const ModbusRequest& request = request_;
  DevicePoll& p = task.polls[device];
  bus_time_ += r.done_us - r.sent_us;
  last_done_ = std::max(last_done_, r.done_us);
  const auto& o = r.outcome;
  switch (o.kind) {
    case ExchangeOutcome::Kind::Exception: {
      // A device that has no register at some address of the block refuses all of it: the
      // block is read again as the runs of the map's registers, and the plan keeps them.
      if (o.exception == 0x02 && split_at_holes(p, b)) {
        publish_read_plan(task, device);
        drained_ = false;
        return;  // the first run is read next, in this cycle
      }
      end_.exception_seen = true;
      end_.last_code = o.exception;
      end_.refused.push_back(RefusedRead{request, kind_, o.exception});
      DeviceStatus st{DeviceStatus::Kind::Exception, o.exception, 0, 0};
      set_device_status(task, device, st,
                        fmt::format("{}: exception {:02X} ({})", request_short_label(request), o.exception,
                                    exception_name(o.exception)));
      next_block();
      return;
    }
    case ExchangeOutcome::Kind::NoReply:
    case ExchangeOutcome::Kind::CrcMismatch:
    case ExchangeOutcome::Kind::Failed: {
      // A reply that fails its CRC, is malformed or comes from another unit is no reading
      // either: the block has failed as a timeout does, so its rows do not keep a fresh
      // look and the device shows the failure until a good cycle.
      ++p.no_reply_count;
      if (r.bad) ++p.bad_replies[static_cast<std::size_t>(*r.bad)];
      auto now = now_us();
      p.next_due_us = now + poll_backoff_us(p.no_reply_count);
      DeviceStatus st{DeviceStatus::Kind::NoReply, 0, p.no_reply_count, p.next_due_us, p.bad_replies, p.late_reply_ms};
      std::string text;
      if (o.kind == ExchangeOutcome::Kind::NoReply)
        text = fmt::format("no reply in {} ms", task.profile.timeout_ms);
      else if (o.kind == ExchangeOutcome::Kind::CrcMismatch)
        text = fmt::format("{}: CRC mismatch (computed {:04X}, received {:04X})", request_short_label(request),
                           o.computed, o.received);
      else
        text = request_short_label(request) + ": " + o.failure;
      set_device_status(task, device, st, std::move(text));
      done_ = true;
      return;
    }
    case ExchangeOutcome::Kind::Ok: break;
  }
  // The cycle's last block: its reply and the cycle's end in one publication.
  if (b + 1 == p.plan.size()) {
    end_cycle(task, device, start_, last_done_, bus_time_, end_);
    take_good_reply(task, device, b, r, &end_);
    done_ = true;
    // The reply came a moment ago: the connection's loop takes its time for the next pass.
    task.clock_hint_us = last_done_;
    return;
  }
  take_good_reply(task, device, b, r, nullptr);
  next_block();
}

asio::awaitable<void> poll_device(ConnectionTask& task, std::size_t device, ExchangePurpose purpose,
                                  std::uint64_t started_us) {
  PollCycle cycle(task, device, purpose, started_us);
  for (auto step = cycle.next(); step != PollCycle::Step::Done; step = cycle.next()) {
    if (step == PollCycle::Step::Job)
      co_await run_job(task, cycle.take_job());
    else
      cycle.take(co_await exchange_with_retries(task, cycle.request(), cycle.unit(), cycle.purpose()));
  }
}

}  // namespace mb::engine
