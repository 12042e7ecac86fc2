#include "vantry/timeline.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "vantry/events.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace vantry {

namespace {
constexpr double kMaxU64 = 18446744073709549568.0;  // the largest double below 2^64

// Rounded and clamped into the unsigned range before the conversion.
std::uint64_t to_u64(double v) {
  if (!(v > 0)) return 0;
  if (v >= kMaxU64) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}
std::int64_t to_i64(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::llround(std::clamp(v, -9.2e18, 9.2e18)));
}
constexpr std::size_t kMaxTicks = 2000;
constexpr const char* kMinus = "\xE2\x88\x92";  // U+2212
}  // namespace

std::uint64_t timeline_span(const TimeWindow& w) { return w.end > w.start ? w.end - w.start : 1; }

float timeline_x(std::uint64_t t, const TimeWindow& w, float x0, float width) {
  double dt = t >= w.start ? static_cast<double>(t - w.start) : -static_cast<double>(w.start - t);
  return static_cast<float>(x0 + dt / static_cast<double>(timeline_span(w)) * width);
}

TimelineAutoTicks timeline_auto_ticks(const TimeWindow& w) {
  static constexpr std::uint64_t steps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000};
  TimelineAutoTicks out;
  double s = static_cast<double>(timeline_span(w)) / 1000.0;
  out.step_ms = 10000;
  for (std::uint64_t st : steps)
    if (s / static_cast<double>(st) <= 9) {
      out.step_ms = st;
      break;
    }
  std::uint64_t step = out.step_ms;
  if (w.follow) {
    std::uint64_t J = to_u64(std::trunc(s));
    for (std::uint64_t k = 0; k * step <= J && out.ticks.size() < kMaxTicks; ++k) {
      std::uint64_t back = k * step * 1000;
      if (back > w.end || w.end - back < w.start) break;
      out.ticks.push_back({k == 0 ? std::string("now") : fmt::format("{}{} ms", kMinus, k * step), w.end - back});
    }
  } else {
    for (std::uint64_t k = 0; static_cast<double>(k * step) <= s && out.ticks.size() < kMaxTicks; ++k)
      out.ticks.push_back({fmt::format("+{} ms", k * step), w.start + k * step * 1000});
  }
  return out;
}

std::size_t timeline_label_stride(std::size_t n, float W, float label_w) {
  if (n < 2 || !(W > 0)) return 1;
  double m = std::ceil((static_cast<double>(label_w) + 10) / (W / static_cast<double>(n - 1)));
  if (!(m > 1)) return 1;
  return m >= 1e9 ? static_cast<std::size_t>(1e9) : static_cast<std::size_t>(m);
}

std::vector<std::pair<std::size_t, std::size_t>> timeline_runs(std::span<const TimelineEvent> ev) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t i = 0;
  while (i < ev.size()) {
    std::size_t j = i + 1;
    if (ev[i].kind == TimelineEventKind::span)
      while (j < ev.size() && ev[j].kind == TimelineEventKind::span && ev[j].group == ev[i].group &&
             ev[j].lane == ev[i].lane)
        ++j;
    runs.push_back({i, j});
    i = j;
  }
  return runs;
}

namespace {
struct RunExtent {
  std::uint64_t a, b;
};
RunExtent run_extent(std::span<const TimelineEvent> ev, std::pair<std::size_t, std::size_t> r) {
  RunExtent e{ev[r.first].start, ev[r.first].end};
  for (std::size_t k = r.first; k < r.second; ++k) {
    e.a = std::min(e.a, ev[k].start);
    e.b = std::max(e.b, ev[k].end);
  }
  return e;
}
}  // namespace

std::optional<std::size_t> timeline_pick(std::span<const TimelineEvent> ev,
                                         std::span<const std::pair<std::size_t, std::size_t>> runs, const TimeWindow& w,
                                         const TimelineGeometry& g, ImVec2 p) {
  std::optional<std::size_t> best;
  float best_d = 0;
  for (std::size_t ri = 0; ri < runs.size(); ++ri) {
    const TimelineEvent& e = ev[runs[ri].first];
    if (e.lane >= g.lane_count) continue;
    float ti = g.top + static_cast<float>(e.lane) * g.lane_height;
    if (e.kind == TimelineEventKind::point) {
      if (e.start < w.start || e.start > w.end) continue;
      float x = timeline_x(e.start, w, g.x0, g.width);
      float band_top = ti + g.lane_inset_top, band_bottom = ti + g.lane_height - g.lane_inset_bottom;
      float y = (band_top + band_bottom) / 2;
      float d = std::fabs(p.x - x);
      if (d <= 5 && std::fabs(p.y - y) <= g.lane_height / 2 && (!best || d < best_d)) {
        best = ri;
        best_d = d;
      }
    } else {
      RunExtent x = run_extent(ev, runs[ri]);
      if (x.a > w.end || x.b < w.start) continue;
      float y0 = ti + g.lane_inset_top + g.span_inset, y1 = ti + g.lane_height - g.lane_inset_bottom - g.span_inset;
      float xa = timeline_x(x.a, w, g.x0, g.width), xb = timeline_x(x.b, w, g.x0, g.width);
      if (p.y >= y0 && p.y <= y1 && p.x >= xa - 1.5f && p.x <= std::max(xb, xa + 1.5f) + 1.5f &&
          (!best || best_d != 0)) {
        best = ri;
        best_d = 0;
      }
    }
  }
  return best;
}

TimeWindow timeline_zoom(const TimeWindow& w, float x0, float W, float px, float z, float d) {
  TimeWindow out = w;
  double S = static_cast<double>(timeline_span(w));
  if (z != 1 && std::isfinite(z)) {
    double a = std::max(std::round(static_cast<double>(w.start) +
                                   (static_cast<double>(px) - x0) / std::max<double>(W, 1.1920929e-7) * S),
                        0.0);
    double s2 = std::max(S / std::max<double>(z, 1.1920929e-7), 100.0);
    double start = std::max(std::round(a - (a - static_cast<double>(w.start)) * s2 / S), 0.0);
    out.start = to_u64(start);
    out.end = to_u64(std::round(start + s2));
    out.follow = false;
  }
  if (d != 0 && std::isfinite(d)) {
    std::uint64_t s2 = out.end > out.start ? out.end - out.start : 1;
    std::int64_t shift = to_i64(static_cast<double>(s2) * d / std::max<double>(W, 1));
    std::uint64_t start = out.start;
    if (shift >= 0) start = static_cast<std::uint64_t>(shift) >= start ? 0 : start - static_cast<std::uint64_t>(shift);
    else start = UINT64_MAX - start < static_cast<std::uint64_t>(-shift) ? UINT64_MAX : start + static_cast<std::uint64_t>(-shift);
    out.start = start;
    out.end = UINT64_MAX - start < s2 ? UINT64_MAX : start + s2;
    out.follow = false;
  }
  return out;
}

TimelineTone timeline_tone(std::uint8_t tone, Palette pal) {
  Color accent = pal[Role::accent];
  switch (tone) {
    case 1: return {kit_color_scale(accent, 0.24f), std::nullopt};
    case 2: return {kit_color_mix(accent, 0.62f, pal[Role::window]), std::nullopt};
    case 3: return {pal[Role::success], std::nullopt};
    case 4: return {pal[Role::warning], std::nullopt};
    case 5: return {pal[Role::danger], std::nullopt};
    case 6: return {pal[Role::text_faint], std::nullopt};
    case 7: return {kit_color_scale(pal[Role::text], 0.3f), std::nullopt};
    case 8: return {kit_color_scale(pal[Role::danger], 0.18f), pal[Role::danger]};
    case 9: return {kit_color_scale(pal[Role::text_faint], 0.1f), kit_color_scale(pal[Role::text_faint], 0.45f)};
    default: return {accent, std::nullopt};
  }
}

namespace {

void hatched_box(const Painter& p, ImVec2 a, ImVec2 b, float radius, const TimelineTone& t) {
  p.fill_rect(a, b, radius, t.fill);
  if (!t.stripes) return;
  float h = b.y - a.y;
  p.list()->PushClipRect(a, b, true);
  for (float u = a.x - h; u < b.x; u += 5) p.line({u, b.y}, {u + h, a.y}, 1.5f, *t.stripes);
  p.list()->PopClipRect();
}

void ring(const Painter& p, ImVec2 c, float r, float t, Color col) {
  p.stroke_rect_inside({c.x - r - t / 2, c.y - r - t / 2}, {c.x + r + t / 2, c.y + r + t / 2}, r + t / 2, t, col);
}

void diamond(const Painter& p, ImVec2 c, float h, Color col) {
  ImVec2 q[4] = {{c.x, c.y - h}, {c.x + h, c.y}, {c.x, c.y + h}, {c.x - h, c.y}};
  Color fill = kit_color_scale(col, 0.25f);
  p.list()->AddConvexPolyFilled(q, 4, to_straight(fill));
  for (int i = 0; i < 4; ++i) p.line(q[i], q[(i + 1) % 4], 1.5f, col);
}

void draw_point(const Painter& p, const TimelineEvent& e, float x, float band_top, float band_bottom,
                const TimelineTone& tone) {
  Color c = tone.stripes.value_or(tone.fill);
  float y = (band_top + band_bottom) / 2;
  switch (static_cast<LegendShape>(e.shape)) {
    case LegendShape::bar: {
      float h = std::min(e.size, band_bottom - band_top - 6);
      p.fill_rect({x - 2, band_bottom - 2 - h}, {x + 2, band_bottom - 2}, 1, c);
      break;
    }
    case LegendShape::ring: ring(p, {x, y}, 4, 1.5f, c); break;
    case LegendShape::disc: p.circle({x, y}, 4, c); break;
    case LegendShape::diamond: diamond(p, {x, y}, 5.5f, c); break;
    default: p.fill_rect({x - 0.5f, band_top + 7}, {x + 1, band_bottom - 7}, 0, c); break;
  }
}

}  // namespace

TimelineOutput timeline_show(ImGuiID id, const TimelineView& v) {
  TimelineOutput out;
  Palette pal = kit_theme();
  float avail = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  std::size_t lanes = v.lanes.size();
  float height = v.lane_height * static_cast<float>(lanes) + v.top_margin + v.axis_height;
  out.response = kit_allocate({avail, std::max(height, 0.0f)}, id, Sense::click);
  const ImRect R = out.response.rect;
  if (!ImGui::IsRectVisible(R.Min, R.Max)) return out;
  Painter p = Painter::window();
  kit_record_widget(id);
  p.list()->PushClipRect(R.Min, R.Max, true);
  const TimeWindow& w = v.window;
  float x0 = R.Min.x + v.label_width, x1 = R.Max.x - v.right_margin, W = x1 - x0;
  float top = R.Min.y + v.top_margin;
  float B = top + static_cast<float>(lanes) * v.lane_height;
  auto lane_top = [&](std::uint64_t i) { return top + static_cast<float>(i) * v.lane_height; };
  auto band_top = [&](std::uint64_t i) { return lane_top(i) + v.lane_inset_top; };
  auto band_bottom = [&](std::uint64_t i) { return lane_top(i) + v.lane_height - v.lane_inset_bottom; };
  auto xt = [&](std::uint64_t t) { return timeline_x(t, w, x0, W); };

  auto draw_lanes = [&] {
    for (std::size_t i = 0; i < lanes; ++i) {
      const TimelineLane& l = v.lanes[i];
      ImVec2 a{v.full_width_lanes ? R.Min.x : x0, band_top(i)}, b{v.full_width_lanes ? R.Max.x : x1, band_bottom(i)};
      p.fill_rect(a, b, 0, kit_color_scale(pal[Role::text], i % 2 == 0 ? 0.03f : 0.05f));
      if (l.highlighted) p.fill_rect(a, b, 0, kit_color_scale(pal[Role::accent], 0.07f));
      if (l.colour) p.fill_rect({R.Min.x, a.y}, {R.Min.x + 2, b.y}, 0, *l.colour);
      float cy = (a.y + b.y) / 2;
      if (!l.name.empty()) {
        Galley g = kit_layout_plain(l.name, kit_font_mono_medium(11.5f), pal[Role::text]);
        paint_galley(p, {R.Min.x + 8, cy - g.size.y / 2}, g);
      }
      if (!l.detail.empty()) {
        float d = l.detail_x.value_or(v.detail_offset);
        Galley g = kit_layout_text(l.detail, proportional(11), pal[Role::text_faint], v.label_width - d - 8);
        paint_galley(p, {R.Min.x + d, cy - g.size.y / 2}, g);
      }
    }
  };
  auto draw_axis = [&] {
    FontId font = monospace(10.5f);
    TimelineAutoTicks autos;
    std::span<const TimelineTick> ticks;
    bool given = v.ticks.has_value();
    if (given) ticks = *v.ticks;
    else {
      autos = timeline_auto_ticks(w);
      ticks = autos.ticks;
    }
    std::size_t stride = 1;
    if (!given) {
      float lw = kit_layout_plain("\xE2\x88\x92" "2000 ms", font, Color{}).size.x;
      stride = timeline_label_stride(ticks.size(), W, lw);
    }
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      float x = xt(ticks[k].time);
      if (x < x0 - 0.5f || x > x1 + 0.5f) continue;
      p.vline(x, top, B, pal[Role::band]);
      if (!given && k % stride != 0) continue;
      Galley g = kit_layout_plain(ticks[k].label, font, pal[Role::text_faint]);
      float left = (w.follow && ticks[k].time == w.end) ? x - g.size.x : x - g.size.x / 2;
      float y = v.labels_under_lanes ? B + v.label_offset : R.Max.y - v.label_offset - g.size.y;
      paint_galley(p, {left, y}, g);
    }
    if (v.edge_line) p.vline(x0, top, B, pal[Role::band]);
  };
  if (v.grid_over_lanes) {
    draw_lanes();
    draw_axis();
  } else {
    draw_axis();
    draw_lanes();
  }

  auto bar_of = [&](std::uint64_t s, std::uint64_t e, std::uint64_t lane) -> std::optional<ImRect> {
    float xs = std::max(xt(s), x0);
    float xe_raw = std::min(xt(e), x1);
    if (xe_raw <= xs - 0.8f) return std::nullopt;
    float xe = std::max(xe_raw, xs + 0.8f);
    return ImRect({xs, band_top(lane) + v.span_inset}, {xe, band_bottom(lane) - v.span_inset});
  };
  for (const auto& e : v.events) {
    if (e.lane >= lanes) continue;
    TimelineTone tone = timeline_tone(e.tone, pal);
    if (e.kind == TimelineEventKind::point) {
      if (e.start < w.start || e.start > w.end) continue;
      draw_point(p, e, xt(e.start), band_top(e.lane), band_bottom(e.lane), tone);
    } else {
      if (!(e.start < e.end) || e.start > w.end || e.end < w.start) continue;
      if (auto bar = bar_of(e.start, e.end, e.lane)) hatched_box(p, bar->Min, bar->Max, 0, tone);
    }
  }

  auto runs = timeline_runs(v.events);
  if (v.selected) {
    for (const auto& r : runs) {
      const TimelineEvent& e = v.events[r.first];
      if (e.group != *v.selected || e.lane >= lanes) continue;
      if (e.kind == TimelineEventKind::point) {
        if (e.start < w.start || e.start > w.end) continue;
        ring(p, {xt(e.start), (band_top(e.lane) + band_bottom(e.lane)) / 2}, 7.5f, 1, pal[Role::text]);
      } else {
        RunExtent x = run_extent(v.events, r);
        if (!(x.a < x.b) || x.a > w.end || x.b < w.start) continue;
        if (auto bar = bar_of(x.a, x.b, e.lane)) p.stroke_rect_inside(bar->Min, bar->Max, 0, 1, pal[Role::text]);
      }
    }
  }

  ImVec2 mp = ImGui::GetIO().MousePos;
  if (out.response.hovered) {
    TimelineGeometry g{x0, W, top, v.lane_height, v.lane_inset_top, v.lane_inset_bottom, v.span_inset, lanes};
    if (auto ri = timeline_pick(v.events, runs, w, g, mp)) {
      const auto& r = runs[*ri];
      out.hovered = v.events[r.first].group;
      for (std::size_t k = r.first; k < r.second; ++k)
        if (v.events[k].tooltip && !v.events[k].tooltip->empty()) {
          p.list()->PopClipRect();
          kit_hover_tooltip(out.response, *v.events[k].tooltip, v.tooltip_options);
          p.list()->PushClipRect(R.Min, R.Max, true);
          break;
        }
    }
  }
  if (out.response.clicked) out.clicked = out.hovered;
  p.list()->PopClipRect();

  if (v.zoomable && out.response.hovered && mp.x >= x0 && mp.x <= x1 && mp.y >= top && mp.y <= B) {
    float wheel = 0, d = 0;
    const ImGuiIO& io = ImGui::GetIO();
    for (const auto& e : kit_events().events()) {
      if (e.type != EventType::scroll) continue;
      if (io.KeyCtrl) wheel += e.value.y;
      else if (io.KeyShift) d += e.value.y != 0 ? e.value.y : e.value.x;
      else d += e.value.x;
    }
    float z = wheel != 0 ? std::pow(1.1f, wheel) : 1.0f;
    TimeWindow nw = timeline_zoom(w, x0, W, mp.x, z, d);
    if (nw.start != w.start || nw.end != w.end || nw.follow != w.follow) out.window = nw;
  }
  return out;
}

// ---- legend chips ----

void kit_legend_mark(const Painter& p, float cx, float cy, LegendMark m, Palette pal) {
  TimelineTone t = timeline_tone(m.tone, pal);
  Color solid = t.stripes.value_or(t.fill);
  switch (m.shape) {
    case LegendShape::span: hatched_box(p, {cx - 5, cy - 4}, {cx + 5, cy + 4}, 2, t); break;
    case LegendShape::line: p.fill_rect({cx - 1.5f, cy - 4}, {cx + 1.5f, cy + 4}, 2, solid); break;
    case LegendShape::bar: p.fill_rect({cx - 5, cy - 4}, {cx + 5, cy + 4}, 2, solid); break;
    case LegendShape::ring: ring(p, {cx, cy}, 3.25f, 1.5f, solid); break;
    case LegendShape::disc: p.circle({cx, cy}, 4, solid); break;
    case LegendShape::diamond: diamond(p, {cx, cy}, 4.5f, solid); break;
  }
}

Response kit_tag_chip(LegendMark mark, std::string_view text) {
  Palette pal = kit_theme();
  Galley g = kit_layout_plain(text, proportional(11), pal[Role::text_faint]);
  std::string key(text);
  key += "##tag-chip";
  Response r = kit_allocate({g.size.x + 14, 16}, ImGui::GetID(key.c_str()), Sense::hover);
  if (!r.visible) return r;
  Painter p = Painter::window();
  float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  kit_legend_mark(p, r.rect.Min.x + 5, cy, mark, pal);
  paint_galley(p, {r.rect.Min.x + 14, cy - g.size.y / 2}, g);
  return r;
}

}  // namespace vantry
