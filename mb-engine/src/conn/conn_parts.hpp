#pragma once
// The parts of the connection task that its files share: the log and status entries, the job
// runner, the poll cycle, and small readers of the task's profile and of replies.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/requests.hpp"
#include "task.hpp"

namespace mb::engine {

// logs.cpp: entries in the shared state, each one publication.
// `function` is the write's function code (5, 6, 15 or 16).
void log_write(ConnectionTask& task, std::uint8_t unit, std::uint16_t address, std::vector<std::uint16_t> values,
               std::uint64_t request_id, WriteResult result, std::uint8_t function);
void log_read(ConnectionTask& task, std::uint8_t unit, RegisterKind kind, std::uint16_t start, std::uint16_t count,
              std::uint64_t request_id, ReadResult result);
void set_read_result(ConnectionTask& task, std::uint64_t request_id, ReadResult result);
// The result of the index-th write logged under the request id.
void set_write_result(ConnectionTask& task, std::uint64_t request_id, std::size_t index, WriteResult result);
// Counts an error on the device, keeps its text, and sets the status when one is given.
void set_device_status(ConnectionTask& task, std::size_t device, std::optional<DeviceStatus> status,
                       std::string text);

// jobs.cpp: one queued job carried out.
asio::awaitable<void> run_job(ConnectionTask& task, ConnectionJob job);
// poll.cpp: one poll cycle of the device, begun at `started_us` (now when 0).
asio::awaitable<void> poll_device(ConnectionTask& task, std::size_t device, ExchangePurpose purpose,
                                  std::uint64_t started_us = 0);

// What the end of a poll cycle shows of the device.
struct CycleEnd {
  bool exception_seen = false;
  std::uint8_t last_code = 0;
  std::vector<RefusedRead> refused;
  bool stats_now = false;  // the bus figures were made again
};

// The same cycle in synchronous steps, for a coroutine that runs it inline (as the connection's
// loop does, so that a poll makes no coroutine frame of its own): `next` says what comes, a job
// that came between blocks (run it: `take_job`), the exchange of `request()` (give its result
// to `take`), or the end.
class PollCycle {
 public:
  enum class Step { Exchange, Job, Done };
  PollCycle(ConnectionTask& task, std::size_t device, ExchangePurpose purpose, std::uint64_t started_us);
  Step next();
  const ModbusRequest& request() const { return request_; }
  std::uint8_t unit() const { return unit_; }
  ExchangePurpose purpose() const { return purpose_; }
  ConnectionJob take_job() { return std::move(job_); }
  void take(std::optional<ExchangeResult>&& result);

 private:
  void next_block() {
    ++b_;
    drained_ = false;
  }

  ConnectionTask& task_;
  std::size_t device_;
  ExchangePurpose purpose_;
  std::uint64_t start_;
  std::uint64_t last_done_;  // the end of the cycle's last exchange
  std::uint64_t bus_time_ = 0;
  std::size_t b_ = 0;         // the block read next
  bool drained_ = false;      // the messages were taken before block b_
  bool done_ = false;
  ModbusRequest request_;
  RegisterKind kind_ = RegisterKind::Holding;
  std::uint8_t unit_ = 0;
  ConnectionJob job_;
  CycleEnd end_;
};

inline std::uint32_t timeout_of(const ConnectionTask& task) { return task.profile.timeout_ms == 0 ? 1 : task.profile.timeout_ms; }

inline RequestPolicy policy_of(const ConnectionTask& task) {
  return RequestPolicy{task.profile.read_only, task.profile.allow_broadcast};
}

// The reply's words into a reused list: register values as they are, bits one word each.
inline void words_into(const std::optional<ModbusReply>& reply, std::vector<std::uint16_t>& out) {
  out.clear();
  if (!reply) return;
  if (auto* r = std::get_if<ReplyRegisters>(&*reply))
    out.assign(r->values.begin(), r->values.end());
  else if (auto* b = std::get_if<ReplyBits>(&*reply))
    for (bool x : b->values) out.push_back(x ? 1 : 0);
}

inline std::vector<std::uint16_t> words_of(const std::optional<ModbusReply>& reply) {
  std::vector<std::uint16_t> w;
  words_into(reply, w);
  return w;
}

inline bool carries_values(const std::optional<ModbusReply>& reply) {
  return reply && (std::holds_alternative<ReplyRegisters>(*reply) || std::holds_alternative<ReplyBits>(*reply));
}

// The first device of the connection with the unit address.
inline std::optional<std::size_t> first_device_of(const ConnectionTask& task, std::uint8_t unit) {
  for (std::size_t i = 0; i < task.polls.size(); ++i)
    if (task.polls[i].unit == unit) return i;
  return std::nullopt;
}

}  // namespace mb::engine
