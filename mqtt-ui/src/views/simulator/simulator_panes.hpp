#pragma once
// The simulator page's panes: the served-topics and connected-clients cells, the waiting
// lines and the faults pane with its five switches.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sim.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

void served_topic_cell(const vantry::GridCellCtx& cell, const mqtt::engine::TopicEntry& entry, std::int64_t now_ms,
                       const mqtt::engine::MqttSessionRecord& session, vantry::Palette pal);
void connected_client_cell(const vantry::GridCellCtx& cell, const mqtt::engine::SimClientRow& client,
                           const std::optional<std::string>& own_id, vantry::Palette pal, bool slow_consumer);
void waiting_line(const mqtt::engine::SimWaitingRow& row, vantry::Palette pal);

// A switch flipped this frame: the fault's index and its new state.
struct FaultRequest {
  std::uint8_t fault = 0;
  bool on = false;
  friend bool operator==(const FaultRequest&, const FaultRequest&) = default;
};
// The pane's content (inside the page's inspector panel): the switches, then the note.
std::optional<FaultRequest> faults_pane(const std::vector<std::uint8_t>& active, vantry::Palette pal);

}  // namespace mqtt::ui
