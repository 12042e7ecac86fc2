/*
 * Draws the simulator's page each frame: a header with status, tabs and the start button, then the
 * chosen tab. Data comes from the engine's published snapshot, and changes go back as commands
 * queued on the context, never by writing to the snapshot. What must survive between frames, such
 * as the tab, the selection, an open cell edit and the fault values being edited, lives in a model
 * the view holds. Published faults are merged into that model before anything is drawn, because
 * the header counts them and the Faults tab edits them in place.
 */
#include "views/sim/sim_view.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "views/common/empty_state.hpp"
#include "views/common/glyph.hpp"
#include "views/common/notice.hpp"
#include "views/map/grid_cells.hpp"
#include "views/common/shared.hpp"
#include "views/sim/edit_grid/edit_grid.hpp"
#include "views/sim/edits.hpp"
#include "views/sim/faults.hpp"
#include "views/sim/header.hpp"
#include "views/common/workspace.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/sides.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

// Reserved above both scrolling grids; the heading is painted into it after the rows.
constexpr float grid_header_height = 30;

// Compares with the last published faults, not with the edited ones, so a local change stays
// visible while the engine has not yet published another state. An empty `seen` counts as
// different, which fills the model on the first frame. Once the published faults differ, edited
// values and field texts are both overwritten.
void take_in_faults(SimTabModel& model, const engine::SimulatorFaults& published) {
  if (model.seen && *model.seen == published) return;
  model.seen = published;
  model.faults = published;
  for (std::size_t i = 0; i < model.texts.size(); ++i) {
    model.texts[i] = fmt::format("{}", fault_param_value(published, static_cast<FaultParam>(i)));
  }
}

// A band across the area with a rule along its bottom: its rectangle, the middle of its
// content and where the layout goes on below it.
struct Band {
  ImRect rect;
  float mid = 0;
  ImVec2 after;
};
// The corner is read before the Dummy moves the cursor, and `after` once it has moved. The middle
// leaves out the rule's point at the bottom: a 36-point band at y 0 has its rule at 35.5 and its
// middle at 17.5.
Band band(const vantry::Palette& pal, float height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({width, height});
  const ImRect rect(at, {at.x + width, at.y + height});
  vantry::Painter::window().hline(rect.Min.x, rect.Max.x, std::floor(rect.Max.y) - 0.5f, pal[Role::separator]);
  return Band{rect, (rect.Min.y + rect.Max.y - 1) / 2, ImGui::GetCursorScreenPos()};
}

// One line of coloured segments cut with "…" to `width`, painted with its left end at x and
// its middle at y.
void segments_line(const std::vector<std::pair<std::string, Role>>& segments, const vantry::Palette& pal, float x, float y,
                   float width) {
  vantry::TextJob job;
  for (const auto& [text, role] : segments) job.add(text, vantry::proportional(12), pal[role]);
  const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), width));
  vantry::paint_galley(vantry::Painter::window(), {x, y - g.size.y / 2}, g);
}

// Adds 4 points for the control and 2 for each gap: three items cost 8 on top of their own widths.
// Needs at least one item, as size() - 1 is unsigned. Both forms are measured before either is
// drawn, so the header can choose between them.
float seg_width(std::span<const vantry::SegItem<SimTab>> items, bool compact, const vantry::Palette& pal) {
  float total = 4 + 2.0f * static_cast<float>(items.size() - 1);
  for (const auto& it : items)
    total += vantry::SegControl<SimTab>::item_layout(it, compact, pal[Role::text], pal[Role::text_faint]).width;
  return total;
}

// Measures everything first, lets sim_header_layout choose the forms, then paints at absolute
// positions inside the band. The status sits at the left, the button and tabs are placed inwards
// from the right edge, and the summary takes what remains between them.
void header(ModbusViewContext& ctx, const SimViewState& view, SimTabModel& model, const engine::SimulatorSnapshot& sim,
            const SimDisplay& shown) {
  const vantry::Palette& pal = ctx.palette;
  const auto [rect, mid, after] = band(pal, 36);

  std::array<vantry::SegItem<SimTab>, 3> tabs{};
  tabs[0].glyph = MB_GLYPH("panels-top-bottom");
  tabs[0].label = "Registers";
  tabs[0].value = SimTab::Registers;
  tabs[1].glyph = MB_GLYPH("skull");
  tabs[1].label = "Faults";
  // Counted from the edited faults, so a switch just flipped shows in the count without waiting
  // for the engine to publish it.
  tabs[1].secondary = std::to_string(faults_on(model.faults));
  tabs[1].value = SimTab::Faults;
  tabs[2].glyph = MB_GLYPH("arrow-left-right");
  tabs[2].label = "Requests";
  tabs[2].value = SimTab::Requests;
  vantry::KitButton toggle;
  toggle.glyph = sim.running ? MB_GLYPH("square") : MB_GLYPH("play");
  toggle.label = sim.running ? "Stop" : "Start";
  toggle.kind = sim.running ? vantry::ButtonKind::secondary : vantry::ButtonKind::primary;

  SimHeaderWidths widths;
  widths.status = std::max(vantry::kit_layout_plain("Running", vantry::proportional(12), pal[Role::text]).size.x,
                           vantry::kit_layout_plain("Stopped", vantry::proportional(12), pal[Role::text]).size.x);
  widths.tabs = seg_width(tabs, false, pal);
  widths.tabs_compact = seg_width(tabs, true, pal);
  widths.button = vantry::kit_button_width(toggle);
  // A copy that differs in icon_only alone, so both forms keep the same glyph and kind and share
  // one click handler.
  vantry::KitButton icon = toggle;
  icon.icon_only = true;
  widths.button_icon = vantry::kit_button_width(icon);
  const SimHeaderLayout layout = sim_header_layout(rect.GetWidth(), widths);

  // The status at the left.
  const char* state = sim.running ? "Running" : "Stopped";
  ImGui::SetCursorScreenPos({rect.Min.x + 10, mid - 8});
  const vantry::TagState tag = sim.running ? vantry::TagState::done : vantry::TagState::idle;
  const vantry::Response status =
      vantry::kit_status_indicator(tag, layout.status_glyph_only ? std::nullopt : std::optional<std::string_view>(state));
  // With the word gone, the tooltip is where the state can still be read.
  if (layout.status_glyph_only) vantry::kit_hover_tooltip(status, state);

  // The tabs and the button at the right end.
  const float tabs_width = layout.compact_tabs ? widths.tabs_compact : widths.tabs;
  const float button_width = layout.icon_button ? widths.button_icon : widths.button;
  // Works from the right: an edge at 600 with a button of 70 and tabs of 250 puts the button at
  // 522 and the tabs at 264.
  const float button_x = rect.Max.x - 8 - button_width;
  const float tabs_x = button_x - 8 - tabs_width;
  ImGui::SetCursorScreenPos({tabs_x, mid - 14});
  // Runs before simulator_view switches on model.tab, so a newly picked tab is drawn in the same
  // frame.
  vantry::SegControl<SimTab>::show(model.tab, tabs, layout.compact_tabs);
  ImGui::SetCursorScreenPos({button_x, mid - 14});
  if (vantry::kit_button(layout.icon_button ? icon : toggle).clicked) {
    // Queues the request and leaves the snapshot alone; status and button label change when a
    // snapshot with the new state arrives.
    if (sim.running) ctx.commands.push_back(engine::cmd::StopSimulator{view.connection});
    else ctx.commands.push_back(engine::cmd::StartSimulator{view.connection});
  }

  // The endpoints are the ones the snapshot reports. Without one, RTU reads "off", while TCP falls
  // back to the address configured in the profile.
  if (layout.summary) {
    std::vector<std::pair<std::string, Role>> segments{
        {fmt::format("unit {} \u00B7 ", sim.unit), Role::text_muted},
        {shown.map_name, Role::text},
        {" \u00B7 RTU ", Role::text_muted},
        {sim.rtu_endpoint.value_or("off"), Role::text},
        {" " + shown.line, Role::text_faint},
        {" \u00B7 TCP ", Role::text_muted},
        {sim.tcp_endpoint.value_or(shown.tcp_bind), Role::text},
    };
    segments_line(segments, pal, status.rect.Max.x + 8, mid, layout.summary_width);
  }
  // The pieces above moved the cursor to their own places; this puts the following layout back
  // below the band.
  ImGui::SetCursorScreenPos(after);
}

// Shown while the simulator runs and serves no RTU port: the shared notice line, 12 pt in from
// the left and 8 from the right, 4 pt above and below, at least 28 pt high; a right side of
// nothing.
void rtu_note(const vantry::Palette& pal) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Leaves 20 points free, but never goes under 40. With 600 available the note is 580 wide and
  // its text may run from 12 to 572.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 20, 40.0f);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The notice takes its width from the window's rectangles, so they are narrowed around it and
  // restored afterwards; left narrowed, the tab below would be laid out to the note's edge.
  const float work = w->WorkRect.Max.x, region = w->ContentRegionRect.Max.x;
  w->WorkRect.Max.x = w->ContentRegionRect.Max.x = at.x + width - 8;
  ImGui::SetCursorScreenPos({at.x + 12, at.y + 4});
  ImGui::BeginGroup();
  paint_notice_line(korv::Severity::info, pal[Role::link], "", pal,
                    "RTU could not be served on a pseudo-terminal; TCP is serving.");
  ImGui::EndGroup();
  w->WorkRect.Max.x = work;
  w->ContentRegionRect.Max.x = region;
  // The group just ended is the last item, so its bottom gives the height of the wrapped text.
  // Going back to the start and laying a Dummy over it reserves the whole note, padding included.
  const float height = std::max(28.0f, ImGui::GetItemRectMax().y + 4 - at.y);
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy({width, height});
  vantry::sides_plain_side(ImRect({at.x + width, at.y}, {at.x + width, at.y + height}), "sim-rtu-note-right");
}

// Lets the register grid and the request grid, whose column types differ, share one heading
// painter.
template <class Column>
std::vector<GridHeaderColumn> header_columns(std::span<const Column> columns) {
  std::vector<GridHeaderColumn> out;
  for (const auto& c : columns) out.push_back(GridHeaderColumn{c.title, c.width, c.right_aligned, c.suffix});
  return out;
}

// Needs a map in the snapshot; registers_tab returns before this point without one. A pick or an
// accepted text becomes queued commands, while a refused text reopens the cell and queues nothing.
void apply_grid_edit(ModbusViewContext& ctx, const SimViewState& view, SimTabModel& model,
                     const engine::SimulatorSnapshot& sim, const SimGridEdit& edit) {
  const auto& registers = sim.map->registers;
  // Values and generators may be shorter than the register list: with 10 registers and 8 values,
  // row 9 gets no value instead of a read past the end.
  const auto row_of = [&](std::size_t r) {
    return SimRow{r, registers[r].type, r < sim.values.size() ? std::optional(sim.values[r]) : std::nullopt,
                  r < sim.generators.size() ? sim.generators[r] : engine::ValueGenerator{}};
  };
  if (const auto* pick = std::get_if<SimPicked>(&edit)) {
    // The row number indexes the register list in row_of, so one past its end is dropped first.
    if (pick->row >= registers.size()) return;
    for (auto& c : sim_pick(view.connection, row_of(pick->row), pick->option)) ctx.commands.push_back(std::move(c));
    return;
  }
  const auto& typed = std::get<SimTyped>(edit);
  if (typed.row >= registers.size()) return;
  const SimRow row = row_of(typed.row);
  auto commands = typed.column == SimColumn::Params ? sim_typed_params(view.connection, row, typed.text)
                                                    : sim_typed_value(view.connection, row, typed.text);
  if (!commands) {
    // Refused: the cell opens again with what was typed, outlined as an error.
    model.cell_edit.start(typed.row, static_cast<std::uint8_t>(typed.column), typed.text);
    model.cell_edit.error = true;
    return;
  }
  for (auto& c : *commands) ctx.commands.push_back(std::move(c));
}

// Rows are drawn before their heading, because the heading follows the horizontal scroll position
// of the rows. Selection and edits are collected in `out` and applied after drawing, so the
// model's open edit is not restarted while the rows still use it.
void registers_tab(ModbusViewContext& ctx, const SimViewState& view, SimTabModel& model, const engine::SimulatorSnapshot& sim,
                   const SimDisplay& shown) {
  const vantry::Palette& pal = ctx.palette;
  const auto [rect, mid, after] = band(pal, 34);
  segments_line({{fmt::format("Unit {} \u00B7 ", sim.unit), Role::text_muted}, {shown.map_name, Role::text}}, pal,
                rect.Min.x + 12, mid, std::min(420.0f, rect.GetWidth() - 22));
  constexpr std::string_view hint = "values are what the next reply carries";
  const vantry::Galley note = vantry::kit_layout_plain(hint, vantry::proportional(12), pal[Role::text_faint]);
  // Laid out a second time as plain text for its width alone; the hint on the right is left out
  // when both, with 12 points between, do not fit the band.
  const vantry::Galley heading = vantry::kit_layout_plain(fmt::format("Unit {} \u00B7 {}", sim.unit, shown.map_name),
                                                          vantry::proportional(12), pal[Role::text]);
  if (rect.GetWidth() >= note.size.x + heading.size.x + 12)
    vantry::paint_galley(vantry::Painter::window(), {rect.Max.x - 10 - note.size.x, mid - note.size.y / 2}, note);
  ImGui::SetCursorScreenPos(after);

  if (!sim.map) return;
  const auto& registers = sim.map->registers;
  // A map with fewer registers can leave an open edit on a row that no longer exists, so that edit
  // is closed before the rows are drawn.
  if (model.cell_edit.row && *model.cell_edit.row >= registers.size()) model.cell_edit.end();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const auto columns = sim_grid_columns(avail.x);
  const ImVec2 head_at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({avail.x, grid_header_height});
  SimGridOutput out;
  // The height is held to at least 1, because ImGui reads zero or a negative child size as "up to
  // the remaining space", not as nothing.
  ImGui::BeginChild("sim-regs", {avail.x, std::max(avail.y - grid_header_height, 1.0f)}, false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  const SimGridData data{registers, sim.values, sim.generators, ctx.notation};
  sim_grid_rows("sim-regs", columns, data, model.selected, model.cell_edit, pal, out);
  // Must be read before EndChild, while the scrolling child is still the current window.
  const float scroll_x = ImGui::GetScrollX();
  ImGui::EndChild();
  const auto heads = header_columns<SimGridColumn>(columns);
  paint_grid_header(vantry::Painter::window(), ImRect(head_at, {head_at.x + avail.x, head_at.y + grid_header_height}),
                    scroll_x, heads, pal);

  // A frame that reports no selection keeps the earlier one.
  if (out.selected) model.selected = out.selected;
  if (out.edit) apply_grid_edit(ctx, view, model, sim, *out.edit);
}

// One parameter field: a 92-point row captioned with its unit; leaving it commits the text or
// puts the current value back.
bool fault_param_field(const char* caption, std::string& text, engine::SimulatorFaults& faults, FaultParam param) {
  ImGui::PushID(static_cast<int>(param));
  const vantry::Response r = vantry::kit_form_row(caption, text, 92, true);
  ImGui::PopID();
  // The commit waits for the field to lose focus, so the "2" on the way to "250" is neither judged
  // nor sent.
  return r.lost_focus && commit_fault_param(text, faults, param);
}

// Edits model.faults and its texts in place and returns whether any value changed; the caller then
// sends the record. Switches and fields both feed `changed`, as do the defaults applied after the
// cards.
bool faults_tab(ModbusViewContext& ctx, SimTabModel& model, const engine::SimulatorSnapshot& sim, const SimDisplay& shown,
                std::uint32_t baud) {
  const vantry::Palette& pal = ctx.palette;
  bool changed = false;
  auto& f = model.faults;
  auto& texts = model.texts;
  // The enum's value is the index into the texts, the same mapping take_in_faults uses to fill
  // them.
  const auto text_of = [&](FaultParam p) -> std::string& { return texts[static_cast<std::size_t>(p)]; };
  ImGui::BeginChild("sim-faults");
  ImGui::Indent(22);
  // ImGui adds its item spacing after the Dummy, so taking it off here makes the gap 18 in all.
  ImGui::Dummy({0, 18 - ImGui::GetStyle().ItemSpacing.y});
  const float width = std::min(ImGui::GetContentRegionAvail().x - 22, 760.0f);
  const auto rule = [&] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    vantry::Painter::window().hline(at.x, at.x + width, std::floor(at.y) + 0.5f, pal[Role::band]);
    ImGui::Dummy({width, 1});
  };
  // From 520 points the fields stand beside the switch: a width of 600 gives the switch 396 and
  // starts the fields at 400. Below that they go underneath and the switch takes nearly the full
  // width.
  const bool wide = width >= 520;
  const float switch_width = wide ? std::max(width - 204, 200.0f) : width - 4;
  // A card: its switch with the title and explanation, then its fields beside or below it.
  const auto card = [&](bool& flag, const std::string& title, std::string_view note, const std::function<bool()>& fields) {
    ImGui::Dummy({0, 10});
    ImGui::PushID(title.c_str());
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::PushItemWidth(switch_width);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + switch_width);
    // The switch takes the width the content region leaves it: held to its own column, so
    // that a click on a parameter field beside it reaches the field, not the switch.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float work = w->WorkRect.Max.x, region = w->ContentRegionRect.Max.x;
    w->WorkRect.Max.x = w->ContentRegionRect.Max.x = std::min(work, top.x + switch_width);
    changed |= vantry::kit_switch(flag, title, note).changed;
    // Restored before the fields are drawn, since they lie outside the switch's column and need
    // the full width again.
    w->WorkRect.Max.x = work;
    w->ContentRegionRect.Max.x = region;
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    if (fields) {
      // Ending the switch's group moved the cursor below it; this returns to the card's top for
      // the second column.
      if (wide) ImGui::SetCursorScreenPos({top.x + switch_width + 4, top.y});
      ImGui::BeginGroup();
      changed |= fields();
      ImGui::EndGroup();
    }
    ImGui::PopID();
    ImGui::Dummy({0, 10});
    rule();
  };
  rule();
  card(f.exception_03, "Exception 03 Illegal data value on out-of-range writes", exception_card_explanation(sim.unit), {});
  // The title is formatted before the card runs, so a number committed in its fields appears in
  // the title on the next frame.
  card(f.delay_on, fmt::format("Delay {} ms on {}% of replies", f.delay_ms, f.delay_percent),
       "Tests your timeout; on a real bus the master waits and every other unit waits with it.", [&] {
         bool c = fault_param_field("ms", text_of(FaultParam::DelayMs), f, FaultParam::DelayMs);
         // Uses |= and not ||, so the second field is still drawn in the frame in which the first
         // one commits.
         c |= fault_param_field("%", text_of(FaultParam::DelayShare), f, FaultParam::DelayShare);
         return c;
       });
  card(f.silence_on, fmt::format("Silence 1 in {} requests", f.silence_every),
       "No reply at all, like a unit with a loose A/B pair. Your client should time out and back off.",
       [&] { return fault_param_field("1 in", text_of(FaultParam::SilenceEvery), f, FaultParam::SilenceEvery); });
  card(f.bad_crc_on, fmt::format("Bad CRC on {}% of replies", f.bad_crc_percent),
       "One bit flipped after the CRC was computed; the client must discard the frame and count it.",
       [&] { return fault_param_field("%", text_of(FaultParam::BadCrcShare), f, FaultParam::BadCrcShare); });
  // Runs after the cards, so a fault switched on over zero values has usable numbers before this
  // frame's command is queued. The texts are rewritten as well, or the fields would go on showing
  // 0.
  if (apply_fault_defaults(f)) {
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = fmt::format("{}", fault_param_value(f, static_cast<FaultParam>(i)));
    changed = true;
  }
  // The t3.5 wait is always kept.
  ImGui::Dummy({0, 10});
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The glyph is centred 7 points in and 9 down; the paragraphs start at 24, clear of its 14-point
  // size.
  vantry::kit_paint_glyph(vantry::Painter::window(), {at.x + 7, at.y + 9}, MB_GLYPH("lock"), 14, pal[Role::text_faint]);
  ImGui::SetCursorScreenPos({at.x + 24, at.y});
  ImGui::BeginGroup();
  vantry::kit_paragraph(rtu_timing_title(baud, shown.line), vantry::proportional(13), pal[Role::text]);
  vantry::kit_paragraph("Always on, like a real RTU slave; replying sooner would merge with the request on the line.",
                        vantry::proportional(12), pal[Role::text_faint]);
  ImGui::EndGroup();
  ImGui::Dummy({0, 10});
  rule();
  ImGui::Dummy({0, 28});
  ImGui::Unindent(22);
  ImGui::EndChild();
  return changed;
}

void requests_tab(ModbusViewContext& ctx, SimTabModel& model, const engine::ConnectionState* connection,
                  const engine::SimulatorSnapshot& sim) {
  if (!connection) return;
  // The published version serves as the cache's generation, so frames drawn between two
  // publications reuse the positions.
  const auto& positions = sim_request_positions(model.requests, connection->frame_log, ctx.shared.version);
  if (positions.empty()) {
    empty_state_text(MB_GLYPH("arrow-left-right"), "No requests yet",
                          "Point a client at the simulator's TCP address or its RTU port; every request it answers shows "
                          "here, newest first.");
    return;
  }
  // Taken once and kept in the model, so the times shown for existing rows do not shift from frame
  // to frame.
  if (!model.time_offset_us) model.time_offset_us = local_now_us(ctx.shared.changed_at_us);
  // Points into the cached positions, the connection's log and the snapshot's map, so it is built
  // anew each frame and not kept. The map pointer may be null.
  const SimRequestLog log{positions, &connection->frame_log, *model.time_offset_us, ctx.notation, sim.map.get()};
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const auto columns = sim_request_columns(avail.x);
  std::array<GridColumnView, sim_request_column_count> views{};
  for (std::size_t c = 0; c < columns.size(); ++c) views[c] = GridColumnView{columns[c].width, columns[c].right_aligned};
  const ImVec2 head_at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({avail.x, grid_header_height});
  ImGui::BeginChild("sim-req", {avail.x, std::max(avail.y - grid_header_height, 1.0f)}, false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  GridRowsInput in;
  in.id = "sim-req";
  in.columns = views;
  in.row_count = positions.size();
  // Captures `log` by reference, which holds because grid_rows is called while `log` is still in
  // scope.
  in.fill = [&log](GridCell& cell, std::size_t, std::size_t) { sim_request_cell_text(log, cell); };
  // An edit that was never started and an output nobody reads make this grid display-only.
  CellEdit no_edit;
  GridRowsOut ignored;
  grid_rows(in, no_edit, ctx.palette, ignored);
  const float scroll_x = ImGui::GetScrollX();
  ImGui::EndChild();
  const auto heads = header_columns<SimRequestColumnSpec>(columns);
  paint_grid_header(vantry::Painter::window(), ImRect(head_at, {head_at.x + avail.x, head_at.y + grid_header_height}),
                    scroll_x, heads, ctx.palette);
}

}  // namespace

// Finds the snapshot for the view's connection, or shows why there is none and stops. Otherwise it
// brings the model up to date, draws the header and then the selected tab; that order matters, as
// the header can change the tab and shows the fault count.
void simulator_view(ModbusViewContext& ctx, SimViewState& view) {
  const engine::SimulatorSnapshot* sim = nullptr;
  for (const auto& s : ctx.shared.simulators) {
    if (s.connection_id == view.connection) sim = &s;
  }
  if (!sim) {
    // A simulator that could not start (its port taken by another program) says why, with
    // Retry and Edit connection, where its address can be moved.
    const engine::ConnectionState* c = engine::find_connection_state(ctx.shared.connections, view.connection);
    if (c && connection_offline_panel(ctx, *c, view.edit_connection_request)) return;
    empty_state_text(MB_GLYPH("flask-conical"), "Simulator not available", "This connection has no simulator in the engine.");
    return;
  }
  // Created on the first draw with a snapshot and held by the view, so its state outlasts the
  // frame.
  if (!view.model) view.model = std::make_shared<SimTabModel>();
  SimTabModel& model = *view.model;
  const engine::ConnectionState* connection = engine::find_connection_state(ctx.shared.connections, view.connection);
  const SimDisplay shown = sim_display(connection, *sim);
  take_in_faults(model, sim->faults);

  header(ctx, view, model, *sim, shown);
  if (sim->running && !sim->rtu_endpoint) rtu_note(ctx.palette);
  switch (model.tab) {
    case SimTab::Registers: registers_tab(ctx, view, model, *sim, shown); break;
    case SimTab::Faults:
      // Sends the complete fault record even when one field changed, and nothing in frames without
      // a change.
      if (faults_tab(ctx, model, *sim, shown, sim_line_baud(connection)))
        ctx.commands.push_back(engine::cmd::SetSimulatorFaults{view.connection, model.faults});
      break;
    case SimTab::Requests:
      // The list of served requests: each one served repaints it.
      engine::requests_drawn(ctx.shared, view.connection);
      requests_tab(ctx, model, connection, *sim);
      break;
  }
}

}  // namespace mb::ui
