/*
 * Draws line charts with a value grid, age labels, a legend and a hover tip, and holds the number
 * and index arithmetic behind them. chart_show reserves the space, frame_of fixes scale and plot
 * once for the frame, and the paint functions read that shared ChartFrame, so grid, lines and
 * hover dots agree. Series are aligned at their newest sample: a shorter one starts further right.
 * Samples that are not finite are left out of the scale and the lines but keep their place in
 * time.
 */
#include "vantry/chart.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "backend/kit_context.hpp"
#include "vantry/cursor.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace vantry {

// ---- numbers ----

void chart_value_text(std::string& out, double v, unsigned decimals) {
  // Appends to out and leaves what is already there. Infinities and NaN become a dash.
  if (!std::isfinite(v)) {
    out += "\xE2\x80\x94";
    return;
  }
  // Large enough for the longest case: a double has up to 309 digits before the point, and the
  // precision is held to 30 after it.
  char buf[400];
  int prec = static_cast<int>(std::min(decimals, 30u));
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, prec);
  std::string_view s(buf, res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - buf) : 0);
  // The sign is decided from the rounded digits, so that a value rounding to zero carries no
  // minus. With two decimals, -0.004 gives "0.00" and -0.006 gives "-0.01".
  if (v < 0 && s.find_first_of("123456789") != std::string_view::npos) out += '-';
  std::size_t dot = s.find('.');
  std::string_view ip = s.substr(0, dot), fp = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  for (std::size_t i = 0; i < ip.size(); ++i) {
    // A comma goes wherever the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5. The test on i keeps a comma from leading a number such as 123.
    if (i > 0 && (ip.size() - i) % 3 == 0) out += ',';
    out += ip[i];
  }
  if (!fp.empty()) {
    out += '.';
    out += fp;
  }
}

std::string chart_value_string(double v, unsigned decimals) {
  std::string s;
  chart_value_text(s, v, decimals);
  return s;
}

namespace {
// Rounded and saturated into a signed 64-bit range.
std::int64_t round_sat(double v) {
  if (std::isnan(v)) return 0;
  // Just below the largest signed 64-bit value, about 9.22e18, so llround cannot overflow. NaN is
  // dealt with first because clamp would let it through.
  constexpr double lim = 9.0e18;
  return static_cast<std::int64_t>(std::llround(std::clamp(v, -lim, lim)));
}
}  // namespace

ChartScale chart_scale(std::span<const ChartSeries> series, std::optional<unsigned> decimals) {
  // Aims at about three steps and widens the axis to whole ones. Values from 3 to 47 give raw =
  // 14.67, base = 10 and m = 1.467, so the factor is 2 and the step 20. The axis then runs from 0
  // to 60 with 3 ticks and no decimals.
  ChartScale s;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const auto& se : series)
    for (float v : se.values)
      if (std::isfinite(v)) {
        lo = std::min(lo, static_cast<double>(v));
        hi = std::max(hi, static_cast<double>(v));
      }
  // With no finite value lo is still above hi, and the axis falls back to 0 to 1.
  if (!(lo <= hi)) lo = 0, hi = 1;
  // A flat series gets room on both sides: a constant 5 is scaled as 4 to 6 and its line stands
  // mid-plot.
  if (hi - lo < 1e-9) lo -= 1, hi += 1;
  s.min = lo;
  s.max = hi;
  double raw = (hi - lo) / 3;
  if (!(std::isfinite(raw) && raw > 0)) {
    s.step = 1;
  } else {
    double base = std::pow(10.0, std::floor(std::log10(raw)));
    double m = raw / base;
    double f = 10;
    for (double c : {1.0, 2.0, 2.5, 5.0})
      if (c >= m) {
        f = c;
        break;
      }
    s.step = base * f;
  }
  s.axis_min = std::floor(lo / s.step) * s.step;
  s.axis_max = std::ceil(hi / s.step) * s.step;
  s.span = s.axis_max - s.axis_min;
  // Rounded, because the quotient of two floating-point values may land just beside a whole
  // number. The count is held within 32 bits before the cast.
  double k = std::round(s.span / s.step);
  s.ticks = !(k > 0) ? 0u : (k >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(k));
  // The caller's choice wins. Otherwise a step of 0.5 gives one decimal and 0.05 gives two, with
  // three as the limit.
  if (decimals) s.decimals = *decimals;
  else if (s.step >= 1) s.decimals = 0;
  else s.decimals = static_cast<unsigned>(std::clamp(std::ceil(-std::log10(s.step)), 0.0, 3.0));
  return s;
}

std::string chart_age_text(double seconds) {
  // Rounding comes before the unit is chosen: 0.3 reads "now", 45 reads "-45s", and 90 becomes 1.5
  // minutes and reads "-2m".
  std::int64_t a = round_sat(seconds);
  if (a == 0) return "now";
  if (a < 60) return fmt::format("-{}s", a);
  return fmt::format("-{}m", round_sat(static_cast<double>(a) / 60.0));
}

std::string chart_tip_header(double seconds) {
  // Written as a negated comparison so that NaN also reads "now". Unlike the axis ages, the tip
  // stays in seconds: 90 reads "90s ago".
  if (!(seconds > 0)) return "now";
  return fmt::format("{}s ago", round_sat(seconds));
}

std::size_t chart_stride(std::size_t n, float plot_width) {
  // Thins the samples to roughly one for each point of width: 5000 samples over 800 points give
  // 6.25, so a stride of 6. With fewer samples than points the stride is 1. The width counts as at
  // least 1, which avoids dividing by zero.
  double w = std::max(1.0, static_cast<double>(plot_width));
  if (std::isnan(w)) w = 1;
  double s = std::floor(static_cast<double>(n) / w);
  if (!(s >= 1)) return 1;
  return s >= static_cast<double>(n) ? std::max<std::size_t>(n, 1) : static_cast<std::size_t>(s);
}

std::vector<std::size_t> chart_sample_indices(std::size_t n, std::size_t stride) {
  // Starts at 0 and always ends with n - 1, so the newest sample is drawn whatever the stride. Ten
  // samples with a stride of 4 give 0, 4, 8, 9.
  std::vector<std::size_t> out;
  if (n == 0) return out;
  stride = std::max<std::size_t>(stride, 1);
  out.reserve(n / stride + 2);
  std::size_t j = 0;
  for (;;) {
    out.push_back(j);
    if (j == n - 1) break;
    // Compares the distance left instead of j + stride, which could wrap for a huge stride.
    // Landing exactly on the end also goes through n - 1, so no index appears twice.
    j = (n - 1 - j > stride) ? j + stride : n - 1;
  }
  return out;
}

std::size_t chart_hover_index(float px, float left, float width, std::size_t n) {
  // The inverse of ChartFrame::x_of, rounded to the nearest sample. For px 150, left 100, width
  // 200 and 5 samples, a quarter of the way times 4 gives index 1. Positions beyond either end
  // give the first or last index.
  if (n < 2 || !(width > 0)) return 0;
  double i = std::round((static_cast<double>(px) - left) / width * static_cast<double>(n - 1));
  if (!(i > 0)) return 0;
  if (i >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<std::size_t>(i);
}

std::size_t chart_legend_fit(float left, float right, std::span<const std::pair<float, float>> items) {
  // Counts the leading entries that fit, from pairs of name and value widths. With 200 of room and
  // two entries of 50 and 30, the first ends at 102 and the second, starting at 116, would end at
  // 218, so the result is 1. The gap of 14 after an entry is not held against it. paint_legend
  // repeats these widths and has to stay in step.
  float x = left;
  for (std::size_t i = 0; i < items.size(); ++i) {
    float end = x + 16 + items[i].first + 6 + items[i].second;
    if (end > right) return i;
    x = end + 14;
  }
  return items.size();
}

// ---- drawing ----

namespace {

struct Plot {
  float left, top, right, bottom;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};

void record_line(ImVec2 a, ImVec2 b, Color c, float t) {
  if (!kit_recording()) return;
  DrawRecord r;
  r.kind = DrawKind::line;
  r.min = a;
  r.max = b;
  r.color = c;
  r.thickness = t;
  detail::record(std::move(r));
}

void polyline(ImDrawList* list, const std::vector<ImVec2>& pts, Color c, float t) {
  if (pts.size() < 2) return;
  // The line goes straight to the ImGui draw list, so its segments are recorded here, one by one.
  for (std::size_t i = 1; i < pts.size(); ++i) record_line(pts[i - 1], pts[i], c, t);
  list->AddPolyline(pts.data(), static_cast<int>(pts.size()), to_straight(c), 0, t);
}

// The series' sample j with its unit; empty when the series has no sample j.
std::string value_label(const ChartSeries& s, std::size_t j, unsigned decimals) {
  if (j >= s.values.size()) return {};
  std::string out;
  chart_value_text(out, s.values[j], decimals);
  if (!s.unit.empty()) {
    out += ' ';
    out += s.unit;
  }
  return out;
}

// The chart's geometry for this frame: its rectangle, the plot inside it, the value scale and
// the sample count of the longest series, with the positions of samples and values.
struct ChartFrame {
  ImRect rc;
  Plot plot;
  ChartScale sc;
  std::size_t n;
  double last;  // the index of the newest sample, at least 1
  // p is an index on the longest series' time line, not on a shorter series' own samples.
  float x_of(double p) const { return static_cast<float>(plot.left + p * plot.width() / last); }
  float y_of(double v) const {
    // Screen y grows downwards, hence the 1 minus: axis_min lands on the plot's bottom and
    // axis_max on its top.
    return static_cast<float>(plot.top + (1 - (v - sc.axis_min) / sc.span) * plot.height());
  }
};

// The scale's ticks, at most a thousand of them labelled.
std::uint32_t tick_count(const ChartScale& sc) { return std::min<std::uint32_t>(sc.ticks, 1000); }

ChartFrame frame_of(const ChartSpec& spec, const ImRect& rc, FontId axis_font, Palette pal) {
  std::size_t n = 0;
  for (const auto& s : spec.series) n = std::max(n, s.values.size());
  ChartScale sc = chart_scale(spec.series, spec.decimals);
  const std::uint32_t ticks = tick_count(sc);
  // The value labels stand left of the plot: it starts past the widest of them.
  float labels = 0;
  // Inclusive, as ticks counts the intervals and there is one label more. Values, decimals and
  // font must match those in paint_axes, or the labels would outgrow the room found here.
  for (std::uint32_t i = 0; i <= ticks; ++i)
    labels = std::max(labels, kit_layout_plain(chart_value_string(sc.axis_min + i * sc.step, sc.decimals), axis_font,
                                               pal[Role::text_faint])
                                  .size.x);
  // On the left, 8 separates label and plot and 4 keeps the label off the edge, with 48 as the
  // least. The 18 below holds the ages. The 20 for the legend is also added to the height in
  // chart_show, so a legend does not shrink the plot.
  Plot plot{rc.Min.x + std::max(48.0f, labels + 8 + 4), rc.Min.y + 6 + (spec.legend ? 20.0f : 0.0f), rc.Max.x - 6,
            rc.Max.y - 18};
  // Subtracting after the conversion to double keeps zero samples from wrapping round, and the
  // minimum of 1 keeps x_of from dividing by zero.
  return {rc, plot, sc, n, std::max<double>(1, static_cast<double>(n) - 1)};
}

// The value grid with its labels, and the oldest, middle and newest ages under the plot.
void paint_axes(const Painter& p, const ChartSpec& spec, const ChartFrame& f, FontId axis_font, Palette pal) {
  const std::uint32_t ticks = tick_count(f.sc);
  for (std::uint32_t i = 0; i <= ticks; ++i) {
    double v = f.sc.axis_min + i * f.sc.step;
    float y = f.y_of(v);
    p.hline(f.plot.left, f.plot.right, y, pal[Role::band]);
    Galley g = kit_layout_plain(chart_value_string(v, f.sc.decimals), axis_font, pal[Role::text_faint]);
    paint_galley(p, {f.plot.left - 8 - g.size.x, y - g.size.y / 2}, g);
  }
  // Samples that are not numbers still have their times: the ages are labelled and the tip
  // reads "—" for them.
  const std::size_t n = f.n;
  if (n < 2) return;
  std::size_t pos[3] = {0, (n - 1) / 2, n - 1};
  for (int k = 0; k < 3; ++k) {
    double age = static_cast<double>(n - 1 - pos[k]) * spec.seconds_per_sample;
    Galley g = kit_layout_plain(chart_age_text(age), axis_font, pal[Role::text_faint]);
    float x = f.x_of(static_cast<double>(pos[k]));
    // The oldest label starts at its sample, the middle one is centred and the newest ends at its
    // sample, so the outer two do not stick out of the plot.
    float left = k == 0 ? x : (k == 1 ? x - g.size.x / 2 : x - g.size.x);
    paint_galley(p, {left, f.rc.Max.y - 2 - g.size.y}, g);
  }
}

// Each series' line, newest samples at the right, the first one filled beneath when asked,
// and its dashed threshold when inside the plot.
void paint_series(const Painter& p, const ChartSpec& spec, const ChartFrame& f) {
  ImDrawList* list = p.list();
  // One stride, taken from the longest series, serves them all.
  std::size_t stride = chart_stride(f.n, f.plot.width());
  for (std::size_t si = 0; si < spec.series.size(); ++si) {
    const ChartSeries& s = spec.series[si];
    std::size_t m = s.values.size();
    if (m < 2) continue;
    // Lines up the newest samples: with 100 in the longest series and 40 here, sample 0 is drawn
    // at index 60. f.n is the maximum of the counts, so this cannot go below zero.
    std::size_t shift = f.n - m;
    // Only runs of finite samples are drawn: a sample that is not a number breaks the line.
    std::vector<std::vector<ImVec2>> runs(1);
    for (std::size_t j : chart_sample_indices(m, stride)) {
      float v = s.values[j];
      if (!std::isfinite(v)) {
        // A new run opens only after a non-empty one, so a stretch of missing samples makes a
        // single break. The last run may stay empty, which both loops below tolerate.
        if (!runs.back().empty()) runs.emplace_back();
        continue;
      }
      runs.back().push_back({f.x_of(static_cast<double>(j + shift)), f.y_of(v)});
    }
    if (si == 0 && spec.fill) {
      ImU32 fc = to_straight(kit_color_scale(s.colour, 0.1f));
      // The quads share their edges: without the fill's soft edge they meet without seams.
      ImDrawListFlags saved = list->Flags;
      list->Flags &= ~ImDrawListFlags_AntiAliasedFill;
      for (const auto& run : runs)
        for (std::size_t k = 1; k < run.size(); ++k) {
          ImVec2 q[4] = {run[k - 1], run[k], {run[k].x, f.plot.bottom}, {run[k - 1].x, f.plot.bottom}};
          list->AddConvexPolyFilled(q, 4, fc);
        }
      // The draw list is shared with the rest of the window, so its flags must be put back.
      list->Flags = saved;
    }
    float thick = s.colour == Color{} ? 0.0f : 1.75f;
    for (const auto& run : runs) polyline(list, run, s.colour, thick);
    if (s.threshold && std::isfinite(*s.threshold)) {
      float y = f.y_of(*s.threshold);
      // Thresholds are not part of chart_scale, so one may well lie off the axis, and it is then
      // not drawn.
      if (y >= f.plot.top && y <= f.plot.bottom) {
        Color tc = kit_color_scale(s.colour, 0.7f);
        // Dashes of 4 with gaps of 3, the last one cut at the plot's right edge.
        for (float x = f.plot.left; x < f.plot.right; x += 7)
          p.line({x, y}, {std::min(x + 4, f.plot.right), y}, 1, tc);
      }
    }
  }
}

// The legend above the plot: each series' swatch, name and newest value, then "+N" for the
// series that do not fit.
void paint_legend(const Painter& p, const ChartSpec& spec, const ChartFrame& f, Palette pal) {
  float y = f.rc.Min.y + 8, x = f.rc.Min.x;
  for (std::size_t si = 0; si < spec.series.size(); ++si) {
    const ChartSeries& s = spec.series[si];
    Galley name = kit_layout_plain(s.name, proportional(11), pal[Role::text_muted]);
    // For an empty series index 0 is already past the end, and value_label returns an empty text.
    const std::size_t last = s.values.empty() ? 0 : s.values.size() - 1;
    Galley value = kit_layout_plain(value_label(s, last, f.sc.decimals), kit_font_mono_medium(11.5f), pal[Role::text]);
    if (x + 16 + name.size.x + 6 + value.size.x > f.rc.Max.x) {
      // The count includes the series that just failed to fit: stopping at the third of five gives
      // "+3". The note itself is dropped when even it has no room.
      Galley more =
          kit_layout_plain(fmt::format("+{}", spec.series.size() - si), proportional(11), pal[Role::text_faint]);
      if (x + more.size.x <= f.rc.Max.x) paint_galley(p, {x, y - more.size.y / 2}, more);
      break;
    }
    p.fill_rect({x, y - 1}, {x + 10, y + 1}, 2, s.colour);
    paint_galley(p, {x + 16, y - name.size.y / 2}, name);
    paint_galley(p, {x + 16 + name.size.x + 6, y - value.size.y / 2}, value);
    x += 16 + name.size.x + 6 + value.size.x + 14;
  }
}

// The sample of a series at the chart's index i, when the series reaches back that far; else
// an index past its samples.
std::size_t sample_at(const ChartSeries& s, std::size_t n, std::size_t i) {
  // With n = 100 and 40 samples, index 60 is sample 0, while index 59 gives 40, which callers
  // recognise as past the end.
  const std::size_t shift = n - s.values.size();
  return i < shift ? s.values.size() : i - shift;
}

// The tip beside the hover line at x, on a tooltip-order layer: the sample's age, then each
// series' name and value there.
void show_tip(const ChartSpec& spec, const ChartFrame& f, std::size_t i, float x, Palette pal) {
  Galley header = kit_layout_plain(chart_tip_header(static_cast<double>(f.n - 1 - i) * spec.seconds_per_sample),
                                   monospace(11), pal[Role::text_faint]);
  std::vector<std::pair<Galley, Galley>> rows;
  float w = std::max(124.0f, header.size.x);
  for (const auto& s : spec.series) {
    Galley nm = kit_layout_plain(s.name, proportional(11), pal[Role::text_muted]);
    Galley vl = kit_layout_plain(value_label(s, sample_at(s, f.n, i), f.sc.decimals), monospace(11), pal[Role::text]);
    w = std::max(w, nm.size.x + 26 + vl.size.x);
    // Each series gets a row, even without a sample there, because the drawing loop below pairs
    // rows[k] with spec.series[k].
    rows.emplace_back(std::move(nm), std::move(vl));
  }
  // The 15 is 6 above the header, 3 below it and 6 under the last row.
  float bw = w + 16, bh = static_cast<float>(rows.size()) * 16 + header.size.y + 15;
  // The tip normally stands 12 right of the line and flips to the left when it would pass the
  // chart's right edge.
  float left = f.rc.Max.x < x + 12 + w + 16 ? x - 12 - w - 16 : x + 12;
  float top = f.plot.top + 4;
  // The window is larger than the visible tip by this much on each side, so the shadow is not
  // clipped at the window's border.
  constexpr float margin = 24;
  ImGui::SetNextWindowPos({left - margin, top - margin});
  ImGui::SetNextWindowSize({bw + 2 * margin, bh + 2 * margin});
  char name[48];
  // The chart's ID goes into the window name, so two charts do not share one tip window.
  std::snprintf(name, sizeof name, "##vantry-chart-tip-%08X", ImHashStr("tip", 0, spec.id));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  Painter tp = Painter::window();
  ImVec2 a{left, top}, b{left + bw, top + bh};
  tp.window_shadow(a, b, 6, pal);
  tp.fill_rect(a, b, 6, pal[Role::surface]);
  tp.stroke_rect_inside(a, b, 6, 1, pal[Role::separator]);
  paint_galley(tp, {left + 8, top + 6}, header);
  float ry = top + 6 + header.size.y + 3;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    float cy = ry + 8;
    tp.fill_rect({left + 8, cy - 1}, {left + 18, cy + 1}, 1, spec.series[k].colour);
    paint_galley(tp, {left + 24, cy - rows[k].first.size.y / 2}, rows[k].first);
    paint_galley(tp, {b.x - 8 - rows[k].second.size.x, cy - rows[k].second.size.y / 2}, rows[k].second);
    ry += 16;
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// With the pointer over the plot: the crosshair, the line at the nearest sample, a dot on
// each series' finite value there, and the tip.
void show_hover(const Painter& p, const ChartSpec& spec, const ChartFrame& f, const Response& resp, Palette pal) {
  ImVec2 mp = ImGui::GetIO().MousePos;
  // The pointer may be 6 above or below the plot, so values at the very top or bottom are still
  // easy to reach.
  const bool over = mp.x >= f.plot.left && mp.x <= f.plot.right && mp.y >= f.plot.top - 6 && mp.y <= f.plot.bottom + 6;
  if (f.n < 2 || !resp.hovered || !over) return;
  kit_request_crosshair();
  std::size_t i = chart_hover_index(mp.x, f.plot.left, f.plot.width(), f.n);
  float x = f.x_of(static_cast<double>(i));
  p.vline(x, f.plot.top, f.plot.bottom, pal[Role::border]);
  for (const auto& s : spec.series) {
    const std::size_t j = sample_at(s, f.n, i);
    if (j >= s.values.size() || !std::isfinite(s.values[j])) continue;
    ImVec2 c{x, f.y_of(s.values[j])};
    p.circle(c, 3.5f, s.colour);
    p.list()->AddCircle(c, 3.5f, to_straight(pal[Role::window]), 0, 2.0f);
  }
  show_tip(spec, f, i, x, pal);
}

}  // namespace

Response chart_show(const ChartSpec& spec) {
  Palette pal = kit_theme();
  float width = std::max(ImGui::GetContentRegionAvail().x, 120.0f);
  float height = spec.height + (spec.legend ? 20.0f : 0.0f);
  Response resp = kit_allocate({width, std::max(height, 0.0f)}, spec.id, Sense::hover);
  const ImRect& rc = resp.rect;
  // The space is allocated before this test, so a chart scrolled out of view keeps its place in
  // the layout and costs no drawing.
  if (!ImGui::IsRectVisible(rc.Min, rc.Max)) return resp;
  FontId axis_font = monospace(10.5f);
  const ChartFrame f = frame_of(spec, rc, axis_font, pal);

  Painter p = Painter::window();
  kit_record_widget(spec.id);
  p.list()->PushClipRect({rc.Min.x - 4, rc.Min.y - 4}, {rc.Max.x + 4, rc.Max.y + 4}, true);
  paint_axes(p, spec, f, axis_font, pal);
  paint_series(p, spec, f);
  if (spec.legend) paint_legend(p, spec, f, pal);
  // Drawn last, so the line and the dots lie over the series.
  show_hover(p, spec, f, resp, pal);
  p.list()->PopClipRect();
  return resp;
}

}  // namespace vantry
