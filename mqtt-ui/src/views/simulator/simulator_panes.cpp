/*
 * Draws the inner pieces of the simulator page: single grid cells, one waiting line and the
 * content of the faults pane. The grids call the cell functions with a column number, and the
 * texts come from the model, so these functions mostly choose font and colour. Nothing here
 * changes the simulator; a flipped switch is handed back to the caller, which turns it into a
 * request.
 */
#include "views/simulator/simulator_panes.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "views/common/draw.hpp"
#include "views/common/payload_cell.hpp"
#include "views/simulator/simulator_model.hpp"

namespace mqtt::ui {

// The case numbers follow the order of topic_columns in simulator_view.cpp, so a column moved
// there must be moved here too. Other column numbers paint nothing.
void served_topic_cell(const vantry::GridCellCtx& cell, const mqtt::engine::TopicEntry& entry, std::int64_t now_ms,
                       const mqtt::engine::MqttSessionRecord& session, vantry::Palette pal) {
  static constexpr auto pin = vantry::icon_glyph("pin");
  const vantry::Color text = pal[vantry::Role::text], faint = pal[vantry::Role::text_faint];
  switch (cell.column) {
    case 0: vantry::grid_cell_text_job(cell, topic_path_job({}, entry.name, text, faint)); break;
    case 1: vantry::grid_cell_text(cell, topic_publisher(entry.name), vantry::proportional(12), faint); break;
    case 2: vantry::grid_cell_text(cell, topic_qos_text(entry), vantry::monospace(12.5f), text); break;
    case 3:
      // The pin's centre is 16 from the cell's left edge and halfway down; a topic that isn't
      // retained leaves the cell empty.
      if (entry.retained_present)
        vantry::kit_paint_glyph(cell.painter, {cell.rect.Min.x + 16, (cell.rect.Min.y + cell.rect.Max.y) / 2}, pin.view(), 12,
                                faint);
      break;
    case 4: vantry::grid_cell_text(cell, topic_rate_text(entry, now_ms), vantry::monospace(12.5f), text); break;
    case 5:
      // The payload exists only with a last message, so the test also guards the access. The
      // session's Sparkplug state goes along with the topic name for the payload text.
      if (entry.last) vantry::grid_cell_text_job(cell, payload_cell_text(session.sparkplug, entry.name, entry.last->payload, pal));
      break;
    default: break;
  }
}

// The case numbers pair with client_columns in simulator_view.cpp. Role and in-flight both come
// from client_cells, so the two cells agree on which row is this session's.
void connected_client_cell(const vantry::GridCellCtx& cell, const mqtt::engine::SimClientRow& client,
                           const std::optional<std::string>& own_id, vantry::Palette pal, bool slow_consumer) {
  const vantry::Color text = pal[vantry::Role::text];
  switch (cell.column) {
    case 0: vantry::grid_cell_text(cell, client.client_id, vantry::monospace(12.5f), text); break;
    case 1:
      vantry::grid_cell_text(cell, client_cells(client, own_id, slow_consumer).role, vantry::proportional(12),
                             pal[vantry::Role::text_faint]);
      break;
    case 2: vantry::grid_cell_text(cell, client.version, vantry::monospace(12.5f), text); break;
    case 3: vantry::grid_cell_text(cell, keep_alive_text(client), vantry::monospace(12.5f), text); break;
    case 4: vantry::grid_cell_text(cell, fmt::format("{}", client.subscriptions), vantry::monospace(12.5f), text); break;
    case 5: {
      const ClientCells c = client_cells(client, own_id, slow_consumer);
      vantry::grid_cell_text(cell, c.in_flight, vantry::monospace(12.5f), c.warning ? pal[vantry::Role::warning] : text);
      break;
    }
    default: break;
  }
}

void waiting_line(const mqtt::engine::SimWaitingRow& row, vantry::Palette pal) {
  // An empty item 12 wide, followed by SameLine without spacing, sets the text in by 12.
  ImGui::Dummy({12, 0});
  ImGui::SameLine(0, 0);
  painted_text(waiting_text(row), vantry::monospace(12), pal[vantry::Role::text_muted]);
}

// Returns at most one flip a frame, the first in table order. The pane keeps no state of its own:
// the switches follow the active list, so a flip the caller drops is gone in the next frame.
std::optional<FaultRequest> faults_pane(const std::vector<std::uint8_t>& active, vantry::Palette pal) {
  static constexpr auto info = vantry::icon_glyph("info");
  std::optional<FaultRequest> request;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  ImGui::Dummy({0, 4});
  const auto& table = sim_fault_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto index = static_cast<std::uint8_t>(i);
    // A local copy for the switch to work on; the active list itself stays as it is.
    bool on = std::find(active.begin(), active.end(), index) != active.end();
    ImGui::Indent(12);
    // The switch call must come before the test of request, because it also draws: the other way
    // round, the switches below a flipped one would vanish for that frame.
    if (vantry::kit_switch(on, table[i].label, table[i].description).changed && !request) request = FaultRequest{index, on};
    ImGui::Unindent(12);
    ImGui::Dummy({0, 8});
  }
  vantry::TextJob note;
  note.add("The embedded broker and the edge node run inside Korvel; nothing leaves this computer.", vantry::proportional(12),
           pal[vantry::Role::text_muted]);
  mqtt_icon_note(info.view(), std::move(note), false);
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
  return request;
}

}  // namespace mqtt::ui
