/*
 * Keeps the latest events in memory, up to a capacity, and answers history reads in pages.
 * `record` appends with a rising serial, and `read` walks the queue from either end, letting a
 * cursor carry the range, direction and last serial to the next page. The order is that of
 * recording, not of event time.
 */
#include "ua/server/event_history.hpp"

#include <limits>

#include "server/events/event_filter.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {

// Where a read of events goes on: after (or, reversed, before) the last event given.
struct EventCursor : HistoryCursor {
  NodeId node;
  std::uint64_t last_serial = 0;
  // The range as the first read set it: forward [from, to), reversed (from, to] (from 0: none).
  DateTime from = 0, to = 0;
  bool reversed = false;
  // 0 means no limit, so such a read is never cut into pages.
  std::uint32_t per_node = 0;
};

}  // namespace

void EventHistory::record(std::shared_ptr<const EventRecord> event) {
  if (!event) return;
  std::lock_guard lock(mutex_);
  events_.push_back({next_serial_++, std::move(event)});
  while (events_.size() > capacity_) events_.pop_front();
}

std::size_t EventHistory::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

void EventHistory::read(const ReadEventDetails& details, const TypeTree& types, HistoryItem& item) const {
  auto& result = *item.result;
  EventCursor cursor;
  if (item.cursor) {
    // A cursor of another kind casts to null, and one made for another node is refused as well.
    auto mine = std::dynamic_pointer_cast<EventCursor>(item.cursor);
    if (!mine || mine->node != item.request->node_id) {
      result.status_code = status::BadContinuationPointInvalid;
      return;
    }
    cursor = *mine;
  } else {
    const bool start = details.start_time != 0, end = details.end_time != 0;
    if (!start && !end) {
      result.status_code = status::BadInvalidTimestampArgument;
      return;
    }
    cursor.node = item.request->node_id;
    cursor.per_node = details.num_values_per_node;
    // Start 100 and end 200 read forward over [100, 200); start 200 and end 100 read backwards
    // over (100, 200]. An end alone also reads backwards, from that time without a lower bound.
    cursor.reversed = !start || (end && details.start_time > details.end_time);
    if (!cursor.reversed) {
      cursor.from = details.start_time;  // inclusive
      cursor.to = end ? details.end_time : std::numeric_limits<DateTime>::max();  // exclusive
    } else {
      cursor.from = end && start ? details.end_time : 0;  // exclusive
      cursor.to = start ? details.start_time : details.end_time;  // inclusive
    }
  }
  auto in_range = [&](DateTime t) {
    return cursor.reversed ? (cursor.from == 0 || t > cursor.from) && t <= cursor.to : t >= cursor.from && t < cursor.to;
  };
  HistoryEvent out;
  bool more = false;
  auto take = [&](const Entry& e) {
    // Comparing serials instead of positions keeps the place even when old events were dropped
    // between two pages.
    if (cursor.last_serial && (cursor.reversed ? e.serial >= cursor.last_serial : e.serial <= cursor.last_serial)) return true;
    if (!in_range(e.event->event_time()) || !where_passes(details.filter.where_clause, *e.event, types)) return true;
    // Only a further matching event sets `more`: with a limit of 2, three matches give two events
    // and a cursor, two matches give no cursor.
    if (cursor.per_node && out.events.size() == cursor.per_node) {
      more = true;
      return false;
    }
    HistoryEventFieldList fields;
    fields.event_fields = select_fields(details.filter, *e.event);
    out.events.push_back(std::move(fields));
    cursor.last_serial = e.serial;
    return true;
  };
  {
    // Held for the whole walk, so `record` waits while the filter is evaluated.
    std::lock_guard lock(mutex_);
    if (!cursor.reversed) {
      for (const auto& e : events_)
        if (!take(e)) break;
    } else {
      for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (!take(*it)) break;
    }
  }
  result.status_code = out.events.empty() ? status::GoodNoData : status::Good;
  result.history_data = ExtensionObject::from(std::move(out));
  if (more) item.next = std::make_shared<EventCursor>(cursor);
}

}  // namespace ua::server
