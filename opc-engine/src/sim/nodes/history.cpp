// Raw history reads over the plant's rings, both directions, with continuation points.
#include <optional>

#include "sim/nodes/history_ring.hpp"
#include "opc/engine/sim/plant_services.hpp"
#include "ua/server/status_codes.hpp"

namespace opc::sim {

namespace {

namespace status = ua::status;

// Answers raw history reads from the rings held in the model. read_raw_history turns the requested
// times into a low and a high Bound, either of which may be absent, and picks a direction;
// ring_forward or ring_backward then collects the matching values. It asks for one value more than
// the page holds to learn whether to issue a HistoryCursor, and a follow-up read resumes strictly
// beyond the time stored there.
struct Bound {
  ua::DateTime time = 0;
  bool inclusive = true;
};

// An absent bound does not limit its side. A value without a source time never matches.
bool in_time_bounds(const ua::DataValue& v, const std::optional<Bound>& low, const std::optional<Bound>& high) {
  if (!v.source_timestamp) return false;
  const ua::DateTime t = *v.source_timestamp;
  if (low && (low->inclusive ? t < low->time : t <= low->time)) return false;
  if (high && (high->inclusive ? t > high->time : t >= high->time)) return false;
  return true;
}

// Walking from the front gives ascending time only because rings are filled oldest first. limit
// counts matches, not entries visited.
std::vector<ua::DataValue> ring_forward(const std::deque<ua::DataValue>& ring, const std::optional<Bound>& low,
                                        const std::optional<Bound>& high, std::size_t limit) {
  std::vector<ua::DataValue> out;
  for (const auto& v : ring) {
    if (out.size() >= limit) break;
    if (in_time_bounds(v, low, high)) out.push_back(v);
  }
  return out;
}

std::vector<ua::DataValue> ring_backward(const std::deque<ua::DataValue>& ring, const std::optional<Bound>& low,
                                         const std::optional<Bound>& high, std::size_t limit) {
  std::vector<ua::DataValue> out;
  for (auto it = ring.rbegin(); it != ring.rend() && out.size() < limit; ++it)
    if (in_time_bounds(*it, low, high)) out.push_back(*it);
  return out;
}

}  // namespace

void read_raw_history(const PlantModel& model, const ua::ReadRawModifiedDetails& details,
                      ua::TimestampsToReturn timestamps, std::span<ua::server::HistoryItem> items) {
  if (details.is_read_modified) {
    for (auto& item : items) item.result->status_code = status::BadHistoryOperationUnsupported;
    return;
  }
  // 1 to 9999 is taken as requested; 0 and anything larger become 10000, so one page never exceeds
  // that.
  const std::size_t n = details.num_values_per_node >= 1 && details.num_values_per_node <= 9999
                            ? details.num_values_per_node
                            : 10000;
  // A time of 0 counts as not given.
  const bool has_start = details.start_time != 0, has_end = details.end_time != 0;
  // Held for the whole loop, because ring_of returns a pointer into model.history.
  std::shared_lock lock(model.history_mutex);
  for (auto& item : items) {
    auto& result = *item.result;
    const auto* ring = ring_of(model, item.request->node_id);
    if (!ring) {
      result.status_code = status::BadHistoryOperationUnsupported;
      continue;
    }
    if (!has_start && !has_end) {
      result.status_code = status::BadInvalidArgument;
      continue;
    }
    // Newest first when only the end is given or the start is later than the end. A start alone
    // reads forward with no upper bound.
    const bool reverse = !has_start || (has_end && details.start_time > details.end_time);
    std::optional<Bound> low, high;
    if (!reverse) {
      // The start is included and the end is not, in both directions, so neighbouring reads do not
      // overlap: 100 to 200 leaves the value at 200 to a read that starts there.
      low = Bound{details.start_time, true};
      if (has_end) high = Bound{details.end_time, false};
    } else if (has_start) {
      low = Bound{details.end_time, false};
      high = Bound{details.start_time, true};
    } else {
      // Only endTime: newest first from endTime, inclusive, with no lower bound.
      high = Bound{details.end_time, true};
    }
    if (item.cursor) {
      auto cursor = std::dynamic_pointer_cast<HistoryCursor>(item.cursor);
      if (!cursor) {
        result.status_code = status::BadContinuationPointInvalid;
        continue;
      }
      // The cursor holds only a time; direction and far bound are worked out again from details,
      // so a continued read needs the same details.
      if (!reverse) low = Bound{cursor->time, false};
      else high = Bound{cursor->time, false};
    }
    auto kept = reverse ? ring_backward(*ring, low, high, n + 1) : ring_forward(*ring, low, high, n + 1);
    if (kept.size() > n) {
      kept.pop_back();
      // Taken after the extra value is dropped, so it names the last value returned, and before
      // keep_timestamps, which may clear the source time.
      item.next = std::make_shared<HistoryCursor>(kept.back().source_timestamp.value_or(0));
    }
    if (kept.empty()) {
      result.status_code = status::GoodNoData;
      put_history(result, {});
      continue;
    }
    for (auto& v : kept) keep_timestamps(v, timestamps);
    result.status_code = status::Good;
    put_history(result, std::move(kept));
  }
}

}  // namespace opc::sim
