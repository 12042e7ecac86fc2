// The connection task's jobs: each kind of job carried out by its handler, or failed unsent
// when the link is gone.
#include <algorithm>

#include "conn/conn_parts.hpp"

namespace mb::engine {

namespace {

// A write, and its read-back when the connection asks for one. With the register given, the
// read-back words become the register's reading.
asio::awaitable<WriteResult> write_transaction(ConnectionTask& task, std::uint8_t unit, const ModbusRequest& request,
                                               std::optional<std::pair<std::size_t, std::uint64_t>> reg) {
  // Unit 0 is the Modbus broadcast address, which no device answers. The write then counts as done
  // once the exchange returns, with latency 0, no look at the outcome and no read-back.
  bool broadcast = unit == 0;
  auto r = co_await exchange(task, request, unit, ExchangePurpose::Write, timeout_of(task), broadcast);
  // An empty result means the link went away during the exchange, and is marked LinkDown. A
  // timeout or an exception reply arrives as an outcome instead and fails further down without
  // that mark.
  if (!r) co_return WriteResult::failed("connection lost", FailureKind::LinkDown);
  if (broadcast) co_return WriteResult::ok(0, std::nullopt);
  // Taken from the write's own exchange, so the read-back never adds to the reported latency.
  auto latency = clamp_latency(r->done_us - r->sent_us);
  if (r->outcome.kind != ExchangeOutcome::Kind::Ok)
    co_return WriteResult::failed(outcome_text(r->outcome, task.profile.timeout_ms));
  if (!task.profile.readback) co_return WriteResult::ok(latency, std::nullopt);
  bool coil = request.kind == RequestKind::WriteSingleCoil || request.kind == RequestKind::WriteMultipleCoils;
  bool single = request.kind == RequestKind::WriteSingleCoil || request.kind == RequestKind::WriteSingleRegister;
  // Reads back just the span that was written: a multiple-register write of 3 words at address 100
  // becomes a holding register read of 100 to 102, and a single write reads 1 item.
  auto back = ModbusRequest::read(coil ? RequestKind::ReadCoils : RequestKind::ReadHoldingRegisters, request.address,
                                  static_cast<std::uint16_t>(single ? 1 : request.count()));
  auto rb = co_await exchange(task, back, unit, ExchangePurpose::ReadBack, timeout_of(task), false);
  // The device has already accepted the write here, so a failed read-back leaves it a success,
  // only without words.
  if (!rb || rb->outcome.kind != ExchangeOutcome::Kind::Ok || !carries_values(rb->reply))
    co_return WriteResult::ok(latency, std::nullopt);
  auto words = words_of(rb->reply);
  if (reg) {
    auto [device, index] = *reg;
    Reading reading;
    // A reading takes at most 16 words: of 20 read back it would keep the first 16, while the
    // write's result still carries all 20.
    reading.count = static_cast<std::uint8_t>(std::min<std::size_t>(words.size(), 16));
    std::copy_n(words.begin(), reading.count, reading.words.begin());
    reading.time_us = now_us();
    task.shared->publish([&](SharedModel& m) {
      auto* c = task_state(m, task);
      // Device and index are checked against the shared model before use. If either is out of
      // range the reading is dropped, and the write's result stands.
      if (!c || device >= c->devices.size()) return;
      auto& d = c->devices[device];
      if (index < d.readings.size()) d.readings[index] = reading;
    });
  }
  co_return WriteResult::ok(latency, std::move(words));
}

// One handler per job.

asio::awaitable<void> run(ConnectionTask& task, JobPollNow& j) {
  if (j.device < task.polls.size()) co_await poll_device(task, j.device, ExchangePurpose::Requested);
}

asio::awaitable<void> run(ConnectionTask& task, JobWriteRegister& j) {
  std::optional<std::pair<std::size_t, std::uint64_t>> reg;
  // Where several devices share the unit address, the first one's reading is updated. With no
  // match the write is still sent, but no reading changes.
  if (auto d = first_device_of(task, j.unit)) reg = std::pair(*d, j.register_index);
  auto r = co_await write_transaction(task, j.unit, j.request, reg);
  set_write_result(task, j.request_id, 0, std::move(r));
}

asio::awaitable<void> run(ConnectionTask& task, JobWrite& j) {
  auto r = co_await write_transaction(task, j.unit, j.request, std::nullopt);
  set_write_result(task, j.request_id, 0, std::move(r));
}

asio::awaitable<void> run(ConnectionTask& task, JobWriteBlocks& j) {
  // Blocks go out in order, and the first failure stops the sending. Each index still gets a
  // result: if block 1 of 3 fails, block 0 keeps its success, block 1 its error, and block 2 reads
  // "not sent".
  bool failed = false;
  for (std::size_t i = 0; i < j.blocks.size(); ++i) {
    if (failed) {
      set_write_result(task, j.request_id, i, WriteResult::failed("not sent: an earlier block failed"));
      continue;
    }
    auto r = co_await write_transaction(task, j.blocks[i].first, j.blocks[i].second, std::nullopt);
    if (r.kind == WriteResult::Kind::Failed) failed = true;
    set_write_result(task, j.request_id, i, std::move(r));
  }
}

asio::awaitable<void> run(ConnectionTask& task, JobRead& j) {
  // Reads go through the retrying exchange, whereas write_transaction makes a single exchange for
  // a write.
  auto r = co_await exchange_with_retries(task, j.request, j.unit, ExchangePurpose::Requested);
  if (!r)
    set_read_result(task, j.request_id, ReadResult::failed("connection lost", FailureKind::LinkDown));
  else if (r->outcome.kind == ExchangeOutcome::Kind::Ok && carries_values(r->reply))
    set_read_result(task, j.request_id, ReadResult::ok(words_of(r->reply), clamp_latency(r->done_us - r->sent_us)));
  else if (r->outcome.kind == ExchangeOutcome::Kind::Ok)
    set_read_result(task, j.request_id, ReadResult::failed("unexpected reply " + reply_debug(r->reply)));
  else
    set_read_result(task, j.request_id, ReadResult::failed(outcome_text(r->outcome, task.profile.timeout_ms)));
}

// A job dropped unsent, the link being down: its log entries get the text.

void fail(ConnectionTask&, JobPollNow&, const std::string&) {}

void fail(ConnectionTask& task, JobWriteRegister& j, const std::string& text) {
  set_write_result(task, j.request_id, 0, WriteResult::failed(text, FailureKind::LinkDown));
}

void fail(ConnectionTask& task, JobWrite& j, const std::string& text) {
  set_write_result(task, j.request_id, 0, WriteResult::failed(text, FailureKind::LinkDown));
}

void fail(ConnectionTask& task, JobWriteBlocks& j, const std::string& text) {
  for (std::size_t i = 0; i < j.blocks.size(); ++i)
    set_write_result(task, j.request_id, i, WriteResult::failed(text, FailureKind::LinkDown));
}

void fail(ConnectionTask& task, JobRead& j, const std::string& text) {
  set_read_result(task, j.request_id, ReadResult::failed(text, FailureKind::LinkDown));
}

}  // namespace

asio::awaitable<void> run_job(ConnectionTask& task, ConnectionJob job) {
  // The handler keeps a reference into `job` while suspended. That holds because the by-value
  // parameter lives in this coroutine's frame until the handler has finished.
  co_await std::visit([&](auto& j) { return run(task, j); }, job);
}

void fail_pending_jobs(ConnectionTask& task, const std::string& text) {
  while (!task.jobs.empty()) {
    auto job = std::move(task.jobs.front());
    task.jobs.pop_front();
    std::visit([&](auto& j) { fail(task, j, text); }, job);
  }
  // The scan has to end along with the queue: the task loop takes a queued job or an active scan
  // as a reason to connect at once, so leaving either would bypass the reconnect delay.
  if (task.scan.mode != ScanParams::Mode::None) {
    task.scan.mode = ScanParams::Mode::None;
    publish_scan_end(task);
  }
}

}  // namespace mb::engine
