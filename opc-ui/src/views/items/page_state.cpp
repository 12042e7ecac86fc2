// The subscription-page store and the choices of the page frame.
#include "views/items/page_state.hpp"

#include <algorithm>

namespace opc::ui::views {

SubscriptionPageState& SubscriptionPageStore::state_for(const SubscriptionPage& page) {
  auto key = std::make_pair(page.conn, page.sub);
  auto it = pages.find(key);
  // The chart keys are copied only here, so a later change of chart_series_keys leaves existing
  // pages alone. The returned reference lasts until forget_page erases the entry.
  if (it == pages.end()) {
    SubscriptionPageState fresh;
    fresh.chart.series_keys = chart_series_keys;
    it = pages.emplace(std::move(key), std::move(fresh)).first;
  }
  return it->second;
}

// Looks the page up without making it, unlike state_for, so asking for a tab leaves the store as
// it was.
std::optional<SubscriptionTab> SubscriptionPageStore::chosen_tab(const SubscriptionPage& page) const {
  auto it = pages.find(std::make_pair(page.conn, page.sub));
  return it != pages.end() ? it->second.tab : std::nullopt;
}

void SubscriptionPageStore::forget_page(const SubscriptionPage& page) { pages.erase(std::make_pair(page.conn, page.sub)); }

SubscriptionTab shown_tab(std::optional<SubscriptionTab> page_tab, std::optional<SubscriptionTab> preferred_tab) {
  return page_tab.value_or(preferred_tab.value_or(SubscriptionTab::Items));
}

// The zero test comes first because item_count - 1 would wrap around. With 3 items, 7 becomes 2.
std::size_t clamp_selected(std::size_t selected, std::size_t item_count) {
  return item_count == 0 ? 0 : std::min(selected, item_count - 1);
}

}  // namespace opc::ui::views
