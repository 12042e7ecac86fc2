#include "model/read_now_overlay.hpp"

namespace opc::ui {

void take_read_now(std::vector<ReadNowResult>& results, views::SubscriptionPageStore& store, double gui_now) {
  for (ReadNowResult& result : results) {
    views::SubscriptionPageState& page = store.state_for(SubscriptionPage{result.connection, result.subscription});
    for (ReadNowRow& row : result.rows) {
      views::ReadOverEntry entry;
      entry.handle = row.handle;
      entry.value = std::move(row.value);
      entry.source_ms = row.source_ms;
      entry.server_ms = row.server_ms;
      entry.status = row.status;
      entry.received_at = gui_now;
      page.read_over.insert_or_assign(row.handle, std::move(entry));
      // A row the grid already shows is marked as just changed, so the fresh read stands out.
      if (auto flash = page.flash.find(row.handle); flash != page.flash.end()) {
        flash->second.changed = true;
        flash->second.changed_at = gui_now;
      }
    }
  }
  results.clear();
}

}  // namespace opc::ui
