// The chart section's drawing: the Series panel, the header with the span, the kit chart, the
// units notice and the statistics grid.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "views/device/banners.hpp"
#include "views/device/chart/chart.hpp"
#include "views/device/registers/rows.hpp"
#include "views/common/workspace.hpp"
#include "vantry/chart.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/styled_grid.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

// Built on the first call and returned by reference afterwards. The positions are a contract with
// the switch in stats_grid, which picks a cell's content by column number, so moving a column here
// means moving its case there.
const std::vector<vantry::GridColumn>& stats_columns() {
  static const std::vector<vantry::GridColumn> columns = [] {
    std::vector<vantry::GridColumn> c(6);
    c[0] = {std::nullopt, "series", 180, false, true};
    c[1] = {std::nullopt, "now", 96, true, false};
    c[2] = {std::nullopt, "min", 96, true, false};
    c[3] = {std::nullopt, "avg", 96, true, false};
    c[4] = {std::nullopt, "max", 96, true, false};
    c[5] = {std::nullopt, "unit", 64, false, false};
    return c;
  }();
  return columns;
}

// The colour follows a series' position in the selection, not its register index, and repeats
// after four: k = 5 gives 5 % 4 = 1, so series2. The chart and the statistics grid both call this
// with the same position, which is what makes a row's square match its line.
Role series_role(std::size_t k) {
  static constexpr Role roles[] = {Role::series1, Role::series2, Role::series3, Role::series4};
  return roles[k % 4];
}

// The list of candidates, then any selected register that is no longer one, so it can be
// unticked; gives the index clicked.
std::optional<std::uint64_t> series_list(const DeviceMap& map, const std::vector<std::uint64_t>& candidates,
                                         const std::vector<std::uint64_t>& snapshot, vantry::Palette pal) {
  std::optional<std::uint64_t> toggled;
  std::vector<std::uint64_t> rows = candidates;
  for (const std::uint64_t s : snapshot) {
    // The range test has to stay, because the loop below indexes map.registers with no check of
    // its own. The search keeps a selected candidate from being listed twice.
    if (s < map.registers.size() && std::find(rows.begin(), rows.end(), s) == rows.end()) rows.push_back(s);
  }
  ImGui::Dummy({0, 4});
  for (const std::uint64_t i : rows) {
    const MapRegister& reg = map.registers[i];
    // The tick comes from the snapshot, so a click does not change the box during the call that
    // receives it.
    bool ticked = std::find(snapshot.begin(), snapshot.end(), i) != snapshot.end();
    // The register index goes on the ID stack because all rows ask for the same "row" ID, which
    // would otherwise collide.
    ImGui::PushID(static_cast<int>(i));
    // Taken before the row is allocated, since that advances the cursor; the painting below places
    // everything from this corner.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // A row Tab reaches: a click, or Enter or Space while it has the focus, ticks it.
    const vantry::Response row = vantry::kit_allocate({std::max(width, 1.0f), 26}, ImGui::GetID("row"), vantry::Sense::click);
    if (row.clicked) toggled = i;
    const auto painter = vantry::Painter::window();
    if (row.hovered) painter.fill_rect(top, {top.x + width, top.y + 26}, 0, pal[Role::row_hover]);
    vantry::kit_paint_checkbox_box(painter, {top.x + 18.5f, top.y + 13}, ticked, pal);
    const auto name = vantry::kit_layout_plain(reg.name, vantry::monospace(12.5f), pal[Role::text]);
    vantry::paint_galley(painter, {top.x + 33, top.y + 13 - name.size.y / 2}, name);
    if (!reg.unit.empty()) {
      const auto unit = vantry::kit_layout_plain(reg.unit, vantry::proportional(11), pal[Role::text_faint]);
      // Right-aligned 12 pt from the edge: in a row 200 wide, a unit 20 wide starts at 168.
      vantry::paint_galley(painter, {top.x + width - 12 - unit.size.x, top.y + 13 - unit.size.y / 2}, unit);
    }
    ImGui::PopID();
  }
  ImGui::Dummy({0, 16});
  return toggled;
}

// Grid row k stands for snapshot[k] and stats[k], so both vectors must keep the selection's order.
// The cell callback captures the arguments by reference, which holds because the grid is local and
// shown before this function returns.
void stats_grid(const std::string& connection, std::uint8_t unit, const DeviceMap& map,
                const std::vector<std::uint64_t>& snapshot, const std::vector<SeriesStats>& stats, vantry::Palette pal) {
  vantry::StyledGrid grid;
  grid.id = ImGui::GetID(fmt::format("device-chart-stats/{}/{}", connection, unit).c_str());
  grid.columns = stats_columns();
  grid.row_count = snapshot.size();
  grid.theme = pal;
  grid.cell_style = [&](vantry::CellStyle& cell) {
    // A selected index that is outside the map leaves its cells unfilled instead of reading past
    // the registers.
    if (cell.row >= snapshot.size() || snapshot[cell.row] >= map.registers.size()) return;
    const MapRegister& reg = map.registers[snapshot[cell.row]];
    // There can be fewer statistics than selected registers; such a row gets the statistics of an
    // empty series.
    const SeriesStats s = cell.row < stats.size() ? stats[cell.row] : series_stats({});
    const unsigned d = value_decimals(reg);
    switch (cell.column) {
      case 0:
        cell.lead_glyph = std::pair{std::string(vantry::icon_glyph("square").view()), pal[series_role(cell.row)]};
        cell.text = reg.name;
        break;
      case 1:
        cell.text = vantry::chart_value_string(s.now, d);
        cell.text_colour = pal[Role::value2];
        break;
      case 2: cell.text = vantry::chart_value_string(s.min, d); break;
      case 3: cell.text = vantry::chart_value_string(s.avg, d); break;
      case 4: cell.text = vantry::chart_value_string(s.max, d); break;
      case 5:
        cell.text = reg.unit;
        cell.text_colour = pal[Role::text_faint];
        break;
      default: break;
    }
  };
  (void)grid.show();
}

}  // namespace

// Draws from one copy of the selection taken at the start. The panel, title, chart and grid all
// use that copy, and a click in the panel is held back until they are done.
void device_chart(ModbusViewContext& ctx, DeviceChartState& chart, const std::string& connection, std::uint8_t unit,
                  const engine::DeviceEntry& device, const DeviceMap& map) {
  const vantry::Palette pal = ctx.palette;
  const auto candidates = chart_candidates(map, device);
  // Must run before the next line, which dereferences the selection without a check.
  settle_chart_selection(chart, map, candidates);
  const std::vector<std::uint64_t> snapshot = *chart.selection;
  copy_chart_series(chart, device, ctx.shared.version);

  std::optional<std::uint64_t> toggled;
  vantry::InspectorHeader header;
  header.title = "Series";
  header.second = fmt::format("{} of {}", snapshot.size(), candidates.size());
  vantry::InspectorPanel::show(
      fmt::format("device-series/{}/{}", connection, unit).c_str(), header,
      [&] { toggled = series_list(map, candidates, snapshot, pal); },
      [&] {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
        const auto foot = vantry::kit_layout_plain("Recording saves every series to CSV", vantry::proportional(11),
                                                   pal[Role::text_faint]);
        vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), foot);
        ImGui::Dummy(foot.size);
      });

  // The header: the title and the span.
  {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const auto painter = vantry::Painter::window();
    const std::string names = chart_title(map, snapshot);
    // The width the title would have unwrapped. The wrapped layout is fitted to the strip, so its
    // width could not tell whether there is room for the span as well.
    const float one_line = vantry::kit_layout_plain(names, vantry::kit_font(11), pal[Role::text_muted]).size.x;
    const auto title = vantry::kit_layout_wrapped(names, vantry::kit_font(11), pal[Role::text_muted], std::max(width - 24, 1.0f));
    vantry::paint_galley(painter, {top.x + 12, top.y + 15 - title.size.y / 2}, title);
    const auto span = vantry::kit_layout_plain(chart_span_text(chart.series, device.interval_ms), vantry::proportional(11),
                                               pal[Role::text_faint]);
    // The 40 covers the 12 pt left inset, the 10 pt right inset and a gap of at least 18. A title
    // of 300 and a span of 80 need 420; below that the span is left out.
    if (width >= one_line + span.size.x + 40) {
      vantry::paint_galley(painter, {top.x + width - 10 - span.size.x, top.y + 15 - span.size.y / 2}, span);
    }
    ImGui::Dummy({width, 30});
  }

  const auto reference = chart_reference(map, device, snapshot);
  std::vector<vantry::ChartSeries> series;
  // Samples and registers are paired by position, up to the shorter of the two. The colour uses k
  // rather than the number of series pushed so far: if position 1 is skipped, position 2 still
  // gets series3 and matches its grid row.
  for (std::size_t k = 0; k < std::min(chart.series.size(), snapshot.size()); ++k) {
    if (snapshot[k] >= map.registers.size()) continue;
    const MapRegister& reg = map.registers[snapshot[k]];
    series.push_back(vantry::ChartSeries{reference, reg.name, chart.series[k], reg.unit, pal[series_role(k)]});
  }
  // The chart area: 12 pt in from both sides.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Indent moves just the left edge, so the right one is brought in through ImGui's internal
  // window rectangles. Both values are saved here and must be put back after the chart, or the
  // notice and the grid would be narrowed too.
  const float work = w->WorkRect.Max.x, region = w->ContentRegionRect.Max.x;
  w->WorkRect.Max.x -= 12;
  w->ContentRegionRect.Max.x -= 12;
  ImGui::Indent(12);
  if (!series.empty()) {
    vantry::ChartSpec spec;
    spec.decimals = chart_decimals(map, snapshot);
    spec.id = ImGui::GetID(fmt::format("device-chart/{}/{}", connection, unit).c_str());
    spec.series = series;
    // Milliseconds to seconds, with a floor of 1 ms so that an interval of 0 does not give a zero
    // step: 500 gives 0.5, 0 gives 0.001.
    spec.seconds_per_sample = static_cast<float>(std::max<std::uint32_t>(device.interval_ms, 1)) / 1000.0f;
    // Leaves 24 pt of the remaining height free within the limits: 200 available gives 176, 400
    // gives 230, and 60 gives 80, which is more than is left.
    spec.height = std::clamp(ImGui::GetContentRegionAvail().y - 24, 80.0f, 230.0f);
    spec.legend = true;
    ImGui::Dummy({0, 4});
    (void)vantry::chart_show(spec);
    ImGui::Dummy({0, 10});
  } else {
    ImGui::Dummy({0, 40});
    const auto hint = vantry::kit_layout_plain("Pick registers on the right.", vantry::proportional(12), pal[Role::text_faint]);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    vantry::paint_galley(vantry::Painter::window(), {at.x + (ImGui::GetContentRegionAvail().x - hint.size.x) / 2, at.y}, hint);
    ImGui::Dummy({hint.size.x, hint.size.y + 40});
  }
  ImGui::Unindent(12);
  w->WorkRect.Max.x = work;
  w->ContentRegionRect.Max.x = region;

  if (const auto notice = mixed_units_notice(map, snapshot)) {
    // An information line under the chart, on the window's own colour.
    (void)draw_device_banners({DeviceBanner{Role::link, {}, *notice, BannerActions::None, false}}, pal);
  } else {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    vantry::Painter::window().fill_rect({at.x, at.y}, {at.x + ImGui::GetContentRegionAvail().x, at.y + 1}, 0, pal[Role::separator]);
    ImGui::Dummy({0, 1});
  }

  // One entry per copied series in the same order, as stats_grid looks them up by row.
  std::vector<SeriesStats> stats;
  stats.reserve(chart.series.size());
  for (const auto& s : chart.series) stats.push_back(series_stats(s));
  stats_grid(connection, unit, map, snapshot, stats, pal);

  // Applied last, so the list, chart and grid of this call agree with each other; the new
  // selection shows from the next call.
  if (toggled) toggle_chart_selection(chart, map, *toggled);
}

}  // namespace mb::ui
