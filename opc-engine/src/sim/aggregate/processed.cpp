// Processed history reads: six aggregates over fixed intervals of the plant's rings.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/nodes/history_ring.hpp"
#include "opc/engine/sim/plant_services.hpp"
#include "ua/server/status_codes.hpp"

namespace opc::sim {

namespace {

namespace status = ua::status;
using ua::DateTime;

// Answers processed history reads by cutting the requested time range into intervals and computing
// one aggregate value for each. Every item is checked on its own and gets its own status, so a
// failing item does not stop the others. For a valid item the ring is reduced to numeric samples,
// and compute then finds each interval's samples by binary search, which needs the ring to be in
// ascending time order. Interval bounds are worked out in unsigned ticks, because the client's
// times may span more than a signed 64-bit difference can hold.
enum class Aggregate : std::uint32_t {
  Interpolative = 2341,
  Average = 2342,
  TimeAverage = 2343,
  Minimum = 2346,
  Maximum = 2347,
  Count = 2352,
};

constexpr ua::StatusCode calculated = 0x00000001;
constexpr ua::StatusCode partial = 0x00000005;
constexpr ua::StatusCode interpolated = 0x00000002;
constexpr ua::StatusCode no_data_calculated = 0x809B0001;
constexpr ua::StatusCode no_data_interpolated = 0x809B0002;
constexpr std::uint64_t max_intervals = 10000;

std::optional<Aggregate> aggregate_of(const ua::NodeId& id) {
  // Only listed numbers are cast, so no Aggregate value outside the enum reaches compute.
  switch (id.ns0_numeric()) {
    case 2341: case 2342: case 2343: case 2346: case 2347: case 2352: return static_cast<Aggregate>(id.ns0_numeric());
    default: return std::nullopt;
  }
}

struct Sample {
  DateTime t;
  double v;
};

// later - earlier for later >= earlier, exact over the whole Int64 range a client may send.
std::uint64_t ticks_between(DateTime earlier, DateTime later) {
  // Unsigned subtraction wraps modulo 2^64, so from -5 to 5 gives 10, and even the lowest to the
  // highest Int64 fits where a signed difference would overflow.
  return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

std::vector<Sample> numeric_samples(const std::deque<ua::DataValue>& ring) {
  std::vector<Sample> out;
  out.reserve(ring.size());
  for (const auto& d : ring) {
    // Entries without a source time or a scalar value are left out, as are scalars of types other
    // than the six below. They therefore do not count in Count either.
    if (!d.source_timestamp || !d.value || d.value->is_array || d.value->values.empty()) continue;
    const auto& s = d.value->scalar();
    std::optional<double> v;
    if (auto* a = std::get_if<std::int16_t>(&s)) v = *a;
    else if (auto* b = std::get_if<std::uint16_t>(&s)) v = *b;
    else if (auto* c = std::get_if<std::int32_t>(&s)) v = *c;
    else if (auto* e = std::get_if<std::uint32_t>(&s)) v = *e;
    else if (auto* f = std::get_if<float>(&s)) v = *f;
    else if (auto* g = std::get_if<double>(&s)) v = *g;
    if (v) out.push_back({*d.source_timestamp, *v});
  }
  return out;
}

// Gives the value at `lo` on the straight line between its neighbours. With 10.0 at tick 100 and
// 20.0 at tick 200, tick 150 has f = 0.5 and gives 15.0. Nothing is extrapolated: a time before
// the first sample or after the last has no data.
ua::DataValue interpolate(const std::vector<Sample>& all, DateTime lo) {
  ua::DataValue d;
  auto it = std::lower_bound(all.begin(), all.end(), lo, [](const Sample& s, DateTime t) { return s.t < t; });
  if (it == all.end()) {
    d.status = no_data_interpolated;
    return d;
  }
  if (it->t == lo) {
    d.value = ua::Variant(ua::BuiltinType::Double, it->v);
  } else {
    if (it == all.begin()) {
      d.status = no_data_interpolated;
      return d;
    }
    const Sample& b = *(it - 1);
    const double f = static_cast<double>(ticks_between(b.t, lo)) / static_cast<double>(ticks_between(b.t, it->t));
    d.value = ua::Variant(ua::BuiltinType::Double, b.v + (it->v - b.v) * f);
  }
  d.status = interpolated;
  return d;
}

ua::DataValue compute(Aggregate kind, const std::vector<Sample>& all, DateTime lo, DateTime hi, std::uint64_t spacing) {
  if (kind == Aggregate::Interpolative) return interpolate(all, lo);
  ua::DataValue d;
  // The interval is half open: a sample exactly at `lo` belongs to it, and one at `hi` belongs to
  // the next, so no sample is counted twice.
  auto first = std::lower_bound(all.begin(), all.end(), lo, [](const Sample& s, DateTime t) { return s.t < t; });
  auto last = std::lower_bound(first, all.end(), hi, [](const Sample& s, DateTime t) { return s.t < t; });
  // Returning here also guarantees that `first` and `last - 1` can be dereferenced below and that
  // the average never divides by zero.
  if (first == last) {
    d.status = no_data_calculated;
    return d;
  }
  // The result is partial when a sample seems to be missing at either edge. With spacing 10 over
  // [0, 100), samples from 0 to 90 leave a gap of 10 at the end and count as complete; stopping at
  // 80 leaves 20 and is partial. A gap equal to the spacing is already too wide at the start,
  // since a sample would have fitted at `lo`.
  const bool is_partial = ticks_between(lo, first->t) >= spacing || ticks_between((last - 1)->t, hi) > spacing;
  d.status = is_partial ? partial : calculated;
  const auto count = last - first;
  switch (kind) {
    case Aggregate::Average: {
      double sum = 0;
      for (auto it = first; it != last; ++it) sum += it->v;
      d.value = ua::Variant(ua::BuiltinType::Double, sum / static_cast<double>(count));
      break;
    }
    case Aggregate::TimeAverage: {
      double weighted = 0, duration = 0;
      // Each value is held until the next sample, so the one before the interval covers the
      // stretch from `lo` to `first`. With 10 held for 4 ticks and then 20 for 6, the result is
      // (40 + 120) / 10 = 16. If there is no earlier sample, that stretch is left out of both
      // sums.
      if (first != all.begin()) {
        weighted += (first - 1)->v * static_cast<double>(ticks_between(lo, first->t));
        duration += static_cast<double>(ticks_between(lo, first->t));
      }
      for (auto it = first + 1; it != last; ++it) {
        weighted += (it - 1)->v * static_cast<double>(ticks_between((it - 1)->t, it->t));
        duration += static_cast<double>(ticks_between((it - 1)->t, it->t));
      }
      weighted += (last - 1)->v * static_cast<double>(ticks_between((last - 1)->t, hi));
      duration += static_cast<double>(ticks_between((last - 1)->t, hi));
      d.value = ua::Variant(ua::BuiltinType::Double,
                            duration > 0 ? weighted / duration : (last - 1)->v);
      break;
    }
    case Aggregate::Minimum:
    case Aggregate::Maximum: {
      std::optional<double> best;
      for (auto it = first; it != last; ++it) {
        // NaN is skipped because comparisons with it are false, and a NaN taken as the first best
        // would never be replaced. If all samples are NaN, the result is NaN.
        if (std::isnan(it->v)) continue;
        if (!best || (kind == Aggregate::Minimum ? it->v < *best : it->v > *best)) best = it->v;
      }
      d.value = ua::Variant(ua::BuiltinType::Double, best.value_or(std::numeric_limits<double>::quiet_NaN()));
      break;
    }
    case Aggregate::Count:
      d.value = ua::Variant(ua::BuiltinType::Int32, static_cast<std::int32_t>(count));
      break;
    case Aggregate::Interpolative: break;
  }
  return d;
}

DateTime interval_ticks(double processing_interval_ms) {
  // Written as a negation so that NaN also ends up here.
  if (!(processing_interval_ms > 0)) return 0;
  const double ticks = processing_interval_ms * 10000.0;
  // A double at or above 2^63 cannot be cast to a 64-bit integer, so the value is capped a little
  // below that point.
  if (ticks >= 9.2e18) return std::numeric_limits<DateTime>::max();
  return static_cast<DateTime>(ticks);
}

}  // namespace

void read_processed_history(const PlantModel& model, const ua::ReadProcessedDetails& details,
                            ua::TimestampsToReturn timestamps, std::span<ua::server::HistoryItem> items) {
  const DateTime start = details.start_time, end = details.end_time;
  // Only an interval that is not above 0 means the whole range; a positive one under a tick is
  // 0 ticks long, which no read can have.
  const DateTime interval = interval_ticks(details.processing_interval);
  const bool whole_range = !(details.processing_interval > 0);
  // Held until the loop ends, because `ring` points into the model. It is a shared lock, so other
  // readers can go on.
  std::shared_lock lock(model.history_mutex);
  for (auto& item : items) {
    auto& result = *item.result;
    const auto* ring = ring_of(model, item.request->node_id);
    if (!ring) {
      result.status_code = status::BadHistoryOperationUnsupported;
      continue;
    }
    if (details.aggregate_type.size() != 1) {
      result.status_code = 0x80D40000;  // Bad_AggregateListMismatch
      continue;
    }
    const auto kind = aggregate_of(details.aggregate_type.front());
    if (!kind) {
      result.status_code = status::BadAggregateNotSupported;
      continue;
    }
    // Past this check the range is at least one tick long, which the unsigned arithmetic below
    // relies on.
    if (start == 0 || end == 0 || end <= start) {
      result.status_code = status::BadInvalidArgument;
      continue;
    }
    // Measured without a sign, so a range wider than the largest Int64 is still exact.
    const std::uint64_t span = ticks_between(start, end);
    const std::uint64_t length = whole_range ? span : static_cast<std::uint64_t>(interval);
    // Keeps the division below from dividing by zero when a positive interval is shorter than a
    // tick: 0.00005 ms is half a tick and truncates to 0.
    if (length < 1) {
      result.status_code = status::BadInvalidArgument;
      continue;
    }
    // Rounds up without adding to `span`, which could overflow. A span of 25 with length 10 gives
    // 3 intervals, the last one only 5 long.
    const std::uint64_t count = span / length + (span % length != 0 ? 1 : 0);
    // Checked before the reserve, so the client's interval cannot force a huge allocation.
    if (count > max_intervals) {
      result.status_code = status::BadTooManyOperations;
      continue;
    }
    const auto samples = numeric_samples(*ring);
    // The expected sample spacing comes from the first two samples only; without two rising times
    // it is taken as one second.
    const std::uint64_t spacing =
        samples.size() >= 2 && samples[1].t > samples[0].t ? ticks_between(samples[0].t, samples[1].t) : 10'000'000;
    std::vector<ua::DataValue> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      // Both stay within [start, end], so the sums cannot leave the Int64 range.
      const std::uint64_t offset = i * length;
      const auto lo = static_cast<DateTime>(static_cast<std::uint64_t>(start) + offset);
      // Comparing with what remains of the span avoids computing `lo + length` when that would
      // pass the end. With span 25 and length 10, the third interval starts at 20 and is cut to
      // end at 25.
      const DateTime hi = length >= span - offset ? end : static_cast<DateTime>(static_cast<std::uint64_t>(lo) + length);
      ua::DataValue d = compute(*kind, samples, lo, hi, spacing);
      d.source_timestamp = lo;
      d.server_timestamp = lo;
      keep_timestamps(d, timestamps);
      out.push_back(std::move(d));
    }
    result.status_code = status::Good;
    put_history(result, std::move(out));
  }
}

}  // namespace opc::sim
