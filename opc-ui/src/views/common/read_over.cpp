// The Read-now overlay over a copy of the subscription.
#include "views/common/read_over.hpp"

#include <unordered_set>

#include "model/text/value_text.hpp"

namespace opc::ui::views {

// The entries are edited in place while the returned frame holds a copy of the rows, so an entry
// removed here stays removed in later frames.
ReadOverFrame apply_read_over(const SubscriptionModel& sub, std::unordered_map<std::uint32_t, ReadOverEntry>& entries,
                              double now) {
  ReadOverFrame frame{sub, false};
  frame.sub.not_good.reset();  // the statuses laid over are counted again
  std::unordered_set<std::uint32_t> present;
  for (SubscriptionRow& row : frame.sub.rows) {
    present.insert(row.handle);
    auto it = entries.find(row.handle);
    if (it == entries.end()) continue;
    ReadOverEntry& e = it->second;
    if (!e.seen_seq) {
      // The first frame that meets an entry stores the row's revision as its baseline. A different
      // revision in a later frame means the item was updated since, so the entry goes and the live
      // value shows again.
      e.seen_seq = row.revision;
    } else if (*e.seen_seq != row.revision) {
      entries.erase(it);
      continue;
    }
    if (now - e.received_at > read_over_seconds) {
      entries.erase(it);
      continue;
    }
    // Compared before the assignment below, because afterwards the two would match and the old
    // value's label would stay.
    if (row.value != e.value) row.value_label.reset();
    row.value = e.value;
    row.status = e.status;
    row.source_ms = e.source_ms;
    row.server_ms = e.server_ms;
    row.gateway_last_change_ms.reset();
  }
  // The loop above visits only rows that exist, so an entry whose row has left would not age out
  // there and would keep asking for repaints.
  std::erase_if(entries, [&](const auto& e) { return !present.contains(e.first); });
  frame.repaint = !entries.empty();
  return frame;
}

}  // namespace opc::ui::views
