// Unit-ID scans and address probes, one transaction per scheduling pass: a probe reads every
// table in blocks, then narrows the refused blocks one address at a time.
#include <algorithm>

#include "task.hpp"

namespace mb::engine {

namespace {

// A step of 0 becomes 8 and one above 125 becomes 125, so no caller divides by zero.
std::uint16_t probe_step(const ScanParams& p) { return p.step == 0 ? 8 : (p.step > 125 ? 125 : p.step); }
// Rounds up so that a short last block counts: 20 addresses in steps of 8 give (20 + 7) / 8 = 3
// blocks. A count of 0 gives 0 blocks.
std::uint32_t probe_chunks(const ScanParams& p) {
  std::uint32_t s = probe_step(p);
  return (static_cast<std::uint32_t>(p.count) + s - 1) / s;
}

// The probe's tables in the order it reads them.
constexpr RequestKind probe_reads[] = {RequestKind::ReadCoils, RequestKind::ReadDiscreteInputs,
                                       RequestKind::ReadHoldingRegisters, RequestKind::ReadInputRegisters};
// Runs parallel to probe_reads: the same index must name the same table in both, since read_of and
// the block reads pair them by position.
constexpr RegisterKind probe_tables[] = {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Holding,
                                         RegisterKind::Input};

RequestKind read_of(RegisterKind kind) {
  for (std::size_t i = 0; i < 4; ++i)
    if (probe_tables[i] == kind) return probe_reads[i];
  return RequestKind::ReadHoldingRegisters;
}

// The read a unit-ID scan asks of each unit.
RequestKind unit_scan_read(std::uint8_t function) {
  switch (function) {
    case 1: return RequestKind::ReadCoils;
    case 4: return RequestKind::ReadInputRegisters;
    default: return RequestKind::ReadHoldingRegisters;
  }
}

// For probes only. The total grows by one with each narrowing read, because how many an edge takes
// is not known until an address is refused or the edge ends.
void publish_progress(ConnectionTask& task, ScanState& s) {
  s.progress = task.scan_progress + task.scan_narrow_done;
  s.total = 4 * probe_chunks(task.scan) + task.scan_narrow_planned;
}

// A block read's row: appended, or merged into the table's last row when it continues it.
void add_block_row(std::vector<ProbeRange>& rows, const ProbeRange& row) {
  // Searching from the back finds the table's last row, and only that one may grow: 0-7 and 8-15
  // with the same result become 0-15. If a block between them left no row, the start does not
  // follow the end and the gap stays visible.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->kind != row.kind) continue;
    if (it->exception == row.exception && it->code == row.code && static_cast<std::uint32_t>(it->end) + 1 == row.start) {
      it->end = row.end;
      return;
    }
    break;
  }
  rows.push_back(row);
}

// A single address that answered while narrowing: the refused row holding it splits around it,
// and the answering rows beside it take it in. A table's rows stay in address order.
void add_narrowed_answer(std::vector<ProbeRange>& rows, RegisterKind kind, std::uint16_t address) {
  const auto holder = std::find_if(rows.begin(), rows.end(), [&](const ProbeRange& r) {
    return r.kind == kind && r.exception != 0 && r.start <= address && address <= r.end;
  });
  // Two edges can run into the same refused row from both sides and read an address twice; the
  // second answer finds no refused row there and changes nothing.
  if (holder == rows.end()) return;
  // Copied because the erase below destroys the element while its bounds and code are still
  // needed.
  const ProbeRange refused = *holder;
  // With 8-15 refused and address 10 answering, the pieces are 8-9 refused, 10-10 answering and
  // 11-15 refused. At either end of the row the empty piece is left out.
  std::vector<ProbeRange> pieces;
  if (refused.start < address) {
    pieces.push_back(ProbeRange{refused.exception, refused.code, refused.start, static_cast<std::uint16_t>(address - 1), kind});
  }
  pieces.push_back(ProbeRange{0, 0, address, address, kind});
  if (address < refused.end) {
    pieces.push_back(ProbeRange{refused.exception, refused.code, static_cast<std::uint16_t>(address + 1), refused.end, kind});
  }
  const auto at = rows.erase(holder);
  rows.insert(at, pieces.begin(), pieces.end());
  // Joins answering rows that touch. The index stays put after a join, so the grown row is
  // compared with its new neighbour too: 0-9, 10-10 and 11-15 end as 0-15.
  for (std::size_t i = 0; i + 1 < rows.size();) {
    auto& a = rows[i];
    const auto& b = rows[i + 1];
    if (a.kind == kind && b.kind == kind && a.exception == 0 && b.exception == 0 &&
        static_cast<std::uint32_t>(a.end) + 1 == b.start) {
      // Must come before the erase, which removes the element that b refers to.
      a.end = b.end;
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

// What the narrowing pass reads of a table's refused blocks: a block refused with exception 02
// (illegal data address) one address at a time from its start to its end, so that a table shorter
// than a block and an isolated register are found; a block refused otherwise from each edge that
// touches an answering range inward, up to the first address refused on its own.
std::vector<ProbeEdge> table_edges(const std::vector<ProbeRange>& rows, RegisterKind kind, std::uint16_t step) {
  std::vector<ProbeEdge> edges;
  for (const auto& refused : rows) {
    if (refused.kind != kind || refused.exception != 1) continue;
    if (refused.code == 2) {
      edges.push_back(ProbeEdge{kind, refused.start, refused.end, false, true});
      continue;
    }
    for (const auto& ok : rows) {
      if (ok.kind != kind || ok.exception != 0) continue;
      if (static_cast<std::uint32_t>(ok.end) + 1 == refused.start) {
        // A refused row may be many blocks merged, so the edge is held to one step: with 0-15
        // answering, 16-47 refused and a step of 8, it reads 16 up to 23 at most.
        const std::uint32_t last = std::min<std::uint32_t>(refused.end, refused.start + step - 1u);
        edges.push_back(ProbeEdge{kind, refused.start, static_cast<std::uint16_t>(last), false, false});
      }
      if (static_cast<std::uint32_t>(refused.end) + 1 == ok.start) {
        // The same limit from the upper side: 16-47 refused below an answering 48 gives 47 down to
        // 40. A row shorter than the step is read down to its own start.
        const std::uint32_t last = refused.end + 1u >= refused.start + step ? refused.end + 1u - step : refused.start;
        edges.push_back(ProbeEdge{kind, refused.end, static_cast<std::uint16_t>(last), true, false});
      }
    }
  }
  return edges;
}

std::uint32_t probe_timeout(const ConnectionTask& task) { return task.profile.timeout_ms == 0 ? 1 : task.profile.timeout_ms; }

// Whether a later scan, asked of any connection, or a stop has come since this one started.
bool superseded(const ConnectionTask& task) {
  // Without a ticket counter a scan is never superseded.
  return task.scan_ticket && task.scan_ticket->load() != task.scan_run_ticket;
}

void end_scan(ConnectionTask& task) {
  task.scan.mode = ScanParams::Mode::None;
  task.scan_edges.clear();
  publish_scan_end(task);
}

}  // namespace

void publish_scan_end(ConnectionTask& task) {
  task.shared->publish([&](SharedModel& m) {
    // The model holds one scan for all connections, so the flag is cleared only if that scan is
    // this task's. Its hits and ranges stay in place.
    if (m.scan && m.scan->connection_id == task.id && task_state(m, task)) m.scan->active = false;
  });
}

// Replaces whatever scan the model held, results included, and resets the task's counters. It does
// not set scan_run_ticket, which must match scan_ticket by the next scan_step or the scan ends at
// once.
void start_scan(ConnectionTask& task, const ScanParams& params) {
  task.want_connected = true;
  std::uint32_t total = 0;
  if (params.mode == ScanParams::Mode::Probe)
    total = 4 * probe_chunks(params);
  else if (params.mode == ScanParams::Mode::UnitScan)
    total = params.last < params.first ? 1 : static_cast<std::uint32_t>(params.last - params.first + 1);
  auto now = now_us();
  task.shared->publish([&](SharedModel& m) {
    if (!task_state(m, task)) return;
    ScanState s;
    s.connection_id = task.id;
    s.params = params;
    s.started_us = now;
    s.total = total;
    s.active = true;
    m.scan = std::move(s);
  });
  task.scan = params;
  task.scan_progress = 0;
  task.scan_edges.clear();
  task.scan_narrow_planned = 0;
  task.scan_narrow_done = 0;
}

// Can run while a step waits for its reply: that step then finds the mode None and ends without
// recording the reply. With no scan running, nothing is published.
void cancel_scan(ConnectionTask& task) {
  bool running = task.scan.mode != ScanParams::Mode::None;
  task.scan.mode = ScanParams::Mode::None;
  task.scan_edges.clear();
  if (running) publish_scan_end(task);
}

namespace {

asio::awaitable<void> unit_scan_step(ConnectionTask& task) {
  // A copy, since task.scan can change while the exchange below is awaited.
  const ScanParams params = task.scan;
  std::uint32_t span = params.last < params.first ? 0 : static_cast<std::uint32_t>(params.last - params.first);
  // Units 1 to 3 give a span of 2: progress 0, 1 and 2 ask them in turn, and the pass that finds 3
  // ends the scan.
  if (task.scan_progress > span) {
    end_scan(task);
    co_return;
  }
  std::uint32_t u = params.first + task.scan_progress;
  const std::uint8_t unit = static_cast<std::uint8_t>(u > 255 ? 255 : u);
  // Counted before the exchange, so a unit that stays silent is still passed over and not asked
  // again.
  ++task.scan_progress;
  const ModbusRequest request = ModbusRequest::read(unit_scan_read(params.function), 0, 1);
  const std::uint32_t timeout = params.timeout_ms == 0 ? 1 : params.timeout_ms;
  auto r = co_await exchange(task, request, unit, ExchangePurpose::Scan, timeout, false);
  if (task.cancelled) co_return;
  // Checked again after the wait, during which the scan may have been cancelled or a later one
  // asked for.
  if (!r || task.scan.mode == ScanParams::Mode::None || superseded(task)) {
    end_scan(task);
    co_return;
  }
  auto latency = clamp_latency(r->done_us - r->sent_us);
  auto progress = task.scan_progress;
  task.shared->publish([&](SharedModel& m) {
    if (!m.scan || m.scan->connection_id != task.id || !task_state(m, task)) return;
    auto& s = *m.scan;
    s.progress = progress;
    const auto& o = r->outcome;
    if (o.kind == ExchangeOutcome::Kind::Ok) {
      // The hit carries the first register, or the first bit as 0 or 1; a reply without values
      // leaves it empty.
      UnitScanHit hit{UnitScanHit::Outcome::Reply, 0, latency, std::nullopt, unit};
      if (r->reply) {
        if (auto* regs = std::get_if<ReplyRegisters>(&*r->reply); regs && !regs->values.empty()) {
          hit.value = regs->values[0];
        } else if (auto* bits = std::get_if<ReplyBits>(&*r->reply); bits && !bits->values.empty()) {
          hit.value = bits->values[0] ? 1 : 0;
        }
      }
      s.hits.push_back(hit);
    } else if (o.kind == ExchangeOutcome::Kind::Exception && (params.flags & ScanParams::exception_counts)) {
      // Without the flag, a unit that answers with an exception leaves no hit, just like a silent
      // one.
      s.hits.push_back(UnitScanHit{UnitScanHit::Outcome::Exception, o.exception, latency, std::nullopt, unit});
    }
  });
}

// One single-address read of the narrowing pass.
asio::awaitable<void> narrow_step(ConnectionTask& task) {
  // Copied because cancel_scan can empty the queue during the exchange.
  const ProbeEdge edge = task.scan_edges.front();
  ++task.scan_narrow_planned;
  const ModbusRequest request = ModbusRequest::read(read_of(edge.kind), edge.next, 1);
  const std::uint8_t unit = task.scan.unit;
  auto r = co_await exchange(task, request, unit, ExchangePurpose::Scan, probe_timeout(task), false);
  if (task.cancelled) co_return;
  if (!r || task.scan.mode == ScanParams::Mode::None || superseded(task)) {
    end_scan(task);
    co_return;
  }
  ++task.scan_narrow_done;
  const bool answered = r->outcome.kind == ExchangeOutcome::Kind::Ok;
  // An address that does not answer ends the edge unless the whole block is to be read. Testing
  // for the last address before moving on keeps next from wrapping below 0 or above 65535.
  bool edge_done = (!answered && !edge.whole) || edge.next == edge.last;
  if (!edge_done) {
    auto& front = task.scan_edges.front();
    front.next = edge.downward ? static_cast<std::uint16_t>(edge.next - 1) : static_cast<std::uint16_t>(edge.next + 1);
  }
  if (edge_done) task.scan_edges.pop_front();
  task.shared->publish([&](SharedModel& m) {
    if (!m.scan || m.scan->connection_id != task.id || !task_state(m, task)) return;
    auto& s = *m.scan;
    if (answered) add_narrowed_answer(s.ranges, edge.kind, edge.next);
    publish_progress(task, s);
  });
}

asio::awaitable<void> probe_step(ConnectionTask& task) {
  const ScanParams params = task.scan;
  std::uint32_t chunks = probe_chunks(params);
  // Also catches a count of 0, which would otherwise divide by zero below. Queued edges go first
  // in scan_step, so the last table is narrowed before the scan ends here.
  if (task.scan_progress >= 4 * chunks) {
    end_scan(task);
    co_return;
  }
  // Progress numbers the blocks of all four tables in a row: with 3 blocks per table, 7 is pass 2,
  // block 1, the second block of the holding registers.
  std::uint32_t pass = task.scan_progress / chunks, chunk = task.scan_progress % chunks;
  ++task.scan_progress;
  const std::uint16_t step = probe_step(params);
  const auto chunk_start = static_cast<std::uint16_t>(chunk * step);
  // The last block takes what is left: of 20 addresses in steps of 8, the third block starts at 16
  // and reads 4.
  const auto chunk_qty = static_cast<std::uint16_t>(std::min<std::uint32_t>(params.count - chunk_start, step));
  const ModbusRequest request = ModbusRequest::read(probe_reads[pass], chunk_start, chunk_qty);
  const RegisterKind kind = probe_tables[pass];
  auto r = co_await exchange(task, request, params.unit, ExchangePurpose::Scan, probe_timeout(task), false);
  if (task.cancelled) co_return;
  if (!r || task.scan.mode == ScanParams::Mode::None || superseded(task)) {
    end_scan(task);
    co_return;
  }
  const bool table_done = chunk + 1 == chunks;
  std::vector<ProbeEdge> edges;
  task.shared->publish([&](SharedModel& m) {
    if (!m.scan || m.scan->connection_id != task.id || !task_state(m, task)) return;
    auto& s = *m.scan;
    const auto& o = r->outcome;
    // Any other outcome, such as no reply, adds no row and leaves a gap in the table's ranges.
    if (o.kind == ExchangeOutcome::Kind::Ok || o.kind == ExchangeOutcome::Kind::Exception) {
      const std::uint8_t exc = o.kind == ExchangeOutcome::Kind::Exception ? 1 : 0;
      const std::uint8_t code = exc ? o.exception : 0;
      add_block_row(s.ranges, ProbeRange{exc, code, chunk_start, static_cast<std::uint16_t>(chunk_start + chunk_qty - 1), kind});
    }
    // Worked out inside the publish because the rows live in the shared model, and only after the
    // table's last block, when its refused rows have both neighbours.
    if (table_done) edges = table_edges(s.ranges, kind, step);
    publish_progress(task, s);
  });
  for (auto& e : edges) task.scan_edges.push_back(e);
}

}  // namespace

// One transaction at most per call. Edges come before further blocks, so each table is narrowed
// before the next one is read.
asio::awaitable<void> scan_step(ConnectionTask& task) {
  if (superseded(task)) {
    end_scan(task);
  } else if (task.scan.mode == ScanParams::Mode::UnitScan) {
    co_await unit_scan_step(task);
  } else if (!task.scan_edges.empty()) {
    co_await narrow_step(task);
  } else {
    co_await probe_step(task);
  }
}

}  // namespace mb::engine
