#pragma once
// Writing the shared state from the engine thread: the engine log, the two wake rules and
// the one-record update that picks between them.
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/engine/shared.hpp"

namespace mqtt::engine {

void push_log_line(MqttSharedState& shared, std::optional<std::string_view> connection, std::string text);
void wake_views(MqttSharedState& shared);
void wake_if_watched(MqttSharedState& shared, std::string_view conn);
// Empties the packet list of `conn` (numbering goes on); false when there is no record.
bool clear_packets(MqttSharedState& shared, std::string_view conn);

// What decides whether a change wakes the views at once.
struct VisibleStatus {
  PhaseTag tag = PhaseTag::Connecting;
  std::uint32_t attempt = 0;
  std::uint64_t next_attempt_ms = 0;
  bool has_error = false;
  bool has_broker_disconnect = false;
  bool operator==(const VisibleStatus&) const = default;
};
VisibleStatus visible_status(const MqttSessionRecord& r);

// Runs `change` on the record of `conn` under the write lock (nothing when there is none),
// then wakes by the rule of visible changes. Gives whether the record was found.
template <class F>
bool update_record(MqttSharedState& shared, std::string_view conn, F&& change) {
  bool found = false, visible = false;
  shared.publish([&](MqttSharedModel& m) {
    MqttSessionRecord* r = find_record(m, conn);
    if (!r) return;
    found = true;
    const VisibleStatus before = visible_status(*r);
    change(*r);
    visible = !(before == visible_status(*r));
  });
  if (visible)
    wake_views(shared);
  else
    wake_if_watched(shared, conn);
  return found;
}

}  // namespace mqtt::engine
