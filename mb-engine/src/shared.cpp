// The shared epoch, the lookups of the shared state and a view's word that it drew a
// simulator's requests.
#include "mb/engine/shared.hpp"

#include <chrono>

#include "mb/engine/served_watch.hpp"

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
