// The simulator's shared records: the arrival notice, the front's record, the options read
// from the environment, and the fault switch and server stop on the bench handle.
#include <asio/post.hpp>

#include <cstdlib>

#include "korv/text/unicode.hpp"
#include "opc/engine/sim/records.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "opc/engine/sim_control.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

namespace {

// Reads fault and endpoint settings from text, and gives the bench handle its two controls. A
// fault change edits the shared bits, then counts a generation and tells the supervisor. A server
// stop takes the handles out of their slot, signals them and marks the status. The arrival notice
// keeps one permit under a mutex, however often it is notified before the next take.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

}  // namespace

void ArrivalNotice::notify() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
    waker = waker_;
  }
  // Called on a copy after the mutex is released, so a waker that calls take() does not deadlock.
  if (waker) waker();
}

bool ArrivalNotice::take() {
  std::lock_guard lock(mutex_);
  const bool had = permit_;
  permit_ = false;
  return had;
}

void ArrivalNotice::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::shared_ptr<FrontState> new_front_state() { return std::make_shared<FrontState>(); }

// Fault number n sets bit n, so faults 0 and 2 give mask 5. A name that fault_from_id does not
// know adds no bit and the rest still count; unset text or invalid UTF-8 gives 0.
std::uint16_t faults_from_text(std::optional<std::string_view> text) {
  if (!text || !korv::text::is_valid_utf8(*text)) return 0;
  std::uint16_t mask = 0;
  std::string_view rest = *text;
  for (;;) {
    const auto comma = rest.find(',');
    if (const auto fault = fault_from_id(trim_space(rest.substr(0, comma))))
      mask = static_cast<std::uint16_t>(mask | (1u << static_cast<unsigned>(*fault)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return mask;
}

SimEndpoints endpoints_from_text(std::optional<std::string_view> text) {
  if (!text) return SimEndpoints::All;
  if (*text == "none") return SimEndpoints::NoneOnly;
  if (*text == "encrypted") return SimEndpoints::EncryptedOnly;
  return SimEndpoints::All;
}

std::uint16_t faults_from_env() { return faults_from_text(env_text("OPC_UI_SIM_FAULTS")); }
SimEndpoints endpoints_from_env() { return endpoints_from_text(env_text("OPC_UI_SIM_ENDPOINTS")); }

std::string url_host_text(std::string_view host) {
  // A colon marks an IPv6 literal: ::1 becomes [::1], while [::1] and a plain host name stay as
  // they are.
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) return "[" + std::string(host) + "]";
  return std::string(host);
}

}  // namespace opc::sim

namespace opc {

void switch_fault(SimControl& control, SimFault fault, bool on) {
  FaultSet& faults = *control.faults;
  const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(fault));
  // The freeze time is stored before the bit, so a reader that sees the bit finds the time in
  // place. Switching the fault on when it is already on keeps the earlier time.
  if (fault == SimFault::FrozenTimestamps && on && !(faults.bits.load() & bit))
    faults.frozen_at_ms.store(frozen_timestamp_now_ms());
  std::uint16_t old = faults.bits.load();
  std::uint16_t next = 0;
  do {
    const auto kept = static_cast<std::uint16_t>(old & sim_fault_mask);
    next = static_cast<std::uint16_t>(on ? (kept | bit) : (kept & ~bit));
    // No change means no new generation and no command. When the exchange fails it reloads old, so
    // the next round keeps a switch made meanwhile by another thread.
    if (next == kept) return;
  } while (!faults.bits.compare_exchange_weak(old, next));
  // Counted after the bits are stored: a supervisor that receives n finds that change already in
  // place.
  const std::uint64_t n = control.fault_generation.fetch_add(1) + 1;
  control.status->modify([](SimStatus& s) { ++s.changes; });
  control.supervisor->send(SupervisorCommand{SupervisorCommand::FaultSwitch, n});
}

void stop_server(SimControl& control) {
  std::shared_ptr<sim::ServerHandles> handles;
  {
    std::lock_guard lock(control.server_mutex);
    // Taken out under the lock, so a second call finds the slot empty; the stop itself runs with
    // the lock released.
    handles = std::move(control.server);
    control.server.reset();
  }
  if (handles) {
    if (handles->stop) handles->stop->request_stop();
    // The task's abort signal belongs to the simulator's thread: the abort is posted there.
    if (handles->task) asio::post(handles->executor, [task = handles->task] { abort_task(task); });
  }
  control.status->modify([](SimStatus& s) {
    s.stopped = true;
    ++s.changes;
  });
}

}  // namespace opc
