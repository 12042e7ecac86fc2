/*
 * Draws the page for one simulated server each frame and turns flipped fault switches into
 * actions. simulator_page runs the frame: header strip, at most one banner, the fault panel, then
 * the node grid, all read from the same BenchView. The wording and colour choices sit in free
 * functions that make no ImGui calls, and the drawing helpers take their texts and roles from
 * them. Nothing here writes to the bench: a flipped switch is appended to the caller's action
 * list, and the page shows the new state once the BenchView passed in carries it. The bit number
 * ties together the switch texts, the bench's fault mask and the action.
 */
#include "views/simulator/simulator_page.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "opc/engine/sim/faults.hpp"
#include "store/settings_file.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {
namespace {

using vantry::Role;

// Reduces an OPC UA StatusCode to its severity, kept in the top two bits: 0 is Good, 1 Uncertain,
// and both 2 and 3 count as Bad. For example 0x40000000 >> 30 is 1, while 0x80000000 >> 30 is 2.
// The lower 30 bits never affect how a cell looks.
std::uint8_t status_class(std::uint32_t status) {
  const std::uint32_t top = status >> 30;
  return top == 0 ? 0 : top == 1 ? 1 : 2;
}

// Places its texts by hand with the painter, so the layout cursor does not move while they are
// painted. The cursor is moved only to lay a hover area over the logins, and is then put back so
// that the whole strip can be allocated from its origin.
void header_strip(const std::string& url, const BenchView& bench, std::string_view login_text,
                  const vantry::Palette& theme) {
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  constexpr float height = 32;
  const vantry::Painter painter = vantry::Painter::window();
  // Centres on 31 of the 32 points, which gives 15.5 below the top: the last point belongs to the
  // separator line.
  const float middle = o.y + (height - 1) / 2;
  float x = o.x + 12;
  // Paints one text at the running x, moves x past it plus a gap of 6, and returns the painted
  // rectangle. The calls therefore have to come in reading order.
  auto label = [&](std::string_view text, vantry::FontId font, Role colour) {
    const vantry::Galley g = vantry::kit_layout_plain(text, font, theme[colour]);
    const ImVec2 at{x, middle - g.size.y / 2};
    vantry::paint_galley(painter, at, g);
    x += g.size.x + 6;
    return ImRect(at, {at.x + g.size.x, at.y + g.size.y});
  };
  label("Serving", vantry::proportional(12), Role::text_muted);
  label(url, vantry::monospace(12), Role::text);
  const ImRect logins = label("\xC2\xB7 security None and Basic256Sha256 \xC2\xB7 Anonymous and operator",
                              vantry::proportional(12), Role::text_muted);
  // Where the operator's password comes from, on the logins it names.
  ImGui::SetCursorScreenPos(logins.Min);
  const vantry::Response login = vantry::kit_allocate(logins.GetSize(), ImGui::GetID("sim-logins"), vantry::Sense::hover);
  vantry::kit_hover_tooltip(login, login_text);
  // Without this reset the strip allocated at the end would start at the logins instead of the
  // left edge, and what follows would be shifted.
  ImGui::SetCursorScreenPos(o);
  const SimStateText state = sim_state_text(bench);
  const vantry::Galley g = vantry::kit_layout_plain(state.text, vantry::proportional(12), theme[state.colour]);
  vantry::paint_galley(painter, {o.x + w - 10 - g.size.x, middle - g.size.y / 2}, g);
  painter.hline(o.x, o.x + w, std::floor(o.y + height - 1) + 0.5f, theme[Role::separator]);
  vantry::kit_allocate({w, height}, ImGui::GetID("sim-header"), vantry::Sense::hover);
}

// The background is 9 % danger mixed into the window colour. An empty tint leaves the choice of
// background to framed_notice.
void banner(const SimBanner& b, const vantry::Palette& theme) {
  std::optional<vantry::Color> tint;
  if (b.tinted) tint = vantry::kit_color_mix(theme[Role::danger], 0.09f, theme[Role::window]);
  framed_notice(b.notice, tint);
}

// Draws one row per fault bit and reports a flip as an action. Item spacing is zero for the whole
// list, since each row adds its own 10 points above and below and draws its own separator.
void fault_switch_list(const BenchView& bench, std::vector<OpcUiAction>& actions, const vantry::Palette& theme) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  const auto& switches = sim_fault_switches();
  for (std::uint8_t bit = 0; bit < 7; ++bit) {
    ImGui::PushID(bit);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({o.x + 12, o.y + 10});
    // A local copy of the bench's bit, for example faults 0b100 gives true for bit 2 only. The
    // action is built from this copy after the switch has run.
    bool on = (bench.faults >> bit) & 1u;
    // The row's right margin is 12 pt too: the switch lays its texts out in what is left of it.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float work_right = window->WorkRect.Max.x, region_right = window->ContentRegionRect.Max.x;
    // Both right edges are narrowed for this one call and restored straight after it. Left
    // narrowed, they would shrink the width that the next row measures, and each row would come
    // out shorter than the one before.
    window->WorkRect.Max.x = window->ContentRegionRect.Max.x = o.x + w - 12;
    const bool changed = vantry::kit_switch(on, switches[bit].title, switches[bit].note).changed;
    window->WorkRect.Max.x = work_right;
    window->ContentRegionRect.Max.x = region_right;
    if (changed) actions.push_back(sim_fault_action(bit, on));
    // Reads the rectangle of the last submitted item, so no other ImGui item may be added between
    // the switch and this line.
    const float bottom = ImGui::GetItemRectMax().y + 10;
    vantry::Painter::window().hline(o.x, o.x + w, bottom - 0.5f, theme[Role::separator]);
    ImGui::SetCursorScreenPos({o.x, bottom});
    // Moving the cursor alone does not extend the window's content; the zero-height item at the
    // new position does, so the row's bottom padding counts in the scroll height.
    ImGui::Dummy({w, 0});
    ImGui::PopID();
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

// Paints the status stripe, the name with its fainter area, and a pencil on writable nodes when
// there is room for it.
void node_cell(const vantry::GridCellCtx& cell, const BenchRow& row, const vantry::Palette& theme) {
  if (auto stripe = sim_stripe(row.status))
    cell.painter.fill_rect(cell.rect.Min, {cell.rect.Min.x + 2, cell.rect.Max.y}, 0, theme[*stripe]);
  vantry::TextJob job;
  job.add(row.name, vantry::monospace(12.5f), theme[Role::text]);
  if (!row.area.empty()) job.add(" " + row.area, vantry::monospace(12.5f), theme[Role::text_faint]);
  const float used = vantry::grid_cell_text_job(cell, std::move(job));
  if (!row.writable) return;
  // The pencil is 12 wide and is placed by its centre. In a cell 190 wide, text of 150 puts the
  // centre at 170, below the limit of 178, so it is drawn; text of 160 gives 180 and the pencil is
  // left out rather than crowding the edge.
  const float centre = cell.rect.Min.x + 10 + used + 10;
  if (centre < cell.rect.Max.x - 12)
    vantry::kit_paint_glyph(cell.painter, {centre, (cell.rect.Min.y + cell.rect.Max.y) / 2},
                            vantry::icon_glyph("pencil").view(), 12, theme[Role::text_faint]);
}

// Colour, italic and strike follow the status, while the unit always stays upright and faint. A
// struck value without a unit is handed to the grid's own struck text; one with a unit needs its
// line drawn here.
void value_cell(const vantry::GridCellCtx& cell, const BenchRow& row, const vantry::Palette& theme) {
  const SimValueStyle style = sim_value_style(row.status);
  const vantry::FontId font = style.italic ? vantry::monospace_italic(12.5f) : vantry::monospace(12.5f);
  if (style.struck && row.unit.empty()) {
    vantry::grid_cell_text_struck(cell, row.value, font, theme[style.colour]);
    return;
  }
  vantry::TextJob job;
  job.add(row.value, font, theme[style.colour]);
  if (!row.unit.empty()) job.add(" " + row.unit, vantry::monospace(12.5f), theme[Role::text_faint]);
  const float used = vantry::grid_cell_text_job(cell, std::move(job));
  if (!style.struck) return;
  // The line crosses the value only, not its unit.
  const float value_width =
      std::min(vantry::kit_layout_plain(row.value, font, theme[style.colour]).size.x, used);
  // The text is right-aligned with a margin of 10, so the value ends where the unit begins. With
  // 60 used and a value of 40, the line runs from 70 to 30 points left of the cell's edge. The min
  // above keeps the line within the drawn text when that is narrower than the full value.
  const float right = cell.rect.Max.x - 10 - (used - value_width);
  const float y = std::round((cell.rect.Min.y + cell.rect.Max.y) / 2) + 0.5f;
  cell.painter.hline(right - value_width, right, y, vantry::kit_color_scale(theme[Role::danger], 0.6f));
}

}  // namespace

const std::array<SimFaultSwitch, 7>& sim_fault_switches() {
  // The simulator's own labels and notes, in bit order.
  static_assert(opc::sim::simulator_fault_count == 7);
  // Built once, on first use. The entries are string views, so the simulator's label and note
  // texts must stay alive as long as this array.
  static const std::array<SimFaultSwitch, 7> switches = [] {
    std::array<SimFaultSwitch, 7> out;
    for (unsigned i = 0; i < out.size(); ++i) {
      const auto fault = static_cast<opc::sim::SimulatorFault>(i);
      out[i] = {opc::sim::fault_label(fault), opc::sim::fault_note(fault)};
    }
    return out;
  }();
  return switches;
}

// A pending restart hides the fault count. Otherwise the set bits among the lowest seven are
// counted: 0b0000101 gives "2 faults on".
SimStateText sim_state_text(const BenchView& bench) {
  if (bench.restart_pending) return {"restarting the server", Role::warning};
  const int n = std::popcount(static_cast<unsigned>(bench.faults & 0x7F));
  if (n == 0) return {"no faults", Role::text_faint};
  return {fmt::format("{} fault{} on", n, n == 1 ? "" : "s"), Role::warning};
}

std::string sim_footer_text(std::uint32_t restarts) {
  if (restarts == 0) return "Values and messages change at once; the rest restart the server";
  return fmt::format("The server restarted {} time{} for a switch", restarts, restarts == 1 ? "" : "s");
}

// The failure message is tested first, so it wins even while restart_pending is still set.
std::optional<SimBanner> sim_banner(const BenchView& bench, const vantry::Palette& theme) {
  if (!bench.message.empty())
    return SimBanner{{korv::Severity::error, theme[Role::danger], "The server did not come back after a restart.", bench.message}, true};
  if (bench.restart_pending)
    return SimBanner{{korv::Severity::info, theme[Role::link], "Restarting the server for a fault switch.",
                      "Sessions drop and a client reconnects to the new behaviour."},
                     false};
  return std::nullopt;
}

SimValueStyle sim_value_style(std::uint32_t status) {
  switch (status_class(status)) {
    case 0: return {Role::value2, false, false};
    case 1: return {Role::warning, true, false};
    default: return {Role::danger, false, true};
  }
}

std::optional<vantry::Role> sim_stripe(std::uint32_t status) {
  switch (status_class(status)) {
    case 0: return std::nullopt;
    case 1: return Role::warning;
    default: return Role::danger;
  }
}

OpcUiAction sim_fault_action(std::uint8_t bit, bool on) { return action::SetSimFault{bit, on}; }

// Builds the sentence in pieces. Without a settings file the text states that the default is in
// force whatever default_in_force says, and leaves out how to change it, as there is no file to
// edit.
std::string sim_operator_login_text(const std::optional<std::filesystem::path>& settings_file, bool default_in_force) {
  // The built-in default is named where it is in force, so a user can log in with it; a password
  // of the user's own is never shown.
  const std::string in_force = fmt::format("the default password, \"{}\", is in force", default_operator_password);
  std::string out = "The operator logs in as \"operator\" with the password of the operator_password setting. ";
  if (!settings_file)
    return out + "No settings file is kept in this run (there is no configuration folder), so " + in_force + ".";
  out += fmt::format("Korvel reads it from {} when it starts", settings_file->string());
  if (default_in_force) out += "; " + in_force;
  return out + ". To change it, close Korvel, set \"operator_password\" in that file to the new password and start "
               "Korvel again.";
}

// The connection's id is pushed first, so the ImGui ids made below differ between the pages of two
// servers. Each push here needs its pop at the end, and no path returns early.
void simulator_page(const LiveConnection& connection, const BenchView& bench, std::string_view login_text,
                    std::vector<OpcUiAction>& actions) {
  const vantry::Palette theme = vantry::palette_for(vantry::kit_theme_dark());
  ImGui::PushID(connection.id.c_str());
  header_strip(connection.endpoint_url.empty() ? bench.url : connection.endpoint_url, bench, login_text, theme);
  if (auto b = sim_banner(bench, theme)) banner(*b, theme);

  vantry::InspectorHeader head;
  head.title = "Faults";
  head.second = "test a client against them";
  vantry::InspectorPanel::show(
      "sim-faults", head, [&] { fault_switch_list(bench, actions, theme); },
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 12});
        const vantry::Galley g =
            vantry::kit_layout_plain(sim_footer_text(bench.restarts), vantry::proportional(11), theme[Role::text_faint]);
        const vantry::Response r = vantry::kit_allocate(g.size, ImGui::GetID("sim-footer"), vantry::Sense::hover);
        vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
        ImGui::PopStyleVar();
      });

  static const std::array<vantry::GridColumn, 5> columns{{
      {std::nullopt, "node", 190, false, false},
      {std::nullopt, "NodeId", 200, false, false},
      {std::nullopt, "type", 62, false, false},
      {std::nullopt, "value", 122, true, false},
      {std::nullopt, "generator", 150, false, true},
  }};
  static const std::vector<BenchRow> no_rows;
  // A null rows pointer gives an empty grid. The fallback is static because the reference must
  // stay valid until show() has run.
  const std::vector<BenchRow>& rows = bench.rows ? *bench.rows : no_rows;
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(("sim-grid" + connection.id).c_str());
  grid.columns = columns;
  grid.row_count = rows.size();
  grid.theme = theme;
  // The column numbers follow the order of the columns array, so a column moved or inserted there
  // needs the same change here. The painter captures locals by reference and may only run inside
  // this function.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    const BenchRow& row = rows[cell.row];
    switch (cell.column) {
      case 0: node_cell(cell, row, theme); break;
      case 1: vantry::grid_cell_text(cell, row.node_id, vantry::monospace(12.5f), theme[Role::text_faint]); break;
      case 2: vantry::grid_cell_text(cell, row.data_type, vantry::proportional(12), theme[Role::text_faint]); break;
      case 3: value_cell(cell, row, theme); break;
      default: vantry::grid_cell_text(cell, row.generator, vantry::monospace(12.5f), theme[Role::text_faint]); break;
    }
  };
  grid.show();
  ImGui::PopID();
}

}  // namespace opc::ui::views
