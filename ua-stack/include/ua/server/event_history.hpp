#pragma once
// A node manager's record of the events a notifier raised, bounded, and the answer to one node of
// a HistoryRead of events over it: the events in the time range that pass the filter's where
// clause, each as the values of its select clauses, paged with continuation points.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "ua/server/event_record.hpp"
#include "ua/server/node_manager.hpp"

namespace ua::server {

class EventHistory {
 public:
  explicit EventHistory(std::size_t capacity = 10'000) : capacity_(capacity) {}

  // Keeps an event, dropping the oldest beyond the capacity. From any thread.
  void record(std::shared_ptr<const EventRecord> event);
  std::size_t size() const;

  // Answers one node. The range: forward (oldest first) from StartTime inclusive to EndTime
  // exclusive when StartTime <= EndTime or only StartTime is given; reversed (newest first) from
  // StartTime inclusive down to EndTime exclusive when StartTime > EndTime, or down from EndTime
  // when only it is given. Neither: Bad_InvalidTimestampArgument. At most NumValuesPerNode
  // events (0: all); when more remain the item's `next` holds where to go on. A continuation
  // point of another handler's kind, or of another node: Bad_ContinuationPointInvalid. No
  // event: Good_NoData. The filter is checked by the server before the call.
  void read(const ReadEventDetails& details, const TypeTree& types, HistoryItem& item) const;

 private:
  struct Entry {
    std::uint64_t serial;
    std::shared_ptr<const EventRecord> event;
  };
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Entry> events_;  // oldest first
  std::uint64_t next_serial_ = 1;
};

}  // namespace ua::server
