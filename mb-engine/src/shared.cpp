// The shared epoch and the lookups of the shared state.
#include "mb/engine/shared.hpp"

#include <chrono>

namespace mb::engine {

namespace {
std::chrono::steady_clock::time_point epoch() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}
}  // namespace

std::uint64_t now_us() {
  auto e = epoch();
  auto now = std::chrono::steady_clock::now();
  if (now < e) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - e).count());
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
