/*
 * Draws a history result as a line chart and reports which sample or gap was clicked. The value
 * range and the sample times give two axes, and time_x and value_y turn them into pixels for the
 * grid, the gap bands, the lines and the markers alike. Runs are thinned to what the plot's width
 * can show before they are drawn. Under the mouse the pixel is turned back into a time, pick_at
 * finds the gap or sample there, and the same pick feeds the hover card and the returned click.
 * The samples have to be in ascending time order throughout.
 */
#include "views/history/chart.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "views/common/detail_rows.hpp"
#include "views/history/table.hpp"
#include "views/history/time_range.hpp"
#include "vantry/chart.hpp"
#include "vantry/cursor.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {
namespace {

// Limits only the space reserved up front; longer runs still grow their vectors.
constexpr std::size_t thinning_cap = 4096;

std::string value_text(double value, int decimals) {
  std::string out;
  // A negative count is raised to 0 first, because the conversion to unsigned would make it huge.
  vantry::chart_value_text(out, value, static_cast<unsigned>(std::max(0, decimals)));
  return out;
}

// The kit's colours are premultiplied; the toolkit's own lines take straight alpha.
ImU32 colour_word(vantry::Color c, float opacity = 1) {
  return vantry::to_straight(opacity >= 1 ? c : vantry::kit_color_scale(c, opacity));
}

// The dashed outline of a band: 3 on, 3 off, on each of its four edges.
void dashed_edge(ImDrawList* list, ImVec2 a, ImVec2 b, ImU32 colour) {
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  // Equal ends have no direction, and the division below would be by zero.
  if (length <= 0) return;
  const ImVec2 d{(b.x - a.x) / length, (b.y - a.y) / length};
  // An edge 8 long gets dashes at 0 to 3 and 6 to 8, the last one cut at the end.
  for (float s = 0; s < length; s += 6) {
    const float e = std::min(length, s + 3);
    list->AddLine({a.x + d.x * s, a.y + d.y * s}, {a.x + d.x * e, a.y + d.y * e}, colour, 1);
  }
}

}  // namespace

ValueAxis value_axis(std::optional<std::pair<double, double>> range) {
  double lo = range ? range->first : 0, hi = range ? range->second : 1;
  // A flat series gets room on both sides: a constant 5 is drawn on 4 to 6.
  if (hi - lo < 1e-9) {
    lo -= 1;
    hi += 1;
  }
  const double third = (hi - lo) / 3;
  ValueAxis axis;
  // The difference can overflow to infinity, or stay zero when adding 1 is lost in a very large
  // value. The logarithm below can't work with either.
  if (!std::isfinite(third) || third <= 0) {
    axis.step = 1;
    axis.decimals = 0;
  } else {
    const double p = std::pow(10.0, std::floor(std::log10(third)));
    const double r = third / p;
    axis.step = p * (r <= 1 ? 1 : r <= 2 ? 2 : r <= 2.5 ? 2.5 : r <= 5 ? 5 : 10);
    axis.decimals = axis.step >= 1 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(axis.step))));
  }
  axis.bottom = std::floor(lo / axis.step) * axis.step;
  axis.top = std::ceil(hi / axis.step) * axis.step;
  return axis;
}

TimeAxis time_axis(const HistoryResult& result) {
  TimeAxis axis;
  if (result.samples.empty()) return axis;
  axis.first = result.samples.front().time;
  std::int64_t last = result.samples.back().time;
  const double interval = query_interval_ms(result.query);
  // A processed sample stands for the interval that starts at its time, so the axis runs one
  // interval past the last: hourly values from 00:00 to 23:00 span 24 hours. The cap on the
  // interval keeps the conversion to an integer in range.
  if (query_processed(result.query) && std::isfinite(interval) && interval > 0)
    last += static_cast<std::int64_t>(std::min(interval, 9.0e15));
  // At least 1, because time_x divides by the span; a single raw sample would otherwise give 0.
  axis.span = std::max<std::int64_t>(1, last - axis.first);
  return axis;
}

float time_x(const PlotBox& plot, const TimeAxis& axis, std::int64_t time) {
  // The times are subtracted as integers, which keeps whole milliseconds. With the plot from 100
  // to 500, a first time of 1000 and a span of 2000, time 1500 lands at x 200.
  return plot.left + static_cast<float>(static_cast<double>(time - axis.first) * plot.width() / static_cast<double>(axis.span));
}

float value_y(const PlotBox& plot, const ValueAxis& axis, double value) {
  const double span = axis.top - axis.bottom;
  // Screen y grows downwards, hence the 1 minus: on an axis of 0 to 10, with the top at 26 and a
  // height of 200, the value 7.5 lands at 76.
  return plot.top + static_cast<float>((1 - (value - axis.bottom) / span) * plot.height());
}

std::size_t index_of_extreme(std::span<const ImVec2> points,
                             const std::function<bool(const ImVec2&, const ImVec2&)>& less) {
  // Among equals the first index stays, as a later point must be strictly greater. The points must
  // not be empty, since 0 would then be no valid index.
  std::size_t best = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    if (less(points[best], points[i])) best = i;
  return best;
}

void thin_points(std::span<const ImVec2> points, float plot_width, std::vector<ImVec2>& out) {
  // Up to two points per pixel of width the run is copied unchanged. Above that, each pixel column
  // keeps at most four points, so a plot 400 wide ends near 1600 however many samples there are.
  if (!(static_cast<double>(points.size()) > 2.0 * plot_width && points.size() > 3)) {
    out.insert(out.end(), points.begin(), points.end());
    return;
  }
  const auto lower_y = [](const ImVec2& a, const ImVec2& b) { return a.y > b.y; };   // greatest is the least y
  const auto higher_y = [](const ImVec2& a, const ImVec2& b) { return a.y < b.y; };  // greatest is the most y
  std::size_t start = 0;
  while (start < points.size()) {
    std::size_t end = start + 1;
    const float column = std::floor(points[start].x);
    while (end < points.size() && std::floor(points[end].x) == column) ++end;
    const std::span<const ImVec2> group = points.subspan(start, end - start);
    if (group.size() <= 4) {
      out.insert(out.end(), group.begin(), group.end());
    } else {
      // The first and last points keep the joins to the neighbouring columns, and the lowest and
      // highest keep the peaks that plain skipping would lose.
      std::array<std::size_t, 4> keep{0, index_of_extreme(group, lower_y), index_of_extreme(group, higher_y),
                                      group.size() - 1};
      // Sorting the indices restores time order, so the line doesn't run backwards, and puts
      // duplicates side by side to be skipped: 0, 7, 0, 9 becomes 0, 7, 9.
      std::sort(keep.begin(), keep.end());
      for (std::size_t k = 0; k < keep.size(); ++k)
        if (k == 0 || keep[k] != keep[k - 1]) out.push_back(group[keep[k]]);
    }
    start = end;
  }
}

std::vector<std::vector<ImVec2>> run_polylines(const HistoryResult& result, const PlotBox& plot) {
  std::vector<std::vector<ImVec2>> lines;
  const ValueAxis v = value_axis(result.chart.range);
  const TimeAxis t = time_axis(result);
  std::vector<ImVec2> points;
  for (const auto& [first, end] : result.chart.runs) {
    // A run is a half-open range of sample indices; its end is cut to the samples present, and a
    // run left empty is passed over.
    const std::size_t stop = std::min(end, result.samples.size());
    if (first >= stop) continue;
    points.clear();
    points.reserve(std::min(stop - first, thinning_cap));
    for (std::size_t i = first; i < stop; ++i) {
      const HistorySample& s = result.samples[i];
      // The check comes before the number is read. A sample that can't be drawn is skipped, and
      // the line joins its neighbours within the run.
      if (drawable(s)) points.push_back({time_x(plot, t, s.time), value_y(plot, v, *s.number)});
    }
    if (points.empty()) continue;
    std::vector<ImVec2> line;
    line.reserve(std::min(points.size(), thinning_cap));
    thin_points(points, plot.width(), line);
    lines.push_back(std::move(line));
  }
  return lines;
}

// Gaps are tried first, with both ends included, so a sample on a gap's edge yields the gap. The
// pick's value is the start time for a gap but an index for a sample, so read the kind first.
ChartPick pick_at(const HistoryResult& result, std::int64_t time) {
  for (const HistoryGap& g : result.chart.gaps)
    if (g.start <= time && time <= g.end) return {ChartPick::Kind::Gap, g.start};
  const auto& samples = result.samples;
  if (samples.empty()) return {};
  const auto it = std::lower_bound(samples.begin(), samples.end(), time,
                                   [](const HistorySample& s, std::int64_t t) { return s.time < t; });
  if (it == samples.end()) return {ChartPick::Kind::Sample, static_cast<std::int64_t>(samples.size() - 1)};
  const auto at = static_cast<std::int64_t>(it - samples.begin());
  if (at == 0) return {ChartPick::Kind::Sample, 0};
  const HistorySample& before = samples[static_cast<std::size_t>(at - 1)];
  // The nearer sample wins and a tie goes to the earlier: between samples at 1000 and 2000, time
  // 1500 picks the first and 1600 the second.
  return (time - before.time) <= (it->time - time) ? ChartPick{ChartPick::Kind::Sample, at - 1}
                                                   : ChartPick{ChartPick::Kind::Sample, at};
}

void chart_hover_card(ImDrawList* list, float chart_right, float anchor_x, float plot_top, std::string_view row1_left,
                      std::string_view row1_right, std::string_view row2_left, std::string_view row2_right,
                      vantry::Palette theme) {
  using vantry::Role;
  const vantry::Galley a = vantry::kit_layout_plain(row1_left, vantry::monospace(11), theme[Role::text_faint]);
  const vantry::Galley b = vantry::kit_layout_plain(row1_right, vantry::monospace(11), theme[Role::text]);
  const vantry::Galley c = vantry::kit_layout_plain(row2_left, vantry::proportional(11), theme[Role::text_muted]);
  const vantry::Galley d = vantry::kit_layout_plain(row2_right, vantry::monospace(11), theme[Role::text]);
  // The wider row decides, with 10 between its two texts and 8 of margin on each side; the card is
  // at least 140 wide.
  const float width = std::max({a.size.x + b.size.x + 10, c.size.x + d.size.x + 10, 124.0f}) + 16;
  float x = anchor_x + 12;
  // A card that would pass the right edge flips to the other side: with the edge at 800, the
  // anchor at 700 and a width of 160, it starts at 528 instead of 712.
  if (x + width > chart_right) x = anchor_x - 12 - width;
  const ImVec2 min{x, plot_top + 4}, max{x + width, plot_top + 4 + 44};
  const vantry::Painter painter(list);
  painter.window_shadow(min, max, 6, theme);
  painter.fill_rect(min, max, 6, theme[Role::surface]);
  painter.stroke_rect_inside(min, max, 6, 1, theme[Role::separator]);
  vantry::paint_galley(painter, {min.x + 8, min.y + 14 - a.size.y / 2}, a);
  vantry::paint_galley(painter, {max.x - 8 - b.size.x, min.y + 14 - b.size.y / 2}, b);
  vantry::paint_galley(painter, {min.x + 8, min.y + 30 - c.size.y / 2}, c);
  vantry::paint_galley(painter, {max.x - 8 - d.size.x, min.y + 30 - d.size.y / 2}, d);
}

ChartPick history_chart(const HistoryChartInput& in) {
  using vantry::Role;
  const HistoryResult& r = in.result;
  const vantry::Palette& theme = in.theme;
  const float width = std::max(120.0f, ImGui::GetContentRegionAvail().x);
  ImGui::PushID("history-chart");
  const ImGuiID id = ImGui::GetID(in.salt.data(), in.salt.data() + in.salt.size());
  ImGui::PopID();
  const vantry::Response area = vantry::kit_allocate({width, 230}, id, vantry::Sense::click);
  // The space is allocated before this return, so the layout below stays put when the chart is
  // empty or scrolled out of view.
  if (r.samples.empty() || !ImGui::IsRectVisible(area.rect.Min, area.rect.Max)) return {};
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The margin of 4 leaves room for dots and strokes on the chart's edge. The pop stands at the
  // end of the function, so a return added in between would have to pop as well.
  list->PushClipRect({area.rect.Min.x - 4, area.rect.Min.y - 4}, {area.rect.Max.x + 4, area.rect.Max.y + 4}, true);
  const vantry::Painter painter(list);
  const ValueAxis v = value_axis(r.chart.range);
  const TimeAxis t = time_axis(r);
  const vantry::FontId axis_font = vantry::monospace(10.5f);
  const vantry::Galley lo = vantry::kit_layout_plain(value_text(v.bottom, v.decimals), axis_font, theme[Role::text_faint]);
  const vantry::Galley hi = vantry::kit_layout_plain(value_text(v.top, v.decimals), axis_font, theme[Role::text_faint]);
  PlotBox plot;
  // The gutter fits the wider of the two end labels: 8 between label and plot and 6 to the chart's
  // edge, but at least 48 in total.
  plot.left = area.rect.Min.x + std::max(48.0f, std::max(lo.size.x, hi.size.x) + 14);
  plot.right = area.rect.Max.x - 6;
  plot.top = area.rect.Min.y + 26;
  plot.bottom = area.rect.Max.y - 18;
  // Grid lines and value labels.
  const int steps = static_cast<int>(std::lround((v.top - v.bottom) / v.step));
  for (int k = 0; k <= steps && k <= 1000; ++k) {
    // Computed from k each time, so rounding errors don't add up over the steps.
    const double value = v.bottom + k * v.step;
    const float y = value_y(plot, v, value);
    painter.hline(plot.left, plot.right, y, theme[Role::band]);
    const vantry::Galley g = vantry::kit_layout_plain(value_text(value, v.decimals), axis_font, theme[Role::text_faint]);
    vantry::paint_galley(painter, {plot.left - 8 - g.size.x, y - g.size.y / 2}, g);
  }
  // Time labels.
  for (int k = 0; k <= 4; ++k) {
    const std::int64_t time = t.first + k * t.span / 4;
    const vantry::Galley g = vantry::kit_layout_plain(utc_hour_minute_text(time), axis_font, theme[Role::text_faint]);
    const float x = time_x(plot, t, time);
    // The outer labels are aligned to the plot's ends and the inner three centred on their times,
    // so the first and last don't stick out.
    const float left = k == 0 ? x : k == 4 ? x - g.size.x : x - g.size.x / 2;
    vantry::paint_galley(painter, {left, area.rect.Max.y - 2 - g.size.y}, g);
  }
  // Bands.
  for (const HistoryGap& g : r.chart.gaps) {
    float x0 = time_x(plot, t, g.start), x1 = time_x(plot, t, g.end);
    // A very short gap is widened to 2 pixels so that it can still be seen.
    if (x1 - x0 < 2) x1 = x0 + 2;
    // Matched by start time, which is what pick_at returns for a gap.
    const bool selected = in.selection && in.selection->kind == ChartPick::Kind::Gap && in.selection->value == g.start;
    painter.fill_rect({x0, plot.top}, {x1, plot.bottom}, 0,
                      vantry::kit_color_scale(theme[Role::warning], selected ? 0.22f : 0.10f));
    const ImU32 edge = colour_word(theme[Role::warning], 0.35f);
    dashed_edge(list, {x0, plot.top}, {x1, plot.top}, edge);
    dashed_edge(list, {x0, plot.bottom}, {x1, plot.bottom}, edge);
    dashed_edge(list, {x0, plot.top}, {x0, plot.bottom}, edge);
    dashed_edge(list, {x1, plot.top}, {x1, plot.bottom}, edge);
  }
  // Runs.
  const vantry::Color line_colour = theme[Role::series1];
  // Counts the samples of the whole result, so the runs either all get dots or none do.
  const bool dots = r.samples.size() <= 80;
  for (const std::vector<ImVec2>& line : run_polylines(r, plot)) {
    // One point makes no line, so it gets a dot however many samples the result has.
    if (line.size() == 1) {
      painter.circle(line[0], 2.5f, line_colour);
      continue;
    }
    list->AddPolyline(line.data(), static_cast<int>(line.size()), colour_word(line_colour), ImDrawFlags_None, 1.75f);
    if (dots)
      for (const ImVec2& p : line) painter.circle(p, 2.5f, line_colour);
  }
  // The selected sample.
  if (in.selection && in.selection->kind == ChartPick::Kind::Sample && in.selection->value >= 0 &&
      static_cast<std::size_t>(in.selection->value) < r.samples.size()) {
    const HistorySample& s = r.samples[static_cast<std::size_t>(in.selection->value)];
    // One pixel column: the toolkit draws a line half a pixel right of its x, so a whole x
    // covers one column where a fraction would blend the colour over two.
    const float x = std::floor(time_x(plot, t, s.time));
    list->AddLine({x, plot.top}, {x, plot.bottom}, colour_word(theme[Role::accent], 0.55f), 1);
    if (drawable(s)) {
      // The half pixel centres the marker on the column that the line above covers.
      const ImVec2 p{x + 0.5f, value_y(plot, v, *s.number)};
      // The larger circle in the window colour goes first and leaves a ring around the dot,
      // setting it off from the line.
      painter.circle(p, 6, theme[Role::window]);
      painter.circle(p, 4, line_colour);
    }
  }
  // Legend.
  painter.fill_rect({area.rect.Min.x, area.rect.Min.y + 7}, {area.rect.Min.x + 10, area.rect.Min.y + 9}, 2, line_colour);
  const vantry::Galley label = vantry::kit_layout_plain(in.label, vantry::proportional(11), theme[Role::text_muted]);
  vantry::paint_galley(painter, {area.rect.Min.x + 16, area.rect.Min.y + 8 - label.size.y / 2}, label);
  std::string last;
  // Searches backwards for the newest sample that can be drawn; if there is none, the text stays
  // empty.
  for (auto it = r.samples.rbegin(); it != r.samples.rend(); ++it)
    if (drawable(*it)) {
      last = sample_value_text(*it, r.decimals, false);
      if (!in.unit.empty()) last += " " + std::string(in.unit);
      break;
    }
  const vantry::Galley last_g = vantry::kit_layout_plain(last, vantry::kit_font_mono_medium(11.5f), theme[Role::text]);
  vantry::paint_galley(painter, {area.rect.Min.x + 16 + label.size.x + 6, area.rect.Min.y + 8 - last_g.size.y / 2}, last_g);
  // Hover.
  ChartPick clicked;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (area.hovered && mouse.x >= plot.left && mouse.x <= plot.right && mouse.y >= plot.top - 6 &&
      mouse.y <= plot.bottom + 6) {
    vantry::kit_request_crosshair();
    // The inverse of time_x: the middle of the plot with a span of 3600000 gives the first time
    // plus 1800000.
    const auto time = t.first + static_cast<std::int64_t>(std::floor((mouse.x - plot.left) / plot.width() *
                                                                      static_cast<double>(t.span)));
    const ChartPick pick = pick_at(r, time);
    // The foreground list lies outside the clip pushed above, so the card is not cut at the
    // chart's edge.
    ImDrawList* top = ImGui::GetForegroundDrawList();
    if (pick.kind == ChartPick::Kind::Gap) {
      // The pick's start time was taken from these same gaps, so the search finds one and the
      // result is used without a check.
      const auto g = std::find_if(r.chart.gaps.begin(), r.chart.gaps.end(),
                                  [&](const HistoryGap& x) { return x.start == pick.value; });
      list->AddLine({mouse.x, plot.top}, {mouse.x, plot.bottom}, colour_word(theme[Role::border]), 1);
      chart_hover_card(top, area.rect.Max.x, mouse.x, plot.top,
                       utc_hour_minute_text(g->start) + " to " + utc_hour_minute_text(g->end), "",
                       g->kind == GapKind::BadValues ? "Bad values" : "no data", span_text(g->end - g->start), theme);
    } else if (pick.kind == ChartPick::Kind::Sample) {
      const HistorySample& s = r.samples[static_cast<std::size_t>(pick.value)];
      const float x = std::floor(time_x(plot, t, s.time));
      list->AddLine({x, plot.top}, {x, plot.bottom}, colour_word(theme[Role::border]), 1);
      std::string right;
      if (drawable(s)) {
        const ImVec2 p{x + 0.5f, value_y(plot, v, *s.number)};
        painter.circle(p, 5.5f, theme[Role::window]);
        painter.circle(p, 3.5f, line_colour);
        right = sample_value_text(s, r.decimals, false);
        if (!in.unit.empty()) right += " " + std::string(in.unit);
      } else {
        // A sample without a drawable value shows its status code instead and gets no marker.
        right = status_code_text(s.status);
      }
      chart_hover_card(top, area.rect.Max.x, x, plot.top, utc_date_clock_ms_text(s.time), "", in.label, right, theme);
    }
    // Set only inside the plot's hover area, so a click on the labels or the legend returns the
    // empty pick.
    if (area.clicked) clicked = pick;
  }
  list->PopClipRect();
  return clicked;
}

}  // namespace opc::ui::views
