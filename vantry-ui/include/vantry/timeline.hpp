#pragma once
// The timeline: named lanes with events on a shared time axis (instants as markers,
// intervals as bars), tick labels, the outline of a selected group, hover and click on runs
// of events, a tooltip, and zoom and scroll when the caller allows them. Times are unsigned
// microseconds on any clock the caller chooses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"

namespace vantry {

struct TimeWindow {
  std::uint64_t start = 0, end = 0;
  bool follow = false;
  std::uint64_t caller_data = 0;  // the caller's own, handed back unchanged
  bool operator==(const TimeWindow&) const = default;
};

struct TimelineLane {
  std::optional<float> detail_x;
  std::optional<Color> colour;
  std::string_view name;
  std::string_view detail;
  bool highlighted = false;
};

enum class TimelineEventKind : std::uint8_t { point, span };

struct TimelineEvent {
  TimelineEventKind kind = TimelineEventKind::point;
  std::uint64_t start = 0;
  std::int32_t shape = 0;  // points: a LegendShape's number, 0 to 4
  float size = 0;          // points
  std::uint64_t end = 0;   // spans
  std::optional<std::string_view> tooltip;
  std::uint64_t group = 0;
  std::uint64_t lane = 0;
  std::uint8_t tone = 0;
};

struct TimelineTick {
  std::string label;
  std::uint64_t time = 0;
  bool operator==(const TimelineTick&) const = default;
};

struct TimelineView {
  std::optional<std::uint64_t> selected;
  bool labels_under_lanes = false;
  float label_offset = 4;
  float label_width = 168;
  float right_margin = 10;
  float top_margin = 0;
  float lane_height = 24;
  float lane_inset_top = 1;
  float lane_inset_bottom = 1;
  float span_inset = 4;
  float axis_height = 20;
  float detail_offset = 0;
  bool full_width_lanes = false;
  bool grid_over_lanes = false;
  bool edge_line = false;
  TimeWindow window;
  TooltipOptions tooltip_options;
  std::span<const TimelineLane> lanes;
  std::span<const TimelineEvent> events;
  std::optional<std::span<const TimelineTick>> ticks;
  bool zoomable = false;
};

// The layout the session timelines share: 26-pt lanes whose bands run under their 150-pt label
// column, the details 56 pt in, and the tick labels 5 pt under the last lane in a 22-pt axis.
inline TimelineView lane_timeline_layout() {
  TimelineView view;
  view.labels_under_lanes = true;
  view.full_width_lanes = true;
  view.label_offset = 5;
  view.label_width = 150;
  view.right_margin = 8;
  view.top_margin = 4;
  view.lane_height = 26;
  view.lane_inset_top = 0;
  view.lane_inset_bottom = 2;
  view.span_inset = 4;
  view.axis_height = 22;
  view.detail_offset = 56;
  return view;
}

struct TimelineOutput {
  std::optional<std::uint64_t> hovered;
  std::optional<std::uint64_t> clicked;
  std::optional<TimeWindow> window;
  Response response;
};

// ---- arithmetic ----
std::uint64_t timeline_span(const TimeWindow& w);  // end - start, or 1
float timeline_x(std::uint64_t t, const TimeWindow& w, float x0, float width);

struct TimelineAutoTicks {
  std::vector<TimelineTick> ticks;  // follow: from the tick at end backwards
  std::uint64_t step_ms = 0;
};
TimelineAutoTicks timeline_auto_ticks(const TimeWindow& w);
// Every m-th tick is labelled.
std::size_t timeline_label_stride(std::size_t tick_count, float plot_width, float label_width);

// Runs: [first, last) of the event sequence.
std::vector<std::pair<std::size_t, std::size_t>> timeline_runs(std::span<const TimelineEvent> events);

// The geometry the hover test needs.
struct TimelineGeometry {
  float x0 = 0, width = 0, top = 0;  // top: R.top + top_margin
  float lane_height = 24, lane_inset_top = 0, lane_inset_bottom = 0, span_inset = 0;
  std::size_t lane_count = 0;
};
// The run under the pointer, as an index into timeline_runs.
std::optional<std::size_t> timeline_pick(std::span<const TimelineEvent> events,
                                         std::span<const std::pair<std::size_t, std::size_t>> runs,
                                         const TimeWindow& w, const TimelineGeometry& g, ImVec2 pointer);

// The window after a zoom factor z and a scroll delta d with the pointer at x.
TimeWindow timeline_zoom(const TimeWindow& w, float x0, float width, float pointer_x, float zoom, float scroll);

struct TimelineTone {
  Color fill;
  std::optional<Color> stripes;
};
TimelineTone timeline_tone(std::uint8_t tone, Palette pal);

TimelineOutput timeline_show(ImGuiID id, const TimelineView& view);

// ---- legend chips ----
// What a legend chip shows: the hatched box of a span, or the mark a point event of the same
// number draws (a point's `shape` counts as these do, a line when it is none of 1 to 4).
enum class LegendShape : std::int32_t { span = -1, line = 0, bar = 1, ring = 2, disc = 3, diamond = 4 };

struct LegendMark {
  LegendShape shape = LegendShape::span;
  std::uint8_t tone = 0;
};
void kit_legend_mark(const Painter& painter, float cx, float cy, LegendMark mark, Palette pal);
Response kit_tag_chip(LegendMark mark, std::string_view text);

}  // namespace vantry
