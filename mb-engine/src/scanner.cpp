// Unit-ID scans and address probes, one transaction per scheduling pass.
#include "task.hpp"

namespace mb::engine {

namespace {
std::uint16_t probe_step(const ScanParams& p) { return p.step == 0 ? 8 : (p.step > 125 ? 125 : p.step); }
std::uint32_t probe_chunks(const ScanParams& p) {
  std::uint32_t s = probe_step(p);
  return (static_cast<std::uint32_t>(p.count) + s - 1) / s;
}
}  // namespace

void publish_scan_end(ConnectionTask& task) {
  task.shared->publish([&](SharedModel& m) {
    if (m.scan && m.scan->connection_id == task.id) m.scan->active = false;
  });
}

void start_scan(ConnectionTask& task, const ScanParams& params) {
  task.want_connected = true;
  std::uint32_t total = 0;
  if (params.mode == ScanParams::Mode::Probe)
    total = 4 * probe_chunks(params);
  else if (params.mode == ScanParams::Mode::UnitScan)
    total = params.last < params.first ? 1 : static_cast<std::uint32_t>(params.last - params.first + 1);
  auto now = now_us();
  task.shared->publish([&](SharedModel& m) {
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
}

void cancel_scan(ConnectionTask& task) {
  bool running = task.scan.mode != ScanParams::Mode::None;
  task.scan.mode = ScanParams::Mode::None;
  if (running) publish_scan_end(task);
}

asio::awaitable<void> scan_step(ConnectionTask& task) {
  const ScanParams params = task.scan;
  ModbusRequest request;
  std::uint8_t unit = 0;
  std::uint32_t timeout = 1;
  std::uint16_t chunk_start = 0, chunk_qty = 0;
  RegisterKind kind = RegisterKind::Holding;
  if (params.mode == ScanParams::Mode::UnitScan) {
    std::uint32_t span = params.last < params.first ? 0 : static_cast<std::uint32_t>(params.last - params.first);
    if (task.scan_progress > span) {
      task.scan.mode = ScanParams::Mode::None;
      publish_scan_end(task);
      co_return;
    }
    std::uint32_t u = params.first + task.scan_progress;
    unit = static_cast<std::uint8_t>(u > 255 ? 255 : u);
    ++task.scan_progress;
    request = ModbusRequest::read(RequestKind::ReadHoldingRegisters, 0, 1);
    timeout = params.timeout_ms == 0 ? 1 : params.timeout_ms;
  } else {
    std::uint32_t chunks = probe_chunks(params);
    if (task.scan_progress >= 4 * chunks) {
      task.scan.mode = ScanParams::Mode::None;
      publish_scan_end(task);
      co_return;
    }
    std::uint32_t pass = task.scan_progress / chunks, chunk = task.scan_progress % chunks;
    ++task.scan_progress;
    std::uint16_t step = probe_step(params);
    chunk_start = static_cast<std::uint16_t>(chunk * step);
    chunk_qty = static_cast<std::uint16_t>(std::min<std::uint32_t>(params.count - chunk_start, step));
    static constexpr RequestKind kinds[] = {RequestKind::ReadCoils, RequestKind::ReadDiscreteInputs,
                                            RequestKind::ReadHoldingRegisters, RequestKind::ReadInputRegisters};
    static constexpr RegisterKind tables[] = {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Holding,
                                              RegisterKind::Input};
    request = ModbusRequest::read(kinds[pass], chunk_start, chunk_qty);
    kind = tables[pass];
    unit = params.unit;
    timeout = task.profile.timeout_ms == 0 ? 1 : task.profile.timeout_ms;
  }
  auto r = co_await exchange(task, request, unit, ExchangePurpose::Scan, timeout, false);
  if (task.cancelled) co_return;
  if (!r || task.scan.mode == ScanParams::Mode::None) {
    task.scan.mode = ScanParams::Mode::None;
    publish_scan_end(task);
    co_return;
  }
  auto latency = clamp_latency(r->done_us - r->sent_us);
  auto progress = task.scan_progress;
  task.shared->publish([&](SharedModel& m) {
    if (!m.scan || !m.scan->connection_id) return;
    auto& s = *m.scan;
    s.progress = progress;
    const auto& o = r->outcome;
    if (params.mode == ScanParams::Mode::UnitScan) {
      if (o.kind == ExchangeOutcome::Kind::Ok) {
        UnitScanHit hit{UnitScanHit::Outcome::Reply, 0, latency, std::nullopt, unit};
        if (r->reply)
          if (auto* regs = std::get_if<ReplyRegisters>(&*r->reply); regs && !regs->values.empty())
            hit.value = regs->values[0];
        s.hits.push_back(hit);
      } else if (o.kind == ExchangeOutcome::Kind::Exception && (params.flags & ScanParams::exception_counts)) {
        s.hits.push_back(UnitScanHit{UnitScanHit::Outcome::Exception, o.exception, latency, std::nullopt, unit});
      }
    } else {
      if (o.kind != ExchangeOutcome::Kind::Ok && o.kind != ExchangeOutcome::Kind::Exception) return;
      std::uint8_t exc = o.kind == ExchangeOutcome::Kind::Exception ? 1 : 0;
      std::uint8_t code = exc ? o.exception : 0;
      std::uint16_t end = static_cast<std::uint16_t>(chunk_start + chunk_qty - 1);
      const RegisterKind k = kind;
      if (!s.ranges.empty()) {
        auto& last = s.ranges.back();
        if (last.kind == k && last.exception == exc && last.code == code &&
            static_cast<std::uint32_t>(last.end) + 1 == chunk_start) {
          last.end = end;
          return;
        }
      }
      s.ranges.push_back(ProbeRange{exc, code, chunk_start, end, k});
    }
  });
}

}  // namespace mb::engine
