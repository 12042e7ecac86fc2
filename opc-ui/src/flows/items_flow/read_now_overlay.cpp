/*
 * Moves finished read results onto the subscription pages they belong to, stamped with the GUI
 * time, and empties the list.
 */
#include "flows/items_flow/read_now_overlay.hpp"

namespace opc::ui {

void take_read_now(std::vector<ReadNowResult>& results, views::SubscriptionPageStore& store, double gui_now) {
  for (ReadNowResult& result : results) {
    auto page = store.pages.find({result.connection, result.subscription});
    // Results for a page the store does not have are dropped, because the list is cleared at the
    // end.
    if (page == store.pages.end()) continue;
    for (ReadNowRow& row : result.rows) {
      views::ReadOverEntry entry;
      entry.handle = row.handle;
      entry.value = std::move(row.value);
      entry.source_ms = row.source_ms;
      entry.server_ms = row.server_ms;
      entry.status = row.status;
      entry.received_at = gui_now;
      page->second.read_over.insert_or_assign(row.handle, std::move(entry));
    }
  }
  results.clear();
}

}  // namespace opc::ui
