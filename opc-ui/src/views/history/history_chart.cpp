/*
 * Splits samples into runs to join with a line and gaps where the line stops, in one pass after a
 * gap threshold is worked out. An undrawable sample closes the open run and opens a bad stretch,
 * which the next drawable sample or the end of the input closes. Runs are index pairs into the
 * caller's samples, so they fit only that same sequence.
 */
#include "views/history/history_chart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace opc::ui {
namespace {

// Three times the median positive step, for a raw read of at least 4 samples with at least 3
// positive steps.
std::optional<std::int64_t> gap_threshold(std::span<const HistorySample> samples, bool processed) {
  if (processed || samples.size() < 4) return std::nullopt;
  std::vector<std::int64_t> steps;
  steps.reserve(samples.size());
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Times are Unix milliseconds from DateTime ticks: their difference cannot overflow.
    const std::int64_t step = samples[i].time - samples[i - 1].time;
    if (step > 0) steps.push_back(step);
  }
  if (steps.size() < 3) return std::nullopt;
  // For an even count this is the upper of the two middle steps. Steps of 1000, 1000, 1000 and
  // 5000 give 1000, hence a threshold of 3000, and the long step becomes a gap.
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  const std::int64_t typical = *middle;
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  return typical > max / 3 ? max : typical * 3;
}

}  // namespace

bool drawable(const HistorySample& sample) {
  return sample.number && std::isfinite(*sample.number) && (sample.status & 0x80000000u) == 0;
}

HistoryChartModel build_history_chart(std::span<const HistorySample> samples, bool processed, std::int64_t interval_ms) {
  HistoryChartModel model;
  if (samples.empty()) return model;
  const auto threshold = gap_threshold(samples, processed);
  // Plain flags, not optionals: GCC 12 cannot follow optionals through this loop.
  bool run_open = false, bad_open = false;
  std::size_t run_start = 0;
  std::int64_t bad_start = 0;
  auto widen = [&](double v) {
    if (!model.range) {
      model.range = std::pair{v, v};
    } else {
      model.range->first = std::min(model.range->first, v);
      model.range->second = std::max(model.range->second, v);
    }
  };
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const HistorySample& s = samples[i];
    if (!drawable(s)) {
      if (run_open) model.runs.emplace_back(run_start, i);
      run_open = false;
      if (!bad_open) {
        bad_open = true;
        bad_start = s.time;
      }
      continue;
    }
    widen(*s.number);
    if (bad_open) {
      model.gaps.push_back({bad_start, s.time, GapKind::BadValues});
      bad_open = false;
    }
    // Requiring a drawable predecessor avoids reporting a break twice, since a bad stretch has
    // already added its own gap. A step equal to the threshold keeps the run going.
    if (i > 0 && threshold && drawable(samples[i - 1]) && s.time - samples[i - 1].time > *threshold) {
      if (run_open) model.runs.emplace_back(run_start, i);
      model.gaps.push_back({samples[i - 1].time, s.time, GapKind::NoData});
      run_open = true;
      run_start = i;
    } else if (!run_open) {
      run_open = true;
      run_start = i;
    }
  }
  if (run_open) model.runs.emplace_back(run_start, samples.size());
  if (bad_open) {
    const std::int64_t extra = processed ? interval_ms : 0;
    const std::int64_t last = samples.back().time;
    // The interval is added only if the sum fits; otherwise the gap ends at the last sample's
    // time.
    const std::int64_t end = extra > 0 && last > std::numeric_limits<std::int64_t>::max() - extra ? last : last + extra;
    // Sample times may descend, so the end is held at or after the start.
    model.gaps.push_back({bad_start, std::max(bad_start, end), GapKind::BadValues});
  }
  std::stable_sort(model.gaps.begin(), model.gaps.end(), [](const HistoryGap& a, const HistoryGap& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  return model;
}

}  // namespace opc::ui
