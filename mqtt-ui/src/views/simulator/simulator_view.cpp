/*
 * Lays out the simulator page: a start screen while there is no status, otherwise the header
 * strip, the banners, the faults panel and two stacked grids. All of it is drawn from one status
 * and one session per frame, and clicks are appended to the context's action list, so the data
 * does not change halfway through. The order matters, since the grids share the height left once
 * everything before them is placed. The upper grid gets what the clients block does not need.
 */
#include "views/simulator/simulator_view.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "model/text/formats.hpp"
#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "views/common/draw.hpp"
#include "views/simulator/simulator_model.hpp"
#include "views/simulator/simulator_panes.hpp"

namespace mqtt::ui {
namespace {

// Used in the height sums for both the "Connected clients" bar and the "Waiting" bar.
constexpr float section_bar_height = 30;

void stopped_state(MqttViewContext& ctx) {
  static constexpr auto flask = vantry::icon_glyph("flask-conical");
  static constexpr auto play = vantry::icon_glyph("play");
  const ImVec2 below = vantry::kit_empty_state(
      flask.view(), "The simulator is stopped",
      "Start it to serve a bench broker with a Sparkplug edge node and two JSON publishers on this computer.");
  vantry::KitButton b;
  b.glyph = std::string(play.view());
  b.label = "Start the simulator";
  b.kind = vantry::ButtonKind::primary;
  const float w = vantry::kit_button_width(b);
  // Centres the button under the text, which needs its width beforehand: with below.x at 400 and a
  // width of 160 it starts at 320.
  ImGui::SetCursorScreenPos({below.x - w / 2, below.y + 16});
  if (vantry::kit_button(b).clicked) ctx.actions.emplace_back(ui_request::StartSimulator{});
}

// Gives whether "Stop" was clicked.
bool header_strip(const MqttViewContext& ctx, const mqtt::engine::MqttSimStatus& status) {
  static constexpr auto square = vantry::icon_glyph("square");
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = strip_row(38);
  // The position below the strip is kept, because the Stop button is placed absolutely and moves
  // the cursor; it is put back before returning.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The middle of the upper 37 of the strip's 38, which is 18.5; the float divisor keeps the half.
  // Swatch and label are centred on it.
  const float mid = at.y + 37 / 2.0f;
  const auto c = parse_profile_color(ctx.profile.color);
  // The swatch starts 14 from the left and is 8 wide; the label follows 6 after it.
  const float sx = at.x + 10 + 4;
  vantry::Painter::window().fill_rect({sx, mid - 4}, {sx + 8, mid + 4}, 2, vantry::premul(c[0], c[1], c[2], c[3]));
  vantry::TextJob label;
  label.add("Serving ", vantry::proportional(12), pal[vantry::Role::text]);
  label.add(status.url, vantry::monospace(12), pal[vantry::Role::text]);
  label.add(sim_header_tail(status), vantry::proportional(12), pal[vantry::Role::text_muted]);
  const vantry::Galley g = vantry::kit_layout(std::move(label));
  vantry::paint_galley(vantry::Painter::window(), {sx + 8 + 6, mid - g.size.y / 2}, g);

  vantry::KitButton stop;
  stop.glyph = std::string(square.view());
  stop.label = "Stop";
  stop.kind = vantry::ButtonKind::quiet;
  const float w = vantry::kit_button_width(stop);
  // Measured from the right edge: in a strip 900 wide a button of 60 starts at 832, which leaves 8
  // free.
  ImGui::SetCursorScreenPos({at.x + width - 8 - w, mid - 14});
  const bool clicked = vantry::kit_button(stop).clicked;
  ImGui::SetCursorScreenPos(after);
  return clicked;
}

// Built once and shared by all frames. served_topic_cell picks its content by position in this
// array, so the order is tied to that switch.
const std::array<vantry::GridColumn, 6>& topic_columns() {
  static const std::array<vantry::GridColumn, 6> columns{{
      {std::nullopt, "topic", 260, false, true},
      {std::nullopt, "publisher", 100, false, false},
      {std::nullopt, "QoS", 46, true, false},
      {std::nullopt, "retained", 70, false, false},
      {std::nullopt, "msg/s", 60, true, false},
      {std::nullopt, "last payload", 200, false, false},
  }};
  return columns;
}

// The order is tied in the same way to the switch in connected_client_cell.
const std::array<vantry::GridColumn, 6>& client_columns() {
  static const std::array<vantry::GridColumn, 6> columns{{
      {std::nullopt, "client id", 220, false, true},
      {std::nullopt, "role", 150, false, false},
      {std::nullopt, "MQTT", 60, false, false},
      {std::nullopt, "keep-alive", 84, true, false},
      {std::nullopt, "subscriptions", 100, true, false},
      {std::nullopt, "in flight", 80, true, false},
  }};
  return columns;
}

// With these flags the section children neither scroll nor paint a background, so a section bar
// can't be scrolled out of its block.
constexpr ImGuiWindowFlags section_flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                           ImGuiWindowFlags_NoBackground;

void served_topics_section(MqttViewContext& ctx, float height, vantry::Palette pal) {
  const auto rows = served_topics(ctx.session);
  // In a low window the height passed in can be zero or negative, which ImGui would take as "fill
  // the rest" or as a distance from the bottom edge. The floor of 1 keeps it a real height.
  ImGui::BeginChild("mq-sim-served", {0, std::max(height, 1.0f)}, false, section_flags);
  vantry::kit_section_bar("Served topics", fmt::format("{}", rows.size()), false);
  vantry::RichGrid grid;
  const std::string id = fmt::format("mq-sim-topics{}", ctx.profile.id);
  // The profile id in the name gives each connection's grid its own id.
  grid.id = ImGui::GetID(id.c_str());
  grid.columns = topic_columns();
  grid.row_count = rows.size();
  grid.theme = pal;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    // The bounds check also protects the session pointer: without a session rows is empty, so the
    // dereference is not reached.
    if (cell.row < rows.size()) served_topic_cell(cell, *rows[cell.row], ctx.now_ms, *ctx.session, pal);
  };
  const vantry::RichGridResponse r = grid.show();
  // A clicked row is checked against this frame's rows before its topic name is read.
  if (r.clicked && *r.clicked < rows.size()) append_open_topic(ctx.actions, ctx.profile.id, rows[*r.clicked]->name);
  ImGui::EndChild();
}

void clients_section(MqttViewContext& ctx, const mqtt::engine::MqttSimStatus& status, float height, vantry::Palette pal) {
  // Own id and fault state are looked up once here and passed to the cells, not searched for again
  // in each one.
  const std::optional<std::string> own_id = session_client_id(ctx.session);
  const bool slow = fault_active(status, SimFault::SlowConsumer);
  ImGui::BeginChild("mq-sim-clients-block", {0, height}, false, section_flags);
  vantry::kit_section_bar("Connected clients", fmt::format("{}", status.clients.size()), true);
  // The waiting list needs its bar plus 20 a line, so two lines take 30 + 40 = 70; an empty list
  // takes nothing and gets no bar.
  const float waiting = status.waiting.empty() ? 0 : section_bar_height + 20.0f * static_cast<float>(status.waiting.size());
  // The grid gives up room for the waiting list but keeps at least its header and one row.
  const float grid_height = std::max(ImGui::GetContentRegionAvail().y - waiting, vantry::kGridHeaderHeight + vantry::kGridRowHeight);
  ImGui::BeginChild("mq-sim-clients-grid", {0, grid_height}, false, section_flags);
  vantry::RichGrid grid;
  const std::string id = fmt::format("mq-sim-clients{}", ctx.profile.id);
  grid.id = ImGui::GetID(id.c_str());
  grid.columns = client_columns();
  grid.row_count = status.clients.size();
  grid.theme = pal;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row < status.clients.size()) connected_client_cell(cell, status.clients[cell.row], own_id, pal, slow);
  };
  (void)grid.show();
  ImGui::EndChild();
  if (!status.waiting.empty()) {
    vantry::kit_section_bar("Waiting", fmt::format("{}", status.waiting.size()), true);
    for (std::size_t i = 0; i < status.waiting.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      waiting_line(status.waiting[i], pal);
      ImGui::Dummy({0, 4});
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
}

}  // namespace

// Both ways out pop the spacing pushed here; a new early return has to do the same, or the style
// would leak into whatever is drawn next.
void broker_simulator_view(MqttViewContext& ctx) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (!ctx.sim) {
    stopped_state(ctx);
    ImGui::PopStyleVar();
    return;
  }
  const auto& status = *ctx.sim;
  const vantry::Palette pal = vantry::kit_theme();
  // Stopping is just a request, so the rest of the page is still drawn from the same status in
  // this frame.
  if (header_strip(ctx, status)) ctx.actions.emplace_back(ui_request::Engine{mqtt::engine::cmd::StopSimulator{}});
  const auto banners = sim_banners(status, ctx.session);
  for (std::size_t i = 0; i < banners.size(); ++i) {
    const SimBanner& b = banners[i];
    ImGui::PushID(static_cast<int>(i));
    (void)status_banner(b.severity, pal[b.colour], b.title, b.body, b.tinted);
    ImGui::PopID();
  }

  vantry::InspectorHeader header;
  header.title = "Faults";
  header.second = "test a client against them";
  header.note = "Faults apply at once";
  std::optional<FaultRequest> flip;
  const std::string panel_id = fmt::format("mq-sim-faults{}", ctx.profile.id);
  // The callback hands its result out through the captured flip, which is read after the panel has
  // been shown. The fault request is therefore appended once the panel is finished.
  vantry::InspectorPanel::show(panel_id.c_str(), header, [&] { flip = faults_pane(status.faults, pal); });
  if (flip) append_fault_flip(ctx.actions, flip->fault, flip->on);

  // Read after the header, the banners and the panel, so it holds what they left over.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // With 3 clients the block takes 132 + 30 = 162, so of 600 available the served topics get 438.
  const float clients = clients_block_height(status.clients.size()) + section_bar_height;
  served_topics_section(ctx, avail.y - clients, pal);
  clients_section(ctx, status, std::max(clients, 1.0f), pal);
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
