// The bus view's drawing: TCP's banner and units strip, or a serial line's head (health tiles,
// unit banners, adapter advice and the timeline); then the scheduler inspector of the selected
// unit and the devices grid, whose rows select and open units.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "views/bus/bus_view.hpp"
#include "views/bus/scheduler.hpp"
#include "views/bus/timeline.hpp"
#include "views/device/banners.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/timeline.hpp"

namespace mb::ui {

using vantry::Role;

#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

// What the bus view keeps between frames.
struct BusPage {
  // Looked up by serial_head for a local RTU line and then reused by the tiles, the adapter advice
  // and the timeline's subtitle. It stays empty for other transports.
  std::optional<SerialPortLabel> port;
  // Refreshed in mb_bus_view before anything is drawn. Its plans are matched to the connection's
  // devices by index, so both must keep the same order.
  BusCache cache;
  // Holds the unit number and not a grid row, so the selection follows the device if the list
  // changes order.
  std::optional<std::uint8_t> selected_unit;
  // Set by a click and held until take_bus_open_request collects it; a second click before that
  // simply overwrites it.
  std::optional<std::uint8_t> open_request;
  // Works like open_request, but is set by the inspector's "Change map" button.
  std::optional<std::uint8_t> change_map_request;
  // State of the timeline toggle: false shows the "2 s" window, true the last cycle.
  bool last_cycle = false;
};

// Hands the request over and clears it in one step, so one click opens the unit once even when
// this is called on each frame. Before the first draw there is no page and so no request.
std::optional<std::uint8_t> take_bus_open_request(BusViewState& state) {
  if (!state.page) return std::nullopt;
  return std::exchange(state.page->open_request, std::nullopt);
}

// Clears the request as it returns it, as take_bus_open_request does, so a click is acted on once.
std::optional<std::uint8_t> take_bus_change_map_request(BusViewState& state) {
  if (!state.page) return std::nullopt;
  return std::exchange(state.page->change_map_request, std::nullopt);
}

// The unit as last settled or clicked; nothing before the first draw. After a click it is checked
// against the device list again on the next frame.
std::optional<std::uint8_t> bus_selected_unit(const BusViewState& state) {
  return state.page ? state.page->selected_unit : std::nullopt;
}

// How many builds the cache has counted, or 0 when the view has not been drawn yet.
std::uint64_t bus_cache_builds(const BusViewState& state) { return state.page ? state.page->cache.builds : 0; }

// Keeps a selection whose unit still exists, else takes the first unit that does not answer, else
// the first device, and nothing for an empty list. With units 1, 5 and 9 and unit 5 silent, an
// empty selection becomes 5, and it stays 5 if unit 9 falls silent later, so the view does not
// jump away from the user's choice.
std::optional<std::uint8_t> settled_bus_selection(const engine::ConnectionState& c, std::optional<std::uint8_t> selected) {
  const auto has = [&](std::uint8_t u) {
    return std::any_of(c.devices.begin(), c.devices.end(), [&](const auto& d) { return d.unit == u; });
  };
  if (selected && has(*selected)) return selected;
  for (const auto& d : c.devices) {
    if (d.status.kind == engine::DeviceStatus::Kind::NoReply) return d.unit;
  }
  if (!c.devices.empty()) return c.devices.front().unit;
  return std::nullopt;
}

namespace {

// Paints at an absolute screen position without reserving layout space; the caller does that with
// a Dummy.
void paint_text(std::string_view text, vantry::FontId font, vantry::Color colour, ImVec2 at) {
  vantry::paint_galley(vantry::Painter::window(), at, vantry::kit_layout_plain(text, font, colour));
}

// Draws the head for a connection whose units share no line: a banner without buttons, then a 32
// pt strip with the unit count and the polling figures.
void tcp_header(ModbusViewContext& ctx, const engine::ConnectionState& c) {
  const auto& t = c.profile.transport;
  // The simulator has no remote host, so its bind address stands in for host and port.
  const std::string target = t.kind == engine::TransportProfile::Kind::Simulator ? t.tcp_bind : fmt::format("{}:{}", t.host, t.port);
  (void)draw_device_banners({DeviceBanner{Role::link, "Modbus TCP: no shared bus.",
                                          fmt::format("Each unit is its own socket transaction to {}, matched by MBAP "
                                                      "transaction id; no t3.5, no line to share.",
                                                      target),
                                          BannerActions::None, false}},
                            ctx.palette);
  const vantry::Palette& pal = ctx.palette;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 31.0f / 2;
  const auto count = vantry::kit_layout_plain(fmt::format("{}", c.devices.size()), vantry::kit_font(12), pal[Role::text]);
  // x moves along by each measured width, because the number and the word use different fonts and
  // are laid out as separate pieces.
  float x = at.x + 12;
  vantry::paint_galley(vantry::Painter::window(), {x, mid - count.size.y / 2}, count);
  x += count.size.x;
  const auto word = vantry::kit_layout_plain(c.devices.size() == 1 ? " unit" : " units", vantry::proportional(12), pal[Role::text]);
  vantry::paint_galley(vantry::Painter::window(), {x, mid - word.size.y / 2}, word);
  x += word.size.x + 12;
  // Formatted without a fixed precision, so an interval of 250 ms reads 0.25 and one of 1500 ms
  // reads 1.5.
  std::string every = fmt::format("{}", c.profile.interval_ms / 1000.0);
  paint_text(fmt::format("polled every {} s \u00B7 timeout {} ms", every, c.profile.timeout_ms), vantry::proportional(12),
             pal[Role::text_muted], {x, mid - 8});
  vantry::Painter::window().hline(at.x, at.x + width, at.y + 31.5f, pal[Role::separator]);
  // The strip above was only painted, so this moves the layout cursor past it; without it the
  // inspector would draw over the strip.
  ImGui::Dummy({width, 32});
}

// Draws the header row, then hands the lanes and spans to the timeline widget inside a child
// window. The header drops parts as the width shrinks: first the legend, then the subtitle, and at
// last the title.
void timeline_section(ModbusViewContext& ctx, const engine::ConnectionState& c, BusPage& page) {
  const vantry::Palette& pal = ctx.palette;
  // The header row: title, subtitle, legend and the window toggle at the right.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 33.0f / 2;
  const auto title = vantry::kit_layout_plain("Bus timeline", vantry::kit_font(11), pal[Role::text_muted]);
  // Listed from right to left, since the chips are placed leftwards from the toggle: TX ends up
  // leftmost and CRC next to the toggle. The kinds below pair with these words by index.
  static constexpr std::string_view words[] = {"CRC", "exception", "timeout", "RX", "wait", "TX"};
  static constexpr std::uint8_t kinds[] = {span_bad, span_exception, span_timeout, span_rx, span_wait, span_tx};
  // Estimates the legend's width before anything is drawn: each word needs 14 for its swatch and 8
  // for a gap, with 8 more for the margin at the toggle.
  float legend = 8;
  for (auto w : words) legend += vantry::kit_layout_plain(w, vantry::proportional(11), {}).size.x + 22;
  // The usable width after 12 pt of margin on both sides; the 132 in the tests below is the room
  // kept for the toggle.
  const float W = width - 24;
  const bool show_title = W >= title.size.x + 6 + 132;
  // Asks for 80 pt more than the title, legend and toggle need, so the legend never squeezes the
  // subtitle out.
  const bool show_legend = W >= legend + title.size.x + 6 + 80 + 6 + 132;
  if (show_title) {
    vantry::paint_galley(vantry::Painter::window(), {at.x + 12, mid - title.size.y / 2}, title);
    // What remains for the subtitle, which is cut to one line in it. At 24 pt or less it is left
    // out, as little more than the ellipsis would fit.
    const float room = W - title.size.x - 132 - 6 - (show_legend ? legend : 0);
    if (room > 24) {
      vantry::TextJob job;
      job.add(bus_timeline_subtitle(c, page.port, page.last_cycle), vantry::proportional(11), pal[Role::text_faint]);
      const auto sub = vantry::kit_layout(vantry::kit_one_line(std::move(job), room));
      vantry::paint_galley(vantry::Painter::window(), {at.x + 12 + title.size.x + 6, mid - sub.size.y / 2}, sub);
    }
  }
  float right = at.x + width - 12 - 132;
  ImGui::SetCursorScreenPos({right, mid - 14});
  const std::vector<vantry::SegItem<bool>> toggle = {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "2 s", false, true},
                                                     {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Last cycle", true, true}};
  ImGui::PushID("bus-window");
  // Writes the choice straight into the page. As this runs before the window is computed below, a
  // click changes the lanes in the same frame; the subtitle was already drawn and follows on the
  // next one.
  vantry::SegControl<bool>::show(page.last_cycle, toggle);
  ImGui::PopID();
  if (show_legend) {
    // Placed leftwards from the toggle: 12 pt before the first chip, 8 pt between chips; a
    // chip is its word and 14 pt for its swatch.
    right -= 8;
    for (std::size_t i = 0; i < 6; ++i) {
      const float w = vantry::kit_layout_plain(words[i], vantry::proportional(11), {}).size.x + 14;
      right -= w + (i > 0 ? 8 : 4);
      ImGui::SetCursorScreenPos({right, mid - 11});
      vantry::kit_tag_chip(vantry::LegendMark{vantry::LegendShape::span, kinds[i]}, words[i]);
    }
  }
  // The toggle and the chips moved the cursor about, so it is set back to the left edge just below
  // the header.
  ImGui::SetCursorScreenPos({at.x, at.y + 34});

  // The lanes: the whole bus, then one per device.
  std::vector<std::string> names{"bus"}, details{"all units"};
  for (const auto& d : c.devices) {
    names.push_back(fmt::format("unit {}", d.unit));
    details.push_back(d.name);
  }
  std::vector<vantry::TimelineLane> lanes(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    lanes[i].name = names[i];
    lanes[i].detail = details[i];
  }
  // The same window selects the spans and sets the axis below, so the two can't disagree about the
  // time range shown.
  const BusWindow window = bus_timeline_window(c, ctx.now_us, page.last_cycle);
  const auto spans = bus_timeline_spans(c, window);
  std::vector<vantry::TimelineEvent> events;
  events.reserve(spans.size());
  for (const auto& s : spans) {
    vantry::TimelineEvent e;
    e.kind = vantry::TimelineEventKind::span;
    e.start = s.start;
    e.end = s.end;
    e.lane = s.lane;
    e.tone = s.kind;
    // The span's id goes along as the group, which ties the pieces of one exchange together.
    e.group = s.id;
    events.push_back(e);
  }
  vantry::TimelineView view;
  view.label_width = 168;
  view.detail_offset = 70;  // the lane's device name after its "unit {}"
  view.right_margin = 10;
  view.lane_height = 24;
  view.lane_inset_top = 1;
  view.lane_inset_bottom = 1;
  view.top_margin = 0;
  view.axis_height = 20;
  // The grid and its labels stand over the lanes, with a line at the plot's left edge.
  view.grid_over_lanes = true;
  view.edge_line = true;
  view.window = vantry::TimeWindow{window.start, window.end, window.live, 0};
  view.lanes = lanes;
  view.events = events;
  // Lanes of 24, an axis of 20, and 2 above and 8 below. Three devices make four lanes and so 126,
  // of which the child gets 116, exactly the lanes and the axis. Change it together with
  // lane_height and axis_height above.
  const float height = 24.0f * static_cast<float>(lanes.size()) + 20 + 2 + 8;
  const ImVec2 frame = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({frame.x + 12, frame.y + 2});
  // The width is kept at 40 or more because ImGui reads a zero or negative child size as relative
  // to the space left.
  ImGui::BeginChild("bus-timeline", {std::max(width - 24, 40.0f), height - 10}, false, ImGuiWindowFlags_NoScrollbar);
  const auto out = vantry::timeline_show(ImGui::GetID("timeline"), view);
  // The value is used as an index into the frame log, so it is checked against the log's size
  // before the tooltip text is built.
  if (out.hovered && *out.hovered < c.frame_log.size()) {
    const std::string hover = bus_span_hover(c, static_cast<std::size_t>(*out.hovered), ctx.notation);
    vantry::kit_hover_tooltip(out.response, hover);
  }
  ImGui::EndChild();
  vantry::Painter::window().hline(frame.x, frame.x + width, frame.y + height - 0.5f, pal[Role::separator]);
  // Back to the frame's corner and then one Dummy over its full height, so the section takes up
  // exactly the space that was painted, whatever the child did to the cursor.
  ImGui::SetCursorScreenPos(frame);
  ImGui::Dummy({width, height});
}

// Draws a serial line's head from top to bottom: tiles, unit banners, adapter advice and timeline.
// It relies on page.cache being fresh, as the read plans, the recent timeouts and the turnaround
// come from there.
void serial_head(ModbusViewContext& ctx, const engine::ConnectionState& c, BusViewState& state, BusPage& page) {
  const auto& t = c.profile.transport;
  // Runs while no label is known and then stops, so the port is not looked up again on each frame
  // once it is found.
  if (!page.port && t.kind == engine::TransportProfile::Kind::Rtu) page.port = serial_port_label(t.path);
  std::uint32_t reads = 0;
  // Sums the planned reads for the Cycle tile. Disabled units are left out since the scheduler
  // skips them, and the double bound covers a plan list shorter than the device list.
  for (std::size_t i = 0; i < c.devices.size() && i < page.cache.plans.size(); ++i) {
    const auto& d = c.devices[i];
    if (d.enabled && d.status.kind != engine::DeviceStatus::Kind::Disabled) reads += static_cast<std::uint32_t>(page.cache.plans[i].second.size());
  }
  std::optional<std::uint32_t> turnaround;
  if (page.cache.average_turnaround_us) turnaround = static_cast<std::uint32_t>(std::llround(*page.cache.average_turnaround_us));
  const auto tiles = bus_tiles(c, page.port, turnaround, reads);
  std::array<vantry::MetricTile, 6> kit;
  for (std::size_t i = 0; i < 6; ++i) {
    kit[i].label = tiles[i].label;
    kit[i].value = tiles[i].value;
    kit[i].sub = tiles[i].caption;
    kit[i].icon = tiles[i].icon;
    // A tile without a tone keeps the widget's own colour; one with a tone takes it from the
    // current palette.
    if (tiles[i].tone) kit[i].value_colour = ctx.palette[*tiles[i].tone];
  }
  vantry::metrics_strip(ImGui::GetID("bus-tiles"), kit);

  for (const auto& b : unit_banners(c, page.cache.recent, ctx.now_us)) {
    // Several banners can carry the same buttons, so the unit number keeps their ImGui ids apart.
    ImGui::PushID(b.unit);
    const auto clicks = draw_device_banners({DeviceBanner{b.disabled ? Role::link : Role::danger, b.title, b.detail,
                                                          b.disabled ? BannerActions::UnitDisabled : BannerActions::UnitDown,
                                                          !b.disabled}},
                                            ctx.palette);
    // Clicks change nothing here; they queue commands for the engine, and the banner changes once
    // the connection state shows the result.
    if (clicks.disable_unit) ctx.commands.push_back(engine::cmd::SetUnitEnabled{state.connection, b.unit, false});
    if (clicks.enable_unit) ctx.commands.push_back(engine::cmd::SetUnitEnabled{state.connection, b.unit, true});
    if (clicks.try_now) ctx.commands.push_back(engine::cmd::ReadUnitNow{state.connection, b.unit});
    ImGui::PopID();
  }
  if (const auto advice = adapter_latency_advice(c, page.port)) {
    (void)draw_device_banners({DeviceBanner{Role::link, advice->first, advice->second, BannerActions::None, false}},
                              ctx.palette);
  }
  timeline_section(ctx, c, page);
}

// Shows the selected unit's scheduler and live figures, with buttons that leave their requests in
// the page. Draws nothing when no unit is selected.
void inspector(ModbusViewContext& ctx, const engine::ConnectionState& c, BusPage& page, bool shared) {
  // An empty optional compares unequal to every unit number, so no selection ends up in the same
  // early return as an unknown unit.
  const auto it = std::find_if(c.devices.begin(), c.devices.end(), [&](const auto& d) { return d.unit == page.selected_unit; });
  if (it == c.devices.end()) return;
  const engine::DeviceEntry& d = *it;
  const std::size_t index = static_cast<std::size_t>(it - c.devices.begin());
  // An empty plan that outlives the call, so the reference below has something valid to refer to
  // when the cache holds no plan for this device.
  static const std::vector<ReadRange> no_plan;
  const auto& plan = index < page.cache.plans.size() ? page.cache.plans[index].second : no_plan;
  vantry::InspectorHeader header;
  header.title = fmt::format("Unit {}", d.unit);
  header.second = d.name;
  // The profile id keeps the panels of different connections apart in ImGui.
  const std::string panel_id = "bus-insp-" + c.profile.id;
  const vantry::Palette pal = ctx.palette;
  vantry::InspectorPanel::show(panel_id.c_str(), header, [&] {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
    vantry::KitButton open;
    open.label = "Open";
    open.glyph = MB_ICON("arrow-right");
    open.small = true;
    if (vantry::kit_button(open).clicked) page.open_request = d.unit;
    ImGui::SameLine();
    vantry::KitButton change;
    change.label = "Change map\u2026";
    change.glyph = MB_ICON("file-braces");
    change.small = true;
    change.kind = vantry::ButtonKind::quiet;
    if (vantry::kit_button(change).clicked) page.change_map_request = d.unit;
    ImGui::SameLine();
    // Popped after the last SameLine, so the note too stands 12 pt from its button; the rows below
    // get the normal spacing back.
    ImGui::PopStyleVar();
    // One line, cut with "…" where the header's buttons leave it too little room.
    const ImVec2 note_at = ImGui::GetCursorScreenPos();
    vantry::TextJob note_job;
    note_job.add(shared ? "Units share one line: one transaction at a time" : "Each unit is its own socket transaction",
                 vantry::proportional(11), pal[Role::text_faint]);
    // Space up to the window's right edge less 8 pt, and at least 1 so that a narrow window never
    // gives the layout a negative width.
    const float note_room = std::max(ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - note_at.x - 8, 1.0f);
    const auto note = vantry::kit_layout(vantry::kit_one_line(std::move(note_job), note_room));
    vantry::paint_galley(vantry::Painter::window(), {note_at.x, note_at.y + 6}, note);
    ImGui::Dummy({note.size.x, 24});
    ImGui::Dummy({0, 4});
    // Turns the model's rows into parameter rows and resolves each row's colour role; both
    // sections below use it.
    const auto rows = [&](const std::vector<ParamRow>& list) {
      for (const auto& r : list) {
        vantry::kit_param_row(0, r.label, r.value, pal[r.colour], r.note ? std::optional<std::string_view>(*r.note) : std::nullopt);
      }
    };
    vantry::kit_section_bar("Scheduler", std::nullopt, true);
    rows(scheduler_rows(c.profile, d, shared, plan, ctx.notation));
    ImGui::Dummy({0, 6});
    vantry::kit_section_bar("Live", std::nullopt, false);
    rows(live_rows(d, shared, c.stats));
    ImGui::Dummy({0, 16});
  });
}

struct StatusLook {
  std::string glyph;
  Role colour;
};
// Picks the icon and colour for the device column. The enabled flag is tested first, so a device
// that is switched off looks disabled whatever its last status was. Kinds without a case of their
// own get a faint clock.
StatusLook status_look(const engine::DeviceEntry& d) {
  using Kind = engine::DeviceStatus::Kind;
  if (!d.enabled) return {MB_ICON("ban"), Role::text_faint};
  switch (d.status.kind) {
    case Kind::Ok: return {MB_ICON("check-circle-2"), Role::success};
    case Kind::NoReply: return {MB_ICON("circle-x"), Role::danger};
    case Kind::Exception: return {MB_ICON("alert-triangle"), Role::warning};
    case Kind::Disabled: return {MB_ICON("ban"), Role::text_faint};
    default: return {MB_ICON("clock-4"), Role::text_faint};
  }
}

// Draws one row per device. Clicks in it change the page's selection and requests, which the
// inspector, drawn earlier in the frame, picks up on the next one.
void devices_grid(ModbusViewContext& ctx, const engine::ConnectionState& c, BusPage& page, bool shared) {
  // Built once and shared by all connections. The cell painter switches on these positions, so
  // moving a column means moving its case as well.
  static const std::vector<vantry::GridColumn> base = [] {
    std::vector<vantry::GridColumn> cols(12);
    cols[0] = {std::nullopt, "unit", 56, true, false};
    cols[1] = {std::nullopt, "device", 190, false, true};
    cols[2] = {std::nullopt, "map file", 230, false, false};
    cols[3] = {std::nullopt, "interval", 82, true, false};
    cols[4] = {std::string("/cycle"), "reads", 100, true, false};
    cols[5] = {std::string("ms"), "avg", 70, true, false};
    cols[6] = {std::string("ms"), "p95", 70, true, false};
    cols[7] = {std::nullopt, "ok", 70, true, false};
    cols[8] = {std::nullopt, "fail", 62, true, false};
    cols[9] = {std::nullopt, "last error", 170, false, false};
    cols[10] = {std::nullopt, "backoff", 150, false, false};
    cols[11] = {std::string("of 10 s"), "occupancy", 230, false, false};
    return cols;
  }();
  // Occupancy stands last so that it can be cut off by length: a shared line shows 12 columns, TCP
  // units show 11 as they have no common bus.
  const std::span<const vantry::GridColumn> columns(base.data(), shared ? 12 : 11);
  const vantry::Palette pal = ctx.palette;
  const vantry::FontId mono = vantry::monospace(12.5f);
  std::optional<std::uint64_t> selected;
  // Translates the selected unit into its row in the current device list; with no match the grid
  // highlights nothing.
  for (std::size_t i = 0; i < c.devices.size(); ++i) {
    if (c.devices[i].unit == page.selected_unit) selected = i;
  }
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(("bus-devs-" + c.profile.id).c_str());
  grid.columns = columns;
  grid.row_count = c.devices.size();
  grid.theme = pal;
  grid.selected_row = selected;
  std::string text;
  // Called back while grid.show() runs below. It captures locals by reference, so the grid must be
  // shown before this function returns.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= c.devices.size()) return;
    const engine::DeviceEntry& d = c.devices[cell.row];
    // Latency cell in milliseconds with one decimal, so 12340 us reads 12.3. Zero is taken as no
    // measurement and shown as a dash.
    const auto figure = [&](std::uint32_t us) {
      if (us == 0) {
        vantry::grid_cell_text(cell, "\u2014", mono, pal[Role::text_faint]);
      } else {
        vantry::grid_cell_text(cell, fmt::format("{:.1f}", us / 1000.0), mono, pal[Role::value2]);
      }
    };
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, fmt::format("{}", d.unit), mono, pal[Role::value2]); break;
      case 1: {
        const StatusLook look = status_look(d);
        vantry::grid_cell_status(cell, look.glyph, pal[look.colour], d.name, pal[Role::text]);
        break;
      }
      case 2: vantry::grid_cell_text(cell, d.map_file, mono, pal[Role::text_muted]); break;
      case 3: vantry::grid_cell_text(cell, fmt::format("{} ms", d.interval_ms), mono, pal[Role::value2]); break;
      case 4: {
        // The plan list is matched by row and may be shorter than the device list; a row without a
        // plan shows 0.
        const std::size_t n = cell.row < page.cache.plans.size() ? page.cache.plans[cell.row].second.size() : 0;
        vantry::grid_cell_text(cell, fmt::format("{}", n), mono, pal[Role::value2]);
        break;
      }
      case 5: figure(d.average_latency_us); break;
      case 6: figure(d.p95_latency_us); break;
      case 7: vantry::grid_cell_text(cell, grouped_number(d.ok_count), mono, pal[Role::value2]); break;
      case 8: vantry::grid_cell_text(cell, grouped_number(d.error_count), mono, pal[d.error_count > 0 ? Role::danger : Role::value2]); break;
      case 9:
        if (d.last_error) {
          vantry::grid_cell_text(cell, *d.last_error, vantry::proportional(12), pal[Role::warning]);
        } else {
          vantry::grid_cell_text(cell, "none", vantry::proportional(12), pal[Role::text_faint]);
        }
        break;
      case 10: {
        // The same two conditions as in unit_banners, tested before NoReply, so the grid and the
        // banner agree on what counts as disabled.
        const bool off = !d.enabled || d.status.kind == engine::DeviceStatus::Kind::Disabled;
        if (off) {
          vantry::grid_cell_status(cell, MB_ICON("ban"), pal[Role::text_faint], "disabled", pal[Role::text_faint]);
        } else if (d.status.kind == engine::DeviceStatus::Kind::NoReply) {
          // Uses the same backoff_step as the unit's banner, so both show the same step.
          text = fmt::format("{} s \u00B7 next in {} s", backoff_step(page.cache.recent, d),
                             backoff_seconds(d.status.backoff_until_us, ctx.now_us));
          vantry::grid_cell_status(cell, MB_ICON("timer"), pal[Role::danger], text, pal[Role::text]);
        } else {
          vantry::grid_cell_text(cell, "\u2014", mono, pal[Role::text_faint]);
        }
        break;
      }
      case 11: {
        const Occupancy o = unit_occupancy(c.stats, d.unit);
        const vantry::Painter& p = cell.painter;
        const float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
        const float x0 = cell.rect.Min.x + 10;
        // The pale track is 60 wide and the bar is painted over it from the same left edge, with
        // o.bar as its width.
        p.fill_rect({x0, cy - 3}, {x0 + 60, cy + 3}, 3, vantry::kit_color_scale(pal[Role::text], 0.08f));
        if (o.bar > 0) {
          // Not answering outranks a high share: a silent unit's bar is red even above 50%, while
          // an answering one turns to the warning colour there.
          const Role bar = d.status.kind == engine::DeviceStatus::Kind::NoReply ? Role::danger
                           : o.share > 50                                         ? Role::warning
                                                                                  : Role::success;
          p.fill_rect({x0, cy - 3}, {x0 + o.bar, cy + 3}, 3, pal[bar]);
        }
        const auto first = vantry::kit_layout_plain(fmt::format("{:.1f}%", o.engine_share), mono, pal[Role::value2]);
        const auto second = vantry::kit_layout_plain(fmt::format(" \u00B7 {:.0f}% of bus", o.share), vantry::proportional(12),
                                                     pal[Role::text_faint]);
        vantry::paint_galley(p, {x0 + 68, cy - first.size.y / 2}, first);
        vantry::paint_galley(p, {x0 + 68 + first.size.x, cy - second.size.y / 2}, second);
        break;
      }
      default: break;
    }
  };
  const auto response = grid.show();
  // The row is turned into a unit number at once, since rows can shift before the next frame.
  if (response.clicked && *response.clicked < c.devices.size()) page.selected_unit = c.devices[*response.clicked].unit;
  // A double click selects the unit as well as asking to open it, so the inspector shows the same
  // unit when the user comes back. The first half of the pair is the row.
  if (response.double_clicked && response.double_clicked->first < c.devices.size()) {
    page.selected_unit = c.devices[response.double_clicked->first].unit;
    page.open_request = page.selected_unit;
  }
}

}  // namespace

// Draws the whole view for one frame. The order matters: the page is created first, then the cache
// is refreshed and the selection settled, and then come the head, the inspector and the grid,
// which read both.
void mb_bus_view(ModbusViewContext& ctx, BusViewState& state) {
  if (!state.page) state.page = std::make_shared<BusPage>();
  BusPage& page = *state.page;
  // The connection can be missing from the shared state, so it is looked up on each frame. In that
  // case a placeholder is drawn and the page stays as it was.
  const engine::ConnectionState* c = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (!c) {
    empty_state_with_icon(std::string(vantry::icon_glyph("plug").view()), "This connection is not loaded", "");
    return;
  }
  refresh_bus_cache(page.cache, *c, ctx.shared.version, ctx.now_us);
  // Settled before drawing, so the inspector and the grid see the same valid unit even when the
  // selected device has just been removed.
  page.selected_unit = settled_bus_selection(*c, page.selected_unit);

  const bool shared = shares_a_line(c->profile.transport);
  if (shared) {
    const float avail = ImGui::GetContentRegionAvail().y;
    // The head takes 55% of the height but at least 120 pt: 800 gives 440, while 200 would give
    // 110 and is raised to 120. It is a child window, so taller content scrolls inside it and the
    // inspector and grid keep their place.
    const float head = std::max(120.0f, std::round(avail * 0.55f));
    ImGui::BeginChild(("bus-head-" + c->profile.id).c_str(), {0, head}, false);
    serial_head(ctx, *c, state, page);
    ImGui::EndChild();
  } else {
    tcp_header(ctx, *c);
  }
  inspector(ctx, *c, page, shared);
  devices_grid(ctx, *c, page, shared);
}

}  // namespace mb::ui
