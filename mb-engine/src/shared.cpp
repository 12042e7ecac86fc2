// The shared epoch, the lookups of the shared state and a view's word that it drew a
// simulator's requests.
#include "mb/engine/shared.hpp"

#include <ctime>

#include "mb/engine/served_watch.hpp"

namespace mb::engine {

namespace {
// The monotonic clock, which the steady clock is made of, read straight: a poll reads it a few
// times, and the library's steady clock adds a call of its own each time.
std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

std::uint64_t now_us() {
  static const std::int64_t epoch = monotonic_ns();
  const std::int64_t ns = monotonic_ns();
  if (ns < epoch) return 0;
  return static_cast<std::uint64_t>((ns - epoch) / 1000);
}

void requests_drawn(const SharedModel& model, std::string_view id) {
  for (const auto& s : model.simulators)
    if (s.connection_id == id && s.served_watch) s.served_watch->drawn();
}

ConnectionState* find_connection_state(std::vector<ConnectionState>& connections, std::string_view id) {
  for (auto& c : connections)
    if (c.profile.id == id) return &c;
  return nullptr;
}

const ConnectionState* find_connection_state(const std::vector<ConnectionState>& connections, std::string_view id) {
  for (auto& c : connections)
    if (c.profile.id == id) return &c;
  return nullptr;
}

void set_connection_failed(ModbusSharedState& shared, std::string_view id, std::string text, FailureKind kind) {
  auto at = now_us();
  shared.publish([&](SharedModel& m) {
    if (auto* c = find_connection_state(m.connections, id))
      c->status = ConnectionStatus::failed(std::move(text), std::nullopt, at, kind);
  });
}

}  // namespace mb::engine
